#!/usr/bin/env python3
"""Times a file of 10,000 statements formatted whole through the language
server against `orvalt` on the same file.

  bench/lsp_bench.py build/release/bin/orvalt [-n 10000] [--rounds 5]

For the tool: the run of `orvalt FILE` (start, read, format, write). For the
server alone: the run of `orvalt lsp` on a session read from a file
(initialize, didOpen, formatting, shutdown, exit), its output to /dev/null.
With this Python client on pipes: from sending didOpen with the text to having the whole formatting
response (the text's JSON read, laid out, the edits computed, their
positions counted in UTF-16 and written as JSON), on a server already
initialized. Each round runs the three in turn. Prints the median of each
and their ratio, and apart from them what this Python client then spends
parsing the response.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Server:
    def __init__(self, binary):
        self.p = subprocess.Popen([binary, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.next_id = 0

    def send(self, message):
        body = json.dumps(message).encode()
        self.p.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.p.stdin.flush()

    def receive_body(self):
        length = None
        while True:
            line = self.p.stdout.readline()
            if line in (b"\r\n", b""):
                break
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        # Read into one buffer, as fast as the pipe gives it.
        body = bytearray(length)
        view = memoryview(body)
        got = self.p.stdout.readinto(view)
        while got < length:
            n = self.p.stdout.readinto(view[got:])
            if not n:
                break
            got += n
        return bytes(body)

    def request(self, method, params, parse=True):
        """The response, or with parse=False its body as it came."""
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        while True:
            body = self.receive_body()
            # Our requests' responses come in order; a notification has no id.
            if b'"id":%d' % self.next_id in body[:64] or b'"id": %d' % self.next_id in body[:64]:
                return json.loads(body) if parse else body

    def close(self):
        self.request("shutdown", None)
        self.send({"jsonrpc": "2.0", "method": "exit"})
        self.p.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("orvalt")
    ap.add_argument("-n", "--count", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()

    gen = subprocess.run([sys.executable, os.path.join(HERE, "gen_statements.py"), "-n",
                          str(args.count), "--seed", "26"], capture_output=True, check=True).stdout
    # One statement a line, each ended by ";" and without the broken quotes
    # that would run on into the statements after them.
    lines = [l for l in gen.decode().splitlines() if l.count("'") % 2 == 0]
    text = "".join(l.rstrip().rstrip(";") + ";\n" for l in lines)
    with tempfile.NamedTemporaryFile("w", suffix=".sql", delete=False) as f:
        f.write(text)
        path = f.name
    try:
        # The server alone: its whole session read from a file, its output
        # to /dev/null, from start to exit, as the tool's run is timed.
        session = b""
        for m in ({"jsonrpc": "2.0", "id": 1, "method": "initialize",
                   "params": {"processId": None, "rootUri": None, "capabilities": {}}},
                  {"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {"textDocument": {
                      "uri": "file://" + path, "languageId": "sql", "version": 1, "text": text}}},
                  {"jsonrpc": "2.0", "id": 2, "method": "textDocument/formatting", "params": {
                      "textDocument": {"uri": "file://" + path}, "options": {}}},
                  {"jsonrpc": "2.0", "id": 3, "method": "shutdown"},
                  {"jsonrpc": "2.0", "method": "exit"}):
            body = json.dumps(m).encode()
            session += b"Content-Length: %d\r\n\r\n" % len(body) + body

        server = Server(args.orvalt)
        server.request("initialize", {"processId": None, "rootUri": None, "capabilities": {}})
        server.send({"jsonrpc": "2.0", "method": "initialized", "params": {}})
        tool, alone, lsp, parse = [], [], [], []
        edits = 0
        uri = "file://" + path
        # The three in turn in each round, so that a machine that slows down
        # or speeds up meanwhile weighs on all three alike.
        with tempfile.TemporaryFile() as messages:
            messages.write(session)
            for round_ in range(args.rounds):
                start = time.perf_counter()
                subprocess.run([args.orvalt, path], stdout=subprocess.DEVNULL, check=True)
                tool.append(time.perf_counter() - start)

                messages.seek(0)
                start = time.perf_counter()
                subprocess.run([args.orvalt, "lsp"], stdin=messages, stdout=subprocess.DEVNULL,
                               check=True)
                alone.append(time.perf_counter() - start)

                start = time.perf_counter()
                server.send({"jsonrpc": "2.0", "method": "textDocument/didOpen", "params": {
                    "textDocument": {"uri": uri, "languageId": "sql", "version": round_,
                                     "text": text}}})
                body = server.request("textDocument/formatting", {
                    "textDocument": {"uri": uri}, "options": {"tabSize": 4, "insertSpaces": True}},
                    parse=False)
                lsp.append(time.perf_counter() - start)
                start = time.perf_counter()
                edits = len(json.loads(body)["result"])
                parse.append(time.perf_counter() - start)
                server.send({"jsonrpc": "2.0", "method": "textDocument/didClose",
                             "params": {"textDocument": {"uri": uri}}})
        server.close()
    finally:
        os.unlink(path)
    t, a, s = statistics.median(tool), statistics.median(alone), statistics.median(lsp)
    print(f"{len(lines)} statements, {len(text.encode()) / 1e6:.2f} MB, {edits} edits")
    print(f"orvalt FILE:                    {t * 1000:8.1f} ms (median of {args.rounds})")
    print(f"orvalt lsp, a session alone:    {a * 1000:8.1f} ms   server / tool {a / t:.2f}")
    print(f"didOpen to response, this client: {s * 1000:6.1f} ms   server / tool {s / t:.2f}")
    print(f"and this client's own parse of the {len(body) / 1e6:.0f} MB response: "
          f"{statistics.median(parse) * 1000:.0f} ms (Python's json; not the server's time)")


if __name__ == "__main__":
    main()
