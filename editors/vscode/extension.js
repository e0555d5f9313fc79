// The Orvalt extension: starts `orvalt lsp` for SQL documents, so that
// Format Document, Format Selection and format-on-save lay them out with
// the smallest edits. The server reads the project's .orvalt.toml itself;
// the settings here, when set, win over it.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

const LANGUAGES = ['sql', 'pgsql', 'mysql'];
let client;

// The settings the user has set (null ones are left to the project file).
function settings() {
  const c = vscode.workspace.getConfiguration('orvalt');
  const chosen = {};
  for (const key of ['layout', 'width', 'dialect']) {
    const value = c.get(key);
    if (value !== null && value !== undefined) chosen[key] = value;
  }
  return chosen;
}

function serverOptions() {
  const command = vscode.workspace.getConfiguration('orvalt').get('path') || 'orvalt';
  return { command, args: ['lsp'], transport: TransportKind.stdio };
}

function clientOptions() {
  return {
    documentSelector: LANGUAGES.flatMap((language) => [
      { scheme: 'file', language },
      { scheme: 'untitled', language },
    ]),
    initializationOptions: settings(),
    // The server takes workspace/didChangeConfiguration with the section's
    // values; the client sends it whenever they change.
    synchronize: { configurationSection: 'orvalt' },
  };
}

async function start() {
  client = new LanguageClient('orvalt', 'Orvalt', serverOptions(), clientOptions());
  await client.start();
}

async function activate(context) {
  // A new program path needs a new server; the other settings reach the
  // running one through the configuration's synchronisation.
  context.subscriptions.push(
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (!event.affectsConfiguration('orvalt.path')) return;
      await deactivate();
      await start();
    }),
  );
  await start();
}

async function deactivate() {
  if (!client) return;
  const running = client;
  client = undefined;
  await running.stop();
}

module.exports = { activate, deactivate, settings, serverOptions, clientOptions, LANGUAGES };
