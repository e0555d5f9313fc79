// The language server's protocol edges, driven by the protocol's own client
// packages (vscode-jsonrpc, vscode-languageserver-protocol) over the
// server's standard input and output. Prints its pass/fail counts.
//
// Environment: ORVALT_BIN (the tool).
import { spawn, execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import rpc from 'vscode-jsonrpc/node.js';
import protocol from 'vscode-languageserver-protocol/node.js';

const BIN = process.env.ORVALT_BIN || 'orvalt';
const HERE = path.dirname(fileURLToPath(import.meta.url));
let passed = 0;
let failed = 0;

function check(name, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`PASS ${name}`);
  } else {
    failed++;
    console.log(`FAIL ${name} ${detail}`);
  }
}

function orvalt(text, ...args) {
  return execFileSync(BIN, args, { input: text, maxBuffer: 1 << 30 }).toString();
}

// A server with its connection; `errors` gathers what the client logs, a
// response without an id among them.
function start() {
  const child = spawn(BIN, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const errors = [];
  const logger = { error: (m) => errors.push(m), warn() {}, info() {}, log() {} };
  const connection = rpc.createMessageConnection(
    new rpc.StreamMessageReader(child.stdout),
    new rpc.StreamMessageWriter(child.stdin),
    logger,
  );
  const diagnostics = [];
  connection.onNotification(protocol.PublishDiagnosticsNotification.type, (p) => diagnostics.push(p));
  connection.listen();
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { child, connection, errors, diagnostics, exited };
}

async function initialized(capabilities = {}) {
  const s = start();
  s.init = await s.connection.sendRequest(protocol.InitializeRequest.type, {
    processId: null,
    rootUri: null,
    capabilities,
  });
  s.connection.sendNotification(protocol.InitializedNotification.type, {});
  return s;
}

async function stop(s) {
  await s.connection.sendRequest(protocol.ShutdownRequest.type);
  s.connection.sendNotification(protocol.ExitNotification.type);
  const code = await s.exited;
  s.connection.dispose();
  return code;
}

function open(s, uri, text, version = 1) {
  s.connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'sql', version, text },
  });
}

// Applies edits in one pass: each position becomes an offset of the text,
// counted in `encoding`.
function apply(text, edits, encoding = 'utf-16') {
  const starts = [0];
  for (const m of text.matchAll(/\r\n|\r|\n/g)) starts.push(m.index + m[0].length);
  const offsetOf = (pos) => {
    const i = starts[pos.line];
    if (encoding === 'utf-16') return i + pos.character;
    const end = pos.line + 1 < starts.length ? starts[pos.line + 1] : text.length;
    return i + Buffer.from(text.slice(i, end)).subarray(0, pos.character).toString().length;
  };
  const spans = edits.map((e) => [offsetOf(e.range.start), offsetOf(e.range.end), e.newText]);
  spans.sort((a, b) => a[0] - b[0]);
  const out = [];
  let done = 0;
  for (const [b, e, t] of spans) {
    out.push(text.slice(done, b), t);
    done = e;
  }
  out.push(text.slice(done));
  return out.join('');
}

const format = (s, uri, options = { tabSize: 4, insertSpaces: true }) =>
  s.connection.sendRequest(protocol.DocumentFormattingRequest.type, { textDocument: { uri }, options });
const formatRange = (s, uri, range, options = { tabSize: 4, insertSpaces: true }) =>
  s.connection.sendRequest(protocol.DocumentRangeFormattingRequest.type, { textDocument: { uri }, range, options });

async function failure(promise) {
  try {
    await promise;
    return null;
  } catch (e) {
    return e;
  }
}

const EMOJI = "select '😀 注文' as e, 1 from dual;  select  a ,  b from t where x = 'é' and y=2;\nselect   3 from zoë;\n";

async function main() {
  {
    const s = start();
    const e = await failure(s.connection.sendRequest('textDocument/formatting', { textDocument: { uri: 'file:///x.sql' }, options: {} }));
    check('a request before initialize gets ServerNotInitialized', e && e.code === -32002, JSON.stringify(e));
    s.init = await s.connection.sendRequest(protocol.InitializeRequest.type, { processId: null, rootUri: null, capabilities: {} });
    const caps = s.init.capabilities;
    check('initialize without capabilities: UTF-16, full sync, both formattings',
      caps.positionEncoding === 'utf-16' && caps.textDocumentSync.change === protocol.TextDocumentSyncKind.Full &&
      caps.documentFormattingProvider === true && caps.documentRangeFormattingProvider.rangesSupport === true,
      JSON.stringify(caps));

    const uri = 'file:///tmp/orvalt-protocol/changes.sql';
    open(s, uri, 'select 1;');
    // Whole texts, one after another, then ranges as an incremental client sends them.
    for (const [version, text] of [[2, 'select a,b from t;'], [3, "select a,b from t where x='é😀';\n"]])
      s.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, { textDocument: { uri, version }, contentChanges: [{ text }] });
    let text = "select a,b from t where x='é😀';\n";
    const steps = [
      { range: { start: { line: 0, character: 30 }, end: { line: 0, character: 30 } }, text: ' and y=2' },
      { range: { start: { line: 1, character: 0 }, end: { line: 1, character: 0 } }, text: 'select  c ,d from u;\n' },
      { range: { start: { line: 0, character: 7 }, end: { line: 0, character: 8 } }, text: 'aa' },
    ];
    for (const [i, step] of steps.entries()) {
      text = apply(text, [{ range: step.range, newText: step.text }]);
      s.connection.sendNotification(protocol.DidChangeTextDocumentNotification.type, { textDocument: { uri, version: 4 + i }, contentChanges: [step] });
    }
    const edits = await format(s, uri);
    check('didChange in increments: the edits lay out the latest text', apply(text, edits) === orvalt(text), JSON.stringify(apply(text, edits)));

    const unknown = await failure(format(s, 'file:///nowhere/unknown.sql'));
    check('a request for an unknown document is an error', unknown && unknown.code === -32803, JSON.stringify(unknown));
    const method = await failure(s.connection.sendRequest('orvalt/nothing', {}));
    check('an unknown method is MethodNotFound', method && method.code === -32601);

    s.child.stdin.write('Content-Length: 14\r\n\r\n{"jsonrpc": 2,');
    s.child.stdin.write('Content-Length: 5\r\n\r\n[1,2]');
    const after = await format(s, uri);
    check('malformed JSON gets a parse error, and the server lives on',
      s.errors.some((m) => m.includes('-32700')) && apply(text, after) === orvalt(text), JSON.stringify(s.errors));

    // Two statements, of which the classic layout refuses the second: it
    // gets a diagnostic and no edit, the first is laid out.
    const classic = 'file:///tmp/orvalt-protocol/classic.sql';
    const refused = 'select a,b from t;\ngrant   select on t to u;\n';
    open(s, classic, refused);
    const classicEdits = await format(s, classic, { tabSize: 4, insertSpaces: true, layout: 'classic' });
    const laid = apply(refused, classicEdits);
    await new Promise((r) => setTimeout(r, 100));
    const d = s.diagnostics.find((p) => p.uri === classic);
    check('a statement that cannot be formatted: a diagnostic on it and no edit in it',
      laid.endsWith('grant   select on t to u;\n') && laid.startsWith(orvalt('select a,b from t;', '--layout', 'classic').trimEnd()) &&
      d && d.diagnostics.length === 1 && d.diagnostics[0].range.start.line === 1, JSON.stringify([laid, d]));
    const bad = await failure(format(s, classic, { tabSize: 4, insertSpaces: true, width: 0 }));
    check('a bad width in FormattingOptions is InvalidParams', bad && bad.code === -32602);

    // Cancellation: the second request waits behind a long one, and is
    // cancelled before it starts.
    const big = 'file:///tmp/orvalt-protocol/big.sql';
    const bigText = 'select a,b,c from t where x = 1 and y in (1,2,3);\n'.repeat(60000);
    open(s, big, bigText);
    const source = new rpc.CancellationTokenSource();
    const first = format(s, big);
    const second = failure(s.connection.sendRequest(protocol.DocumentFormattingRequest.type, { textDocument: { uri: big }, options: {} }, source.token));
    source.cancel();
    const [firstEdits, cancelled] = await Promise.all([first, second]);
    check('a request cancelled before it starts gets RequestCancelled, the one before it its edits',
      cancelled && cancelled.code === -32800 && firstEdits.length > 0, JSON.stringify(cancelled));

    const shut = await s.connection.sendRequest(protocol.ShutdownRequest.type);
    const late = await failure(format(s, uri));
    check('after shutdown a request is InvalidRequest', shut === null && late && late.code === -32600);
    s.connection.sendNotification(protocol.ExitNotification.type);
    check('exit after shutdown ends with 0', (await s.exited) === 0);
    s.connection.dispose();
  }

  {
    // UTF-8 offered: positions in bytes; the same text comes out either way.
    const results = [];
    for (const caps of [{}, { general: { positionEncodings: ['utf-8', 'utf-16'] } }]) {
      const s = await initialized(caps);
      const encoding = s.init.capabilities.positionEncoding;
      const uri = 'file:///tmp/orvalt-protocol/emoji.sql';
      open(s, uri, EMOJI);
      const col = encoding === 'utf-8' ? Buffer.byteLength(EMOJI.slice(0, EMOJI.indexOf('a ,'))) : EMOJI.indexOf('a ,');
      const edits = await formatRange(s, uri, { start: { line: 0, character: col }, end: { line: 0, character: col + 3 } });
      results.push([encoding, apply(EMOJI, edits, encoding)]);
      const both = await s.connection.sendRequest('textDocument/rangesFormatting', {
        textDocument: { uri }, options: {},
        ranges: [{ start: { line: 0, character: 0 }, end: { line: 0, character: 1 } }, { start: { line: 1, character: 8 }, end: { line: 1, character: 9 } }],
      });
      results.push([encoding + ' ranges', apply(EMOJI, both, encoding)]);
      await stop(s);
    }
    const first = "select '😀 注文' as e, 1 from dual;";
    const two = "select  a ,  b from t where x = 'é' and y=2;";
    const three = 'select   3 from zoë;';
    const alone = (t) => orvalt(t).replace(/\n$/, '');
    const expectRange = `${first}  ${alone(two)}\n${three}\n`;
    const expectRanges = `${alone(first)}  ${two}\n${alone(three)}\n`;
    check('utf-8 when offered', results[2][0] === 'utf-8', JSON.stringify(results.map((r) => r[0])));
    check('a range after emoji and CJK formats its statement only, in UTF-16 and in UTF-8',
      results[0][1] === expectRange && results[2][1] === expectRange, JSON.stringify(results));
    check('rangesFormatting formats the statements of each range',
      results[1][1] === expectRanges && results[3][1] === expectRanges, JSON.stringify(results));
  }

  {
    // A 5 MB document, opened and formatted whole.
    const s = await initialized();
    const uri = 'file:///tmp/orvalt-protocol/five.sql';
    const unit = "select  id , name, 'Zoë 山田 😀' as n from users where id > 10 and name like 'a%';\n";
    const text = unit.repeat(Math.ceil((5 << 20) / Buffer.byteLength(unit)));
    open(s, uri, text);
    const started = Date.now();
    const edits = await format(s, uri);
    const took = Date.now() - started;
    check(`a 5 MB document formats whole (${edits.length} edits, ${took} ms)`, apply(text, edits) === orvalt(text));
    check('exit without shutdown ends with 1', await (async () => {
      s.connection.sendNotification(protocol.ExitNotification.type);
      return (await s.exited) === 1;
    })());
  }

  {
    // A document of megabytes has its edits found in parts: every line end
    // (CR LF, lone CR, LF) stands near each place it is cut, every line has
    // characters of two and four bytes before its words, and each part's
    // positions count on from the one before.
    const unit = "select '😀' ,a\t,'注' from t;\r\n'é𝔘'  b,\r  '😀'c from u;\n'注' select , d;\r\n\r\n";
    const text = unit.repeat(Math.ceil((3 << 20) / Buffer.byteLength(unit)));
    for (const caps of [{}, { general: { positionEncodings: ['utf-8'] } }]) {
      const s = await initialized(caps);
      const encoding = s.init.capabilities.positionEncoding;
      const uri = 'file:///tmp/orvalt-protocol/parts.sql';
      open(s, uri, text);
      const edits = await format(s, uri);
      check(`a 3 MB document of mixed line ends formats whole in ${encoding} (${edits.length} edits)`,
        apply(text, edits, encoding) === orvalt(text));
      await stop(s);
    }
  }

  {
    // A client that dies leaves no server behind: its pipes close.
    const client = spawn(process.execPath, ['-e', `
      const c = require('child_process').spawn(${JSON.stringify(BIN)}, ['lsp'], { stdio: ['pipe', 'pipe', 'inherit'] });
      console.log(c.pid);
      setInterval(() => {}, 1000);`], { stdio: ['ignore', 'pipe', 'inherit'] });
    const pid = await new Promise((resolve) => client.stdout.once('data', (d) => resolve(Number(String(d).trim()))));
    client.kill('SIGKILL');
    let alive = true;
    for (let i = 0; i < 50 && alive; i++) {
      await new Promise((r) => setTimeout(r, 100));
      try {
        process.kill(pid, 0);
      } catch {
        alive = false;
      }
    }
    check('a client killed with SIGKILL leaves no server process', !alive);
  }

  console.log(`protocol: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
  console.log(`FAIL ${e.stack}`);
  console.log(`protocol: ${passed} passed, ${failed + 1} failed`);
  process.exit(1);
});
