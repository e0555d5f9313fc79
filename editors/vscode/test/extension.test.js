// The extension's own code with the modules VS Code provides stubbed
// (`vscode`, and the language client whose constructor records what it was
// given), then the options it builds used for real: `orvalt lsp` started
// with them formats as the tool does with the same settings.
// Environment: ORVALT_BIN (the tool). Prints its pass/fail counts.
'use strict';

const Module = require('module');
const path = require('path');
const { spawn, execFileSync } = require('child_process');

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'PASS' : 'FAIL'} ${name}${ok ? '' : ' ' + detail}`);
}

// What the stubs hold: the configuration, its listeners, the clients made.
const state = { config: {}, listeners: [], clients: [] };
const vscodeStub = {
  workspace: {
    getConfiguration: (section) => ({
      get: (key) => (section === 'orvalt' ? state.config[key] : undefined),
    }),
    onDidChangeConfiguration: (listener) => {
      state.listeners.push(listener);
      return { dispose() {} };
    },
  },
};
class LanguageClientStub {
  constructor(id, name, serverOptions, clientOptions) {
    Object.assign(this, { id, name, serverOptions, clientOptions, started: false, stopped: false });
    state.clients.push(this);
  }
  async start() { this.started = true; }
  async stop() { this.stopped = true; }
}
const clientStub = { LanguageClient: LanguageClientStub, TransportKind: { stdio: 0 } };
const load = Module._load;
Module._load = function (request, ...rest) {
  if (request === 'vscode') return vscodeStub;
  if (request === 'vscode-languageclient/node') return clientStub;
  return load.call(this, request, ...rest);
};

const extension = require('../extension.js');
const manifest = require('../package.json');
const rpc = require('vscode-jsonrpc/node');

async function change(key) {
  for (const l of state.listeners) await l({ affectsConfiguration: (k) => k === key });
}

async function formatWith(serverOptions, initializationOptions, text, configuration) {
  const child = spawn(serverOptions.command, serverOptions.args, { stdio: ['pipe', 'pipe', 'inherit'] });
  const c = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
  c.listen();
  await c.sendRequest('initialize', { processId: null, rootUri: null, capabilities: {}, initializationOptions });
  c.sendNotification('initialized', {});
  if (configuration) c.sendNotification('workspace/didChangeConfiguration', { settings: configuration });
  const uri = 'file:///tmp/orvalt-vscode-test/q.sql';
  c.sendNotification('textDocument/didOpen', { textDocument: { uri, languageId: 'sql', version: 1, text } });
  const edits = await c.sendRequest('textDocument/formatting', { textDocument: { uri }, options: { tabSize: 4, insertSpaces: true } });
  await c.sendRequest('shutdown');
  c.sendNotification('exit');
  await new Promise((r) => child.on('exit', r));
  c.dispose();
  // Apply in UTF-16 offsets, as the text is ASCII on one line per statement.
  const starts = [0];
  for (const m of text.matchAll(/\n/g)) starts.push(m.index + 1);
  const at = (p) => starts[p.line] + p.character;
  let out = '';
  let done = 0;
  for (const e of edits) {
    out += text.slice(done, at(e.range.start)) + e.newText;
    done = at(e.range.end);
  }
  return out + text.slice(done);
}

async function main() {
  const bin = process.env.ORVALT_BIN || 'orvalt';
  const context = { subscriptions: [] };

  state.config = { path: 'orvalt', layout: null, width: null, dialect: null };
  await extension.activate(context);
  let c = state.clients[0];
  const languages = c.clientOptions.documentSelector.map((s) => s.language);
  check('activate starts `orvalt lsp` over stdio', c.started && c.serverOptions.command === 'orvalt' &&
    JSON.stringify(c.serverOptions.args) === '["lsp"]');
  check('sql, pgsql and mysql documents, on disk and untitled',
    ['sql', 'pgsql', 'mysql'].every((l) => languages.includes(l)) &&
    c.clientOptions.documentSelector.some((s) => s.scheme === 'untitled'));
  check('unset settings are left to the project file', JSON.stringify(c.clientOptions.initializationOptions) === '{}');
  check('the settings are synchronised to the server', c.clientOptions.synchronize.configurationSection === 'orvalt');

  state.config = { path: bin, layout: 'modern', width: 30, dialect: 'mysql' };
  await change('orvalt.width');
  check('a change of width needs no new server', state.clients.length === 1);
  await change('orvalt.path');
  c = state.clients[1];
  check('a new path stops the server and starts one with the new program',
    state.clients[0].stopped && c && c.started && c.serverOptions.command === bin);
  check('set settings go to the server', JSON.stringify(c.clientOptions.initializationOptions) ===
    JSON.stringify({ layout: 'modern', width: 30, dialect: 'mysql' }));

  // For real: the server started as the extension would start it.
  const text = 'select alpha, beta, gamma from t where alpha = 1 and beta = 2;\n';
  const tool = (...args) => execFileSync(bin, args, { input: text }).toString();
  const got = await formatWith(c.serverOptions, c.clientOptions.initializationOptions, text);
  check('the server formats with the width the settings give', got === tool('--width', '30', '--dialect', 'mysql'), JSON.stringify(got));
  const changed = await formatWith(c.serverOptions, c.clientOptions.initializationOptions, text, { orvalt: { width: 100 } });
  check('a configuration change reaches the server', changed === tool('--width', '100'), JSON.stringify(changed));

  // The manifest names what the code reads, and starts for its languages.
  const properties = Object.keys(manifest.contributes.configuration.properties).sort();
  check('the manifest declares the settings the code reads',
    JSON.stringify(properties) === JSON.stringify(['orvalt.dialect', 'orvalt.layout', 'orvalt.path', 'orvalt.width']));
  check('the manifest activates for each language',
    extension.LANGUAGES.every((l) => manifest.activationEvents.includes(`onLanguage:${l}`)));
  check('the main file is this extension', path.resolve(__dirname, '..', manifest.main) === require.resolve('../extension.js'));

  await extension.deactivate();
  check('deactivate stops the server', c.stopped);

  console.log(`vscode extension: ${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack}`);
  console.log(`vscode extension: ${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
