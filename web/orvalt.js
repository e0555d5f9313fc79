// The page: the engine compiled to WebAssembly (orvalt-module.js holds it as
// base64), called as the user types.
"use strict";

// The engine's calls, in the page and in its worker alike: the function
// closes over nothing, so that the worker runs it from its source text.
function orvaltEngine() {
  const kRefused = -2;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  // The little of WASI the C library asks for: standard error, where the
  // runtime writes why it aborts, goes to the console; everything else is
  // "not supported".
  function wasiImports(memory) {
    const kBadFile = 8;
    const kNotSupported = 52;
    const calls = {
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memory().buffer);
        let text = "";
        let total = 0;
        for (let i = 0; i < count; ++i) {
          const at = view.getUint32(iovs + 8 * i, true);
          const length = view.getUint32(iovs + 8 * i + 4, true);
          text += decoder.decode(new Uint8Array(memory().buffer, at, length));
          total += length;
        }
        view.setUint32(written, total, true);
        if (fd === 1 || fd === 2) console.error(text);
        return fd === 1 || fd === 2 ? 0 : kBadFile;
      },
      proc_exit(code) {
        throw new WebAssembly.RuntimeError(`the engine exited with ${code}`);
      },
    };
    return {
      wasi_snapshot_preview1: new Proxy(calls, {
        get: (target, name) => target[name] ?? (() => kNotSupported),
      }),
    };
  }

  // One instance of the module. A failed allocation inside the engine ends
  // the instance (this runtime cannot catch it); the page then starts a new
  // one from the compiled module.
  class Engine {
    static async start(module) {
      let instance = null;
      const imports = wasiImports(() => instance.exports.memory);
      instance = await WebAssembly.instantiate(module, imports);
      instance.exports._initialize();
      return new Engine(instance.exports);
    }

    constructor(exports) {
      this.x = exports;
      this.dialects = this.cString(exports.orvalt_dialect_names()).split(", ");
      this.dialectNumbers = new Map(this.dialects.map(
        (name) => [name, this.numberNamed(exports.orvalt_dialect_named, name)]));
      this.layouts = this.cString(exports.orvalt_layout_names()).split(", ");
      this.layoutNumbers = new Map(this.layouts.map(
        (name) => [name, this.numberNamed(exports.orvalt_layout_named, name)]));
      this.noMemory = sentences(this.cString(exports.orvalt_no_memory_report()));
      this.tooLong = sentences(this.cString(exports.orvalt_too_long_report()));
      this.maxCapacity = exports.orvalt_max_capacity();
      this.defaultWidth = exports.orvalt_default_width();
    }

    bytes(at, length) {
      return new Uint8Array(this.x.memory.buffer, at, length);
    }

    // What `named` (orvalt_dialect_named, orvalt_layout_named) answers for
    // the name.
    numberNamed(named, name) {
      const bytes = encoder.encode(name);
      const at = this.x.orvalt_alloc(bytes.length);
      if (at === 0) return -1;
      this.bytes(at, bytes.length).set(bytes);
      const number = named(at, bytes.length);
      this.x.orvalt_free(at);
      return number;
    }

    cString(at) {
      const memory = new Uint8Array(this.x.memory.buffer);
      let end = at;
      while (memory[end] !== 0) ++end;
      return decoder.decode(memory.subarray(at, end));
    }

    // {code, text, reports, statements, unchanged, location}; location is
    // null without a position, undefined when the position has no place,
    // false when the engine keeps no positions. The capacity is the classic
    // layout's, the width the modern one's.
    format(statement, { layout, width, capacity, dialect, position, unit }) {
      const x = this.x;
      const input = encoder.encode(statement);
      // Longer than the classic layout's capacity: refused as the engine
      // would refuse it, without copying megabytes into the module and back.
      if (layout === "classic" && input.length > capacity) return refused(statement, this.tooLong);
      const at = x.orvalt_alloc(Math.max(input.length, 1));
      if (at === 0) return refused(statement, this.noMemory);
      this.bytes(at, input.length).set(input);
      const r = x.orvalt_format(at, input.length, this.layoutNumbers.get(layout) ?? -1, width,
                                capacity, this.dialectNumbers.get(dialect) ?? -1,
                                position === null ? 0 : 1);
      x.orvalt_free(at);
      if (r === 0) return refused(statement, this.noMemory);
      try {
        const code = x.orvalt_result_code(r);
        // A refused statement is the one given: nothing to copy back.
        const text = code === kRefused ? statement :
          decoder.decode(this.bytes(x.orvalt_result_text(r), x.orvalt_result_text_length(r)));
        const reports = decoder.decode(
          this.bytes(x.orvalt_result_reports(r), x.orvalt_result_reports_length(r)));
        const result = { code, text, reports: sentences(reports),
                         statements: x.orvalt_result_statements(r),
                         unchanged: x.orvalt_result_unchanged(r), location: null };
        if (position !== null) result.location = this.locate(r, position, unit);
        return result;
      } finally {
        x.orvalt_result_free(r);
      }
    }

    locate(r, position, unit) {
      const out = this.x.orvalt_alloc(16);
      if (out === 0) return undefined;
      try {
        const found = this.x.orvalt_result_locate(r, position, unit === "char" ? 1 : 0, out);
        if (found < 0) return false;
        if (found === 0) return undefined;
        const [line, column, offset, cutOff] = new Int32Array(this.x.memory.buffer, out, 4);
        return { line, column, offset, cutOff: cutOff !== 0 };
      } finally {
        this.x.orvalt_free(out);
      }
    }
  }

  function refused(statement, reports) {
    return { code: kRefused, text: statement, reports, statements: 0, unchanged: 0,
             location: null };
  }

  // A report is one or two sentences, each ended by CR LF.
  function sentences(text) {
    return text.split("\r\n").filter((s) => s !== "");
  }

  return { Engine, refused, sentences };
}

(() => {
  const kDebounceMs = 150;
  // Texts this long are formatted in a worker, so that typing, scrolling and
  // the rest of the page go on while it works (a text of megabytes takes
  // seconds); shorter ones take a millisecond or less, here.
  const kInWorkerFrom = 65536;
  // Work that takes longer than this shows that it is under way.
  const kProgressAfterMs = 200;
  // A worker that could not get its memory tries again this often, this
  // much later: the memory of the worker ended for a newer text comes back
  // to the browser a moment after.
  const kAttempts = 3;
  const kRetryMs = 250;
  const kFormatted = 0;
  const kRefused = -2;
  const { Engine, refused, sentences } = orvaltEngine();
  const encoder = new TextEncoder();

  function moduleBytes() {
    const text = atob(globalThis.orvaltModuleBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  // The worker's script, made from the engine's own source: a page opened
  // from file:// may start no worker from a file, only from a blob. Each
  // worker formats one text and is ended: a newer text ends the one at work
  // on an older, so the latest text always wins.
  const workerScript = `"use strict";
const { Engine } = (${orvaltEngine})();
self.onmessage = async ({ data: { module, statement, options } }) => {
  // Whatever fails is said to the page: an error of this async handler
  // would reach no one. A failed allocation ends the module (a trap), or
  // keeps a new one from starting while an ended worker's memory is still
  // being given back (a RangeError).
  try {
    const engine = await Engine.start(module);
    self.postMessage({ result: engine.format(statement, options) });
  } catch (e) {
    self.postMessage({ result: null, failed: String(e) });
  }
};
`;
  let workerUrl = null;
  function newWorker() {
    workerUrl ??= URL.createObjectURL(new Blob([workerScript], { type: "text/javascript" }));
    return new Worker(workerUrl);
  }

  // The formatted text with a line under the one that holds the position: a
  // space for each character before it (a tab stays a tab), then "^".
  function withMarker(text, location) {
    const lines = text.split("\n");
    const index = Math.min(location.line, lines.length) - 1;
    const before = Array.from(lines[index]).slice(0, location.column - 1);
    lines.splice(index + 1, 0, before.map((c) => (c === "\t" ? "\t" : " ")).join("") + "^");
    return lines.join("\n");
  }

  // A long text goes into the box in blocks of lines that the browser lays
  // out only when scrolled into view: laying out a text of 10 MB in one
  // piece takes it seconds, in blocks a fraction of one. Each block's
  // height until then is its lines' (line-height 1.35).
  const kBlockLines = 2000;
  const kBlocksFrom = 200_000;  // characters
  function showText(box, text) {
    if (text.length < kBlocksFrom) {
      box.textContent = text;
      return;
    }
    const blocks = [];
    for (let at = 0; at < text.length;) {
      let end = at;
      let lines = 0;
      while (lines < kBlockLines && end < text.length) {
        const lf = text.indexOf("\n", end);
        end = lf === -1 ? text.length : lf + 1;
        ++lines;
      }
      const block = document.createElement("span");
      block.className = "block";
      block.style.containIntrinsicSize = `auto ${(lines * 1.35).toFixed(2)}em`;
      block.textContent = text.slice(at, end);
      blocks.push(block);
      at = end;
    }
    box.replaceChildren(...blocks);
  }

  function paragraphs(box, texts) {
    box.replaceChildren(...texts.map((t) => {
      const p = document.createElement("p");
      p.textContent = t;
      return p;
    }));
  }

  // The page's state: the controls, the engine, the last formatted text.
  class Page {
    constructor(doc, module, engine) {
      this.module = module;
      this.engine = engine;
      this.root = doc.documentElement;
      this.formatted = "";
      this.timer = 0;
      this.job = null;  // the worker at work on the latest text, if any
      for (const id of ["statement", "layout", "width", "dialect", "capacity", "position", "unit",
                        "copy", "output", "reports", "notes", "status", "progress"]) {
        this[id] = doc.getElementById(id);
      }
      // The engine names its default layout first.
      for (const name of engine.layouts) this.layout.add(new Option(name, name));
      for (const name of engine.dialects) this.dialect.add(new Option(name, name));
      this.width.value = String(engine.defaultWidth);
      this.capacity.max = String(engine.maxCapacity);
      this.capacity.value = String(engine.maxCapacity);
      this.statement.addEventListener("input", () => this.later());
      for (const control of [this.layout, this.width, this.dialect, this.capacity, this.position,
                             this.unit]) {
        control.addEventListener("input", () => this.now());
      }
      doc.getElementById("controls").addEventListener("submit", (e) => e.preventDefault());
      this.copy.addEventListener("click", () => this.copyText());
      this.now();
    }

    // The text waits for a pause in the typing; data-pending on the page
    // says a format is due.
    later() {
      clearTimeout(this.timer);
      this.root.dataset.pending = "true";
      this.timer = setTimeout(() => this.now(), kDebounceMs);
    }

    options() {
      const position = this.position.value.trim() === "" ? null : Number(this.position.value);
      return { layout: this.layout.value, width: Number(this.width.value),
               capacity: Number(this.capacity.value), dialect: this.dialect.value, position,
               unit: this.unit.value };
    }

    // Each layout's own control: the capacity is the classic layout's, the
    // width the modern one's.
    layoutControls(classic) {
      this.capacity.disabled = !classic;
      this.width.disabled = classic;
    }

    now() {
      clearTimeout(this.timer);
      this.stopJob();
      delete this.root.dataset.pending;
      const statement = this.statement.value;
      const options = this.options();
      const notes = [];
      const classic = options.layout === "classic";
      this.layoutControls(classic);
      const max = Number(this.capacity.max);
      if (classic && !(Number.isInteger(options.capacity) && options.capacity >= 1 &&
                       options.capacity <= max)) {
        this.show("", "", [], [`The capacity is a whole number from 1 to ${max}.`], "");
        return;
      }
      if (!classic && !(Number.isInteger(options.width) && options.width >= 1)) {
        this.show("", "", [], ["The width is a whole number, 1 or more."], "");
        return;
      }
      // Wider than the engine counts is as wide as it counts: nothing breaks.
      options.width = Math.min(options.width, 0x7fffffff);
      if (options.position !== null &&
          (!Number.isInteger(options.position) || options.position < 0 ||
           options.position > 0x7fffffff)) {
        notes.push("The error position is a whole number: a character from 1, a byte from 0.");
        options.position = null;
      }
      if (statement === "") {
        this.show("", "", [], notes, "");
        return;
      }
      if (!this.engine) {
        this.later();
        return;
      }
      if (statement.length >= kInWorkerFrom) {
        this.inWorker(statement, options, notes);
        return;
      }
      const started = performance.now();
      let result;
      try {
        result = this.engine.format(statement, options);
      } catch (e) {
        if (!(e instanceof WebAssembly.RuntimeError)) throw e;
        result = refused(statement, this.engine.noMemory);
        this.restart();
      }
      this.present(statement, options, result, performance.now() - started, notes);
    }

    // Formats a long text in a worker of its own, ending the one at work on
    // an older text; data-pending stays on the page until the answer is
    // shown, and progress shows once the work takes longer than a moment.
    inWorker(statement, options, notes, attempt = 1) {
      this.root.dataset.pending = "true";
      const job = { worker: newWorker(), started: performance.now(), timer: 0 };
      this.job = job;
      job.timer = setTimeout(() => {
        this.progress.hidden = false;
        this.root.dataset.busy = "true";
        const bytes = encoder.encode(statement).length;
        this.status.textContent = `Formatting ${bytes} bytes…`;
      }, kProgressAfterMs);
      job.worker.onmessage = ({ data }) => {
        if (this.job !== job) return;
        const ms = performance.now() - job.started;
        this.stopJob();
        if (data.failed && attempt < kAttempts) {
          this.root.dataset.pending = "true";
          this.job = { worker: { terminate() {} }, timer: setTimeout(
            () => this.inWorker(statement, options, notes, attempt + 1), kRetryMs) };
          return;
        }
        delete this.root.dataset.pending;
        this.present(statement, options, data.result ?? refused(statement, this.engine.noMemory),
                     ms, notes);
      };
      job.worker.onerror = (e) => {
        if (this.job !== job) return;
        this.stopJob();
        delete this.root.dataset.pending;
        this.show("", "", [], notes, `The formatter stopped: ${e.message}`);
      };
      job.worker.postMessage({ module: this.module, statement, options });
    }

    stopJob() {
      if (!this.job) return;
      clearTimeout(this.job.timer);
      this.job.worker.terminate();
      this.job = null;
      this.progress.hidden = true;
      delete this.root.dataset.busy;
    }

    // Shows what the engine gave. A statement that is not formatted shows
    // its report alone: no text, which would only repeat the input.
    present(statement, options, result, ms, notes) {
      const where = result.location;
      const formatted = result.code === kRefused ? "" : result.text.replaceAll("\r\n", "\n");
      let text = formatted;
      if (result.unchanged > 0) {
        const kinds = result.unchanged === 1 ? "1 statement is of a kind" :
          `${result.unchanged} statements are of kinds`;
        notes.push(`${kinds} that the modern layout does not lay out (ALTER, GRANT...): ` +
                   "shown as written.");
      }
      if (result.code === kRefused) {
        // No text, so no place to mark.
      } else if (where === false) {
        notes.push("This build of the engine does not map positions.");
      } else if (where === undefined) {
        notes.push(`Position ${options.position} is not in the statement.`);
      } else if (where) {
        if (where.cutOff) notes.push("The position lies in the text that was cut off.");
        text = withMarker(text, where);
      }
      const bytes = encoder.encode(statement).length;
      const done = result.code === kRefused ? "refused, as the report says," :
        result.code === kFormatted ? "formatted" : "formatted and cut";
      this.show(text, formatted, result.reports, notes,
                `${bytes} bytes ${done} in ${ms.toFixed(2)} ms`);
      this.status.dataset.ms = String(ms);
      this.output.dataset.code = String(result.code);
    }

    show(text, formatted, reports, notes, status) {
      showText(this.output, text);
      this.formatted = formatted;
      delete this.output.dataset.code;
      paragraphs(this.reports, reports);
      paragraphs(this.notes, notes);
      this.status.textContent = status;
      delete this.status.dataset.ms;
    }

    restart() {
      this.engine = null;
      Engine.start(this.module).then((engine) => { this.engine = engine; });
    }

    async copyText() {
      try {
        await navigator.clipboard.writeText(this.formatted);
      } catch {
        // Without the clipboard interface (older browsers, some file:// pages).
        const area = document.createElement("textarea");
        area.value = this.formatted;
        document.body.append(area);
        area.select();
        document.execCommand("copy");
        area.remove();
      }
      this.status.textContent = "Copied the formatted text.";
    }
  }

  async function main() {
    const module = await WebAssembly.compile(moduleBytes());
    const engine = await Engine.start(module);
    globalThis.orvaltPage = new Page(document, module, engine);
    document.documentElement.dataset.ready = "true";
  }

  main().catch((e) => {
    document.getElementById("status").textContent = `The engine could not be started: ${e}`;
    throw e;
  });
})();
