// The page: the engine compiled to WebAssembly (orvalt-module.js holds it as
// base64), called as the user types.
"use strict";

(() => {
  const kDebounceMs = 150;
  const kFormatted = 0;
  const kRefused = -2;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();

  function moduleBytes() {
    const text = atob(globalThis.orvaltModuleBase64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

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
      const at = x.orvalt_alloc(Math.max(input.length, 1));
      if (at === 0) return refused(statement, this.noMemory);
      this.bytes(at, input.length).set(input);
      const r = x.orvalt_format(at, input.length, this.layoutNumbers.get(layout) ?? -1, width,
                                capacity, this.dialectNumbers.get(dialect) ?? -1,
                                position === null ? 0 : 1);
      x.orvalt_free(at);
      if (r === 0) return refused(statement, this.noMemory);
      try {
        const text = decoder.decode(this.bytes(x.orvalt_result_text(r), x.orvalt_result_text_length(r)));
        const reports = decoder.decode(
          this.bytes(x.orvalt_result_reports(r), x.orvalt_result_reports_length(r)));
        const result = { code: x.orvalt_result_code(r), text, reports: sentences(reports),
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

  // The formatted text with a line under the one that holds the position: a
  // space for each character before it (a tab stays a tab), then "^".
  function withMarker(text, location) {
    const lines = text.split("\n");
    const index = Math.min(location.line, lines.length) - 1;
    const before = Array.from(lines[index]).slice(0, location.column - 1);
    lines.splice(index + 1, 0, before.map((c) => (c === "\t" ? "\t" : " ")).join("") + "^");
    return lines.join("\n");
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
      for (const id of ["statement", "layout", "width", "dialect", "capacity", "position", "unit",
                        "copy", "output", "reports", "notes", "status"]) {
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
      const started = performance.now();
      let result;
      try {
        result = this.engine.format(statement, options);
      } catch (e) {
        if (!(e instanceof WebAssembly.RuntimeError)) throw e;
        result = refused(statement, this.engine.noMemory);
        this.restart();
      }
      const ms = performance.now() - started;
      // The engine breaks lines with CR LF; the page, like the tool, shows LF.
      const formatted = result.text.replaceAll("\r\n", "\n");
      let text = formatted;
      const where = result.location;
      if (result.unchanged > 0) {
        const kinds = result.unchanged === 1 ? "1 statement is of a kind" :
          `${result.unchanged} statements are of kinds`;
        notes.push(`${kinds} that the modern layout does not lay out (ALTER, GRANT...): ` +
                   "shown as written.");
      }
      if (where === false) {
        notes.push("This build of the engine does not map positions.");
      } else if (where === undefined) {
        notes.push(`Position ${options.position} is not in the statement.`);
      } else if (where) {
        if (where.cutOff) notes.push("The position lies in the text that was cut off.");
        text = withMarker(text, where);
      }
      const bytes = encoder.encode(statement).length;
      this.show(text, formatted, result.reports, notes,
                `${bytes} bytes formatted in ${ms.toFixed(2)} ms`);
      this.status.dataset.ms = String(ms);
      this.output.dataset.code = String(result.code);
    }

    show(text, formatted, reports, notes, status) {
      this.output.textContent = text;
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
