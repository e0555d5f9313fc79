// The browser page in Debian's chromium, headless: what it shows against what
// the command-line tool writes for the same statement in the classic layout,
// against the layout examples (tests/data/layout) in the modern one, and that
// it fetches nothing.
//
//   node page_test.mjs   (after scripts/build.sh web and the release tool)
// ORVALT_WEB_DIR, ORVALT_TOOL and ORVALT_WEB_OUT override where the page, the
// tool and the screenshot are.
import { spawnSync } from "node:child_process";
import { accessSync, constants, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

import { chromium } from "playwright-core";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = process.env.ORVALT_WEB_DIR ?? path.join(root, "build/web");
const toolPath = process.env.ORVALT_TOOL ?? path.join(root, "build/release/bin/orvalt");
const outDir = process.env.ORVALT_WEB_OUT ?? path.join(root, "build/web-test");
const pageFiles = ["index.html", "orvalt.css", "orvalt-module.js", "orvalt.js"];

let passed = 0;
let failed = 0;
let skipped = 0;
let currentPage = null;

async function check(name, body) {
  try {
    await reset(currentPage);
    const skip = await body();
    if (typeof skip === "string") {
      ++skipped;
      console.log(`skip ${name}: ${skip}`);
    } else {
      ++passed;
      console.log(`ok   ${name}`);
    }
  } catch (e) {
    ++failed;
    console.log(`FAIL ${name}\n     ${String(e.stack ?? e).split("\n").join("\n     ")}`);
  }
}

function equal(actual, expected, what) {
  const a = JSON.stringify(actual);
  const b = JSON.stringify(expected);
  if (a !== b) throw new Error(`${what}:\n       got ${a}\n  expected ${b}`);
}

function truthy(value, what) {
  if (!value) throw new Error(what);
}

function onPath(name) {
  for (const dir of (process.env.PATH ?? "").split(":")) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error(`${name} is not on PATH`);
}

// Whether the tool offers the layouts by name; one that does not knows the
// classic layout only.
let toolLayouts = null;
function toolHasLayouts() {
  toolLayouts ??= spawnSync(toolPath, ["--help"], { encoding: "utf8" }).stdout.includes("--layout");
  return toolLayouts;
}

// What `orvalt --whole --reports` writes for one statement in the classic
// layout (unless `args` name another): the text without the line end that
// follows it, and the report lines without their FILE:LINE: prefix.
function tool(statement, args = []) {
  const file = path.join(outDir, "statement.sql");
  writeFileSync(file, statement);
  const layout = toolHasLayouts() && !args.includes("--layout") ? ["--layout", "classic"] : [];
  const run = spawnSync(toolPath, ["--whole", "--reports", ...layout, ...args, file],
                        { encoding: "utf8" });
  if (run.error) throw run.error;
  if (!run.stdout.endsWith("\n")) throw new Error(`the tool wrote ${JSON.stringify(run.stdout)}`);
  const reports = run.stderr.split("\n").filter((l) => l !== "")
    .map((l) => l.slice(`${file}:1: `.length));
  return { text: run.stdout.slice(0, -1), reports };
}

// The library's own report sentences, which the page shows as the desktop
// program does; the tool words these two after its --capacity option.
const kTooLong = ["The SQL string is longer than the buffer length passed.",
  "Pass the proper length of the buffer."];
const kCut = ["During formatting the SQL string was inflated beyond the allocated buffer. " +
  "The string was truncated.", "Allocate the longer buffer for SQL statement."];

// The page, as the user leaves it: the statement typed in, the debounce over.
async function type(page, statement, { keys = false } = {}) {
  const box = page.locator("#statement");
  await box.fill("");
  if (keys) {
    await box.pressSequentially(statement);
  } else {
    await box.fill(statement);
  }
  return shown(page);
}

async function set(page, selector, value) {
  if (selector === "#layout" || selector === "#dialect" || selector === "#unit") {
    await page.selectOption(selector, value);
  } else {
    await page.fill(selector, String(value));
  }
  return shown(page);
}

// The controls as the page starts: each check begins from there.
async function reset(page) {
  // Each layout's control is enabled in that layout only.
  await page.selectOption("#layout", "classic");
  await page.fill("#capacity", "32767");
  await page.selectOption("#layout", "modern");
  await page.fill("#width", "100");
  await page.selectOption("#dialect", "standard");
  await page.selectOption("#unit", "char");
  await page.fill("#position", "");
  await page.fill("#statement", "");
  return shown(page);
}

// The page's pause before it formats what was typed, in ms.
const kDebounceMs = 150;

async function shown(page) {
  await page.waitForFunction(() => !document.documentElement.dataset.pending);
  return page.evaluate(() => {
    const texts = (id) => [...document.querySelectorAll(`#${id} p`)].map((p) => p.textContent);
    const output = document.getElementById("output");
    return {
      text: output.textContent,
      status: document.getElementById("status").textContent,
      code: output.dataset.code === undefined ? null : Number(output.dataset.code),
      reports: texts("reports"),
      notes: texts("notes"),
      ms: Number(document.getElementById("status").dataset.ms),
    };
  });
}

// The line under the marker and the character the marker stands under.
function marked(text) {
  const lines = text.split("\n");
  const at = lines.findIndex((l) => /^[ \t]*\^$/.test(l));
  truthy(at > 0, `no marker line under a line in ${JSON.stringify(text)}`);
  const column = lines[at].length - 1;
  return { line: lines[at - 1], column, char: Array.from(lines[at - 1])[column],
           without: [...lines.slice(0, at), ...lines.slice(at + 1)].join("\n") };
}

async function main() {
  mkdirSync(outDir, { recursive: true });
  const root0 = process.getuid?.() === 0;
  const browser = await chromium.launch({
    executablePath: onPath("chromium"),
    headless: true,
    // Playwright adds --no-sandbox unless told the sandbox is wanted; only
    // root needs it off.
    chromiumSandbox: !root0,
    args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", ...(root0 ? ["--no-sandbox"] : [])],
  });
  const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
  const requests = [];
  context.on("request", (r) => requests.push(r.url()));
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(pathToFileURL(path.join(site, "index.html")).href);
  await page.waitForFunction(() => document.documentElement.dataset.ready === "true");
  const loadRequests = requests.length;
  currentPage = page;

  // The modern layout's examples: NN.in.sql and its text, NN.out.sql without
  // the final line end that the tool adds.
  const examples = [];
  const layoutData = path.join(root, "tests/data/layout");
  for (const name of readdirSync(layoutData).filter((n) => n.endsWith(".in.sql")).sort()) {
    const number = name.slice(0, -".in.sql".length);
    const out = readFileSync(path.join(layoutData, `${number}.out.sql`), "utf8");
    examples.push({ name: number, text: readFileSync(path.join(layoutData, name), "utf8"),
                    want: out.slice(0, -1) });
  }
  truthy(examples.length >= 10, `layout examples in ${layoutData}`);
  const withoutSpace = (text) => text.replace(/\s+/g, "");

  const demos = [];
  for (let i = 1; i <= 10; ++i) {
    const name = `${String(i).padStart(2, "0")}.sql`;
    demos.push({ name, text: readFileSync(path.join(root, "data/demo", name), "latin1") });
  }

  await check("the ten demo statements, typed, give what orvalt --whole writes", async () => {
    await set(page, "#layout", "classic");
    for (const demo of demos) {
      const got = await type(page, demo.text, { keys: true });
      const want = tool(demo.text);
      equal(got.text, want.text, `${demo.name} text`);
      equal(got.reports, want.reports, `${demo.name} reports`);
      equal(got.code, 0, `${demo.name} code`);
    }
  });

  await check("the layout choice: modern first and chosen, classic second", async () => {
    const layouts = await page.$$eval("#layout option", (os) => os.map((o) => o.value));
    equal(layouts, ["modern", "classic"], "layouts offered");
    const controls = () => page.evaluate(() => ({
      layout: document.getElementById("layout").value,
      width: document.getElementById("width").value,
      widthOff: document.getElementById("width").disabled,
      capacityOff: document.getElementById("capacity").disabled,
    }));
    equal(await controls(), { layout: "modern", width: "100", widthOff: false, capacityOff: true },
          "the controls as the page starts");
    await set(page, "#layout", "classic");
    equal(await controls(), { layout: "classic", width: "100", widthOff: true, capacityOff: false },
          "the controls of the classic layout");
  });

  await check("modern: the layout examples give their text", async () => {
    for (const example of examples) {
      const got = await type(page, example.text);
      equal(got.text, example.want, `example ${example.name} text`);
      equal([got.code, got.reports, got.notes], [0, [], []], `example ${example.name} answer`);
    }
    // Typed key by key, as the page's debounce sees a user.
    const got = await type(page, examples[1].text, { keys: true });
    equal(got.text, examples[1].want, `example ${examples[1].name} typed`);
  });

  await check("modern: no capacity, whatever the classic control holds", async () => {
    const long = `select * from t where k in (${Array.from({ length: 8000 }, (_, i) => i).join(", ")})`;
    await set(page, "#layout", "classic");
    await set(page, "#capacity", 20);
    const classic = await type(page, long);
    // A statement that is not formatted shows its report alone.
    equal([classic.code, classic.reports, classic.text], [-2, kTooLong, ""], "classic refuses it");
    const got = await set(page, "#layout", "modern");
    truthy(long.length > 32767, "longer than the largest capacity");
    equal([got.code, got.reports, got.notes], [0, [], []], "modern answer");
    equal(withoutSpace(got.text), withoutSpace(long), "whitespace only");
    const lines = got.text.split("\n");
    truthy(lines.length > 100 && lines.every((l) => l.length <= 100),
           `filled to the width: ${lines.length} lines`);
  });

  await check("modern: the width decides where groups break", async () => {
    const example = examples[0];
    const wide = await type(page, example.text);
    const narrow = await set(page, "#width", 60);
    truthy(narrow.text.split("\n").length > wide.text.split("\n").length,
           `more lines at width 60:\n${narrow.text}`);
    equal(withoutSpace(narrow.text), withoutSpace(example.text), "whitespace only");
    equal((await type(page, narrow.text)).text, narrow.text, "formatted again at width 60");
    if (toolHasLayouts()) {
      equal(narrow.text, tool(example.text, ["--layout", "modern", "--width", "60"]).text,
            "the tool's text at width 60");
    }
    for (const width of ["0", "1.5", "-3", ""]) {
      const got = await set(page, "#width", width);
      equal([got.text, got.notes], ["", ["The width is a whole number, 1 or more."]],
            `width ${JSON.stringify(width)}`);
    }
    // Wider than the engine counts: every group fits.
    const widest = await set(page, "#width", "99999999999");
    equal([widest.code, widest.notes], [0, []], "a width beyond 2^31");
    equal(widest.text, (await set(page, "#width", "2147483647")).text, "as wide as it counts");
  });

  await check("modern: statements it does not lay out are named in a note", async () => {
    for (const { text, kept, note } of [
      { text: "alter table  t add c int;\nselect a,b from t", kept: ["alter table  t add c int;"],
        note: "1 statement is of a kind that the modern layout does not lay out " +
              "(ALTER, GRANT...): shown as written." },
      { text: "grant select on t to u;  revoke all on s from v;\nselect 1",
        kept: ["grant select on t to u;", "revoke all on s from v;"],
        note: "2 statements are of kinds that the modern layout does not lay out " +
              "(ALTER, GRANT...): shown as written." },
    ]) {
      const got = await type(page, text);
      equal([got.code, got.notes], [0, [note]], `answer for ${JSON.stringify(text)}`);
      truthy(kept.every((k) => got.text.split("\n").includes(k)), `as written:\n${got.text}`);
    }
  });

  await check("modern: the error position is marked, and Copy leaves the marker out", async () => {
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    for (const example of examples.filter((e) => e.text.includes("p_type") ||
                                                  e.text.includes("excluded.opened"))) {
      const word = example.text.includes("p_type") ? "p_type" : "excluded.opened";
      await set(page, "#position", example.text.indexOf(word) + 1);
      const got = await type(page, example.text);
      const m = marked(got.text);
      equal(m.without, example.want, `text around the marker in example ${example.name}`);
      truthy(Array.from(m.line).slice(m.column).join("").startsWith(word),
             `the marker under ${word} in\n${got.text}`);
      await page.click("#copy");
      equal(await page.evaluate(() => navigator.clipboard.readText()), example.want, "clipboard");
    }
  });

  await check("the dialect decides what protects text", async () => {
    await set(page, "#layout", "classic");
    const dialects = await page.$$eval("#dialect option", (os) => os.map((o) => o.value));
    equal(dialects, ["standard", "mysql", "tsql", "sqlite"], "dialects offered");
    // The tool formats in the standard dialect; `names` protect their
    // commas in mysql only, [names] in tsql only.
    const statement = "select `a,b`, [c,d] from t where x=1";
    const standard = (await type(page, statement)).text;
    equal(standard, tool(statement).text, "standard text");
    for (const { dialect, kept, broken } of [
      { dialect: "mysql", kept: "`a,b`", broken: "[c," },
      { dialect: "tsql", kept: "[c,d]", broken: "`a," },
    ]) {
      const got = await set(page, "#dialect", dialect);
      truthy(got.text.includes(kept), `${dialect} keeps ${kept}:\n${got.text}`);
      truthy(got.text.split("\n").some((l) => l.trimEnd().endsWith(broken)),
             `${dialect} breaks after ${broken}:\n${got.text}`);
    }
  });

  await check("statements beyond ASCII survive byte for byte", async () => {
    await set(page, "#layout", "classic");
    for (const statement of [
      "select 'Grüße aus Köln', \"名前\" from t where x='😀' and y=2",
      "update café set prix=3.5, note='déjà vu' where id in (select id from ü where a=1)",
    ]) {
      const got = await type(page, statement);
      equal(got.text, tool(statement).text, "text");
      for (const word of ["Grüße aus Köln", "名前", "😀", "café", "déjà vu"]) {
        truthy(!statement.includes(word) || got.text.includes(word), `${word} kept`);
      }
    }
  });

  await check("refused and cut statements give the tool's text and the library's reports", async () => {
    await set(page, "#layout", "classic");
    const statement = "select a, b, c from some_table where x = 1 and y = 2";
    for (const { capacity, input, code, reports } of [
      { capacity: 20, input: statement, code: -2, reports: kTooLong },  // longer than the capacity
      { capacity: statement.length + 4, input: statement, code: -1, reports: kCut },  // cut
      { capacity: 32767, input: "hello world", code: -2, reports: null },  // unknown first word
    ]) {
      await set(page, "#capacity", capacity);
      const got = await type(page, input);
      const want = tool(input, ["--capacity", String(capacity)]);
      equal(got.code, code, `code at capacity ${capacity}`);
      // Refused: the report alone, no text that would only repeat the input.
      equal(got.text, code === -2 ? "" : want.text, `text at capacity ${capacity}`);
      truthy(want.reports.length > 0, "the tool reports");
      // The unknown first word: the tool passes the library's sentences on.
      equal(got.reports, reports ?? want.reports, `reports at capacity ${capacity}`);
    }
  });

  await check("memory the heap cannot give ends the call with the engine's report", async () => {
    const got = await page.evaluate(() =>
      globalThis.orvaltPage.engine.format("select a from t", {
        layout: "classic", width: 100, capacity: 0x7fffffff, dialect: "standard", position: null,
        unit: "char" }));
    equal(got.code, -2, "code");
    equal(got.text, "select a from t", "text");
    equal(got.reports, ["Not enough memory to allocate string."], "reports");
  });

  await check("an ended module is replaced and the next statement formats", async () => {
    // A real trap: the engine reads far outside its memory.
    const got = await page.evaluate(() => {
      const engine = globalThis.orvaltPage.engine;
      engine.format = () => engine.x.orvalt_result_code(0xfffffff0);
      const statement = document.getElementById("statement");
      statement.value = "select a,b from t";
      globalThis.orvaltPage.now();
      return [...document.querySelectorAll("#reports p")].map((p) => p.textContent);
    });
    equal(got, ["Not enough memory to allocate string."], "reports after the trap");
    await page.waitForFunction(() => globalThis.orvaltPage.engine !== null);
    await set(page, "#layout", "classic");
    const after = await type(page, "select a,b from t where x=1");
    equal(after.text, tool("select a,b from t where x=1").text, "text from the new module");
  });

  let positionsMapped = false;
  await check("the error position is marked under its character", async () => {
    await set(page, "#layout", "classic");
    // "ä" takes two bytes: the character position of "z" (from 1) and its
    // byte offset (from 0) are the same number, counted differently.
    const statement = "select 'ä', b from t where x=1 and z=2 order by b";
    const chars = Array.from(statement);
    const charOf = (c) => chars.indexOf(c) + 1;
    const byteOf = (c) => Buffer.byteLength(chars.slice(0, chars.indexOf(c)).join(""));
    await set(page, "#position", 1);
    let got = await type(page, statement);
    if (got.notes.some((n) => n.includes("does not map positions"))) {
      await set(page, "#position", "");
      return "the engine does not map positions yet (Result::locate answers nullopt)";
    }
    positionsMapped = true;
    const want = tool(statement).text;
    for (const { unit, position, char } of [
      { unit: "char", position: charOf("z"), char: "z" },
      { unit: "byte", position: byteOf("z"), char: "z" },
      { unit: "char", position: 1, char: "s" },
      { unit: "char", position: charOf("ä"), char: "ä" },
      { unit: "byte", position: byteOf("ä"), char: "ä" },
      { unit: "char", position: chars.length, char: "b" },
    ]) {
      await set(page, "#unit", unit);
      got = await set(page, "#position", position);
      const m = marked(got.text);
      equal(m.char, char, `character under the marker (${unit} ${position}) in\n${got.text}`);
      equal(m.without, want, "text around the marker");
    }
    got = await set(page, "#position", 500);
    equal(got.text, want, "no marker outside the statement");
    truthy(got.notes.some((n) => n.includes("not in the statement")), "note for a position outside");
  });

  await check("Copy puts the formatted text, without the marker, on the clipboard", async () => {
    await set(page, "#layout", "classic");
    await context.grantPermissions(["clipboard-read", "clipboard-write"]);
    const got = await type(page, demos[1].text);
    await page.click("#copy");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    equal(copied, got.text, "clipboard");
  });

  let largestMs = null;
  await check("the largest demo, timed as the page times it", async () => {
    await set(page, "#layout", "classic");
    const largest = demos.reduce((a, b) => (b.text.length > a.text.length ? b : a));
    equal((await type(page, largest.text)).code, 0, "code");
    // The page's clock ticks in 0.1 ms, so time 200 calls of the page's
    // engine in a row; the figure goes to the log, nothing is asserted.
    const ms = await page.evaluate((statement) => {
      const engine = globalThis.orvaltPage.engine;
      const mean = (layout) => {
        const options = { layout, width: 100, capacity: 32767, dialect: "standard",
                          position: null, unit: "char" };
        const started = performance.now();
        for (let i = 0; i < 200; ++i) engine.format(statement, options);
        return (performance.now() - started) / 200;
      };
      return { classic: mean("classic"), modern: mean("modern") };
    }, largest.text);
    largestMs = { bytes: largest.text.length, ...ms };
  });

  await check("refused: the report alone, one report a line, a status that says so", async () => {
    await set(page, "#layout", "classic");
    for (const { capacity, input, reports } of [
      { capacity: 20, input: "select a, b, c from some_table where x = 1", reports: kTooLong },
      { capacity: 32767, input: "hello world", reports: null },
    ]) {
      await set(page, "#capacity", capacity);
      const got = await type(page, input);
      equal([got.code, got.text], [-2, ""], `answer for ${JSON.stringify(input)}`);
      truthy(!/formatted/i.test(got.status) && /refused/.test(got.status),
             `status ${JSON.stringify(got.status)}`);
      // Each report sentence is a line of its own: one above the other.
      const tops = await page.$$eval("#reports p", (ps) => ps.map((p) => p.getBoundingClientRect().top));
      truthy(tops.length === (reports ?? tops).length && tops.length >= 2 &&
             tops.every((t, i) => i === 0 || t > tops[i - 1]), `report lines at ${tops}`);
      if (reports) equal(got.reports, reports, "reports");
    }
  });

  await check("a paste of 10 MB: a worker formats it, the page answers, the latest asked wins",
              async () => {
    // A text pasted at once, with one input event, as a paste is; the
    // textarea's own layout of it is done before the clock starts.
    const length = await page.evaluate(async () => {
      const unit = "select a, b, c from t where x = 1 and y in (select z from u where w = 2);\n";
      const box = document.getElementById("statement");
      box.value = unit.repeat(Math.ceil(10_000_000 / unit.length));
      box.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
      // The longest time the page did not answer (a timer firing late)
      // while formatting was due, and whether progress showed meanwhile.
      // How often a timer ran while the worker was at work and its
      // progress showed: a page that formatted on its own thread would run
      // none then.
      const seen = { gap: 0, busy: false, ticksWhileBusy: 0 };
      let last = performance.now();
      seen.ticker = setInterval(() => {
        const now = performance.now();
        if (document.documentElement.dataset.pending) seen.gap = Math.max(seen.gap, now - last);
        last = now;
        if (document.documentElement.dataset.busy && !document.getElementById("progress").hidden) {
          seen.busy = true;
          ++seen.ticksWhileBusy;
        }
      }, 10);
      globalThis.seenWhileBusy = seen;
      return box.value.length;
    });
    truthy(length >= 10_000_000, `pasted ${length} characters`);
    // While it is at work on width 100, ask for width 60: that one is shown.
    await page.waitForFunction(() => document.documentElement.dataset.busy ||
                                     !document.documentElement.dataset.pending);
    await page.fill("#width", "60");
    const got = await shown(page);
    const seen = await page.evaluate(() => {
      clearInterval(globalThis.seenWhileBusy.ticker);
      return globalThis.seenWhileBusy;
    });
    console.log(`     10 MB: formatted in ${got.ms.toFixed(0)} ms; the page did not answer ` +
                `for ${seen.gap.toFixed(0)} ms at most meanwhile; ${seen.ticksWhileBusy} ` +
                `timer runs while the worker was at work`);
    equal(got.code, 0, "code");
    const lines = got.text.split("\n");
    truthy(lines.length > 200_000 && lines.every((l) => l.length <= 60),
           `laid out at width 60: ${lines.length} lines`);
    truthy(/formatted/.test(got.status), `status ${JSON.stringify(got.status)}`);
    truthy(seen.busy, "progress was shown");
    // The page answers while the worker formats: timers run, not only
    // before and after (how long a gap may be is a figure of the machine's
    // load, not a check).
    truthy(seen.ticksWhileBusy >= 3, `${seen.ticksWhileBusy} timer runs while the worker was at work`);
    const statement = await page.$eval("#statement", (box) => box.value);
    equal(withoutSpace(got.text), withoutSpace(statement), "whitespace only");
    // Emptied as a paste would empty it: one assignment, one input event
    // (filling a box of 10 MB key by key takes the browser longer than a
    // check may wait).
    await page.evaluate(async () => {
      const box = document.getElementById("statement");
      box.value = "";
      box.dispatchEvent(new Event("input", { bubbles: true }));
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    });
    await shown(page);
  });

  await check("a screenshot of a formatted demo", async () => {
    const demo = demos[6];
    await page.setViewportSize({ width: 1100, height: 640 });
    // The marker at the error a server would name in the innermost select.
    if (positionsMapped) await set(page, "#position", demo.text.indexOf("t3.key3") + 1);
    await type(page, demo.text);
    await page.locator("#statement").evaluate((box) => { box.scrollTop = 0; });
    const file = path.join(outDir, "page.png");
    await page.screenshot({ path: file });
    truthy(readFileSync(file).length > 10000, "screenshot written");
    console.log(`     screenshot: ${file}`);
  });

  await check("the page fetches nothing from the network", async () => {
    // blob: is the worker's script, which the page makes itself.
    const own = (u) => u.startsWith("file:") || u.startsWith("data:") || u.startsWith("blob:");
    const remote = requests.filter((u) => !own(u));
    equal(remote, [], "requests not to the page's own files");
    equal(requests.filter((u) => !u.startsWith("blob:")).length, loadRequests,
          "requests after the page was ready");
    equal(errors, [], "errors on the page");
  });

  await check("from a static server it loads only its own files", async () => {
    const served = [];
    const server = createServer((req, res) => {
      served.push(req.url);
      const name = req.url === "/" ? "index.html" : req.url.slice(1);
      if (!pageFiles.includes(name)) {
        res.writeHead(404).end();
        return;
      }
      const type = { html: "text/html", css: "text/css", js: "text/javascript" }[name.split(".").pop()];
      res.writeHead(200, { "content-type": `${type}; charset=utf-8` });
      res.end(readFileSync(path.join(site, name)));
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      const other = await context.newPage();
      await other.goto(`http://127.0.0.1:${server.address().port}/`);
      await other.waitForFunction(() => document.documentElement.dataset.ready === "true");
      await set(other, "#layout", "classic");
      const got = await type(other, demos[2].text);
      equal(got.text, tool(demos[2].text).text, "text");
      equal(served.sort(), ["/", "/orvalt-module.js", "/orvalt.css", "/orvalt.js"], "requests");
      await other.close();
    } finally {
      server.close();
    }
  });

  await browser.close();
  const wasm = readFileSync(path.join(site, "orvalt.wasm")).length;
  if (largestMs) {
    console.log(`orvalt.wasm: ${wasm} bytes; the largest demo (${largestMs.bytes} bytes) ` +
                `formatted in ${largestMs.classic.toFixed(3)} ms (classic), ` +
                `${largestMs.modern.toFixed(3)} ms (modern) in the page (mean of 200 calls)`);
  }
  console.log(`web page: ${passed} passed, ${failed} failed, ${skipped} skipped`);
  process.exitCode = failed ? 1 : 0;
}

main().catch((e) => {
  console.log(`web page: could not run: ${e.stack ?? e}`);
  console.log(`web page: ${passed} passed, ${failed + 1} failed, ${skipped} skipped`);
  process.exitCode = 1;
});
