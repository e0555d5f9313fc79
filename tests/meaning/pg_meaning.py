#!/usr/bin/python3
"""The modern layout against a real PostgreSQL 15 server: each statement of
tests/data/meaning/statements.sql (and a CR LF copy of each that spans
lines) runs as it is and as the layout gives it at three widths, and both must
give the same rows, command tags and notices, or the same error message
(byte for byte; an error's position must name the same character), and the
same parse tree, byte positions aside. With --generator, generated texts of
the standard dialect (the properties tests' own, whole and broken) follow,
in read-only transactions, since they may hold any statement.

Runs as root: the cluster belongs to an unprivileged user made for it and
listens on a Unix socket in a temporary folder only; both are removed at the
end. Each statement runs in a transaction that is rolled back, so every one
sees the same tables.

Usage: pg_meaning.py [--generator PROGRAM] FORMAT_COMMAND...
PROGRAM is orvalt_generate_texts; the command (orvalt --layout modern --whole
-q) reads a text on standard input and writes it laid out, with one line end
after it; the width is appended as "--width N".
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

PG_BIN = "/usr/lib/postgresql/15/bin"
USER = "orvalt-pg"
DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data",
                    "meaning")
MARK = b"-- ===="
WIDTHS = (100, 30, 1)

POSITION = re.compile(rb" at character (\d+)")
# What the parse tree says of the statement's bytes rather than its meaning.
TREE_POSITIONS = re.compile(rb":(location|stmt_location|stmt_len)\s+-?\d+")
# The line of the statement and the marker under it that psql shows with an
# error: they quote the text, which the layout changed.
CONTEXT = re.compile(rb"^(LINE \d+: .*|\s*\^\s*)$", re.M)
# An error at a continued string constant quotes the whitespace between its
# parts, which the layout indents anew: of that, only the line break counts.
CONTINUATION = re.compile(rb"'[ \t\f\v]*(?:\r\n|\r|\n)\s*(?=(?:[eEbBxXnN]|[uU]&)?')")


def cluster_user():
    if os.geteuid() != 0:
        return None
    try:
        pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        USER], check=False)
        pwd.getpwnam(USER)  # made by us, or by a run beside us
    return USER


class Server:
    """A throwaway cluster; psql() runs one text in a transaction rolled back."""

    def __init__(self):
        self.user = cluster_user()
        self.dir = tempfile.mkdtemp(prefix="orvalt-meaning-")
        os.chmod(self.dir, 0o755)
        self.data = os.path.join(self.dir, "data")
        self.socket = os.path.join(self.dir, "socket")
        os.mkdir(self.socket)
        if self.user:
            entry = pwd.getpwnam(self.user)
            for path in (self.dir, self.socket):
                os.chown(path, entry.pw_uid, entry.pw_gid)
        self.started = False
        self.owner(["initdb", "-D", self.data, "-U", "orvalt", "--auth=trust", "-E", "UTF8",
                    "--locale=C", "--no-sync"])
        with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
            conf.write(f"listen_addresses = ''\nunix_socket_directories = '{self.socket}'\n"
                       "fsync = off\nlc_messages = 'C'\n")
        self.owner(["pg_ctl", "start", "-w", "-D", self.data, "-l",
                    os.path.join(self.dir, "server.log")])
        self.started = True

    def owner(self, argv):
        argv = [os.path.join(PG_BIN, argv[0])] + argv[1:]
        if self.user:
            argv = ["runuser", "-u", self.user, "--"] + argv
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)

    def remove(self):
        if self.started:
            self.owner(["pg_ctl", "stop", "-w", "-m", "immediate", "-D", self.data])
        shutil.rmtree(self.dir, ignore_errors=True)

    def psql(self, *commands, check=False, read_only=False):
        argv = [os.path.join(PG_BIN, "psql"), "-X", "-A", "-h", self.socket, "-U", "orvalt",
                "-d", "postgres"]
        for c in commands:
            argv += ["-c", c]
        env = {**os.environ, "PGCLIENTENCODING": "UTF8"}
        if read_only:
            # For the whole session: a transaction the text opens after
            # ending ours is read-only too, and nothing runs long.
            env["PGOPTIONS"] = "-c default_transaction_read_only=on -c statement_timeout=5s"
        p = subprocess.run(argv, capture_output=True, timeout=120, env=env)
        if check and (p.returncode != 0 or b"ERROR" in p.stderr):
            raise RuntimeError(p.stderr.decode(errors="replace"))
        return p.stdout, p.stderr

    def outcome(self, text, read_only=False):
        """(rows, tags and messages with positions taken out; the
        positions; the parse trees without byte positions)."""
        out, err = self.psql(b"\\set VERBOSITY terse", b"begin", text, b"rollback",
                             read_only=read_only)
        positions = [int(m) for m in POSITION.findall(err)]
        said = out + b"\n--- stderr\n" + CONTINUATION.sub(b"'\n", POSITION.sub(b" at character _", err))
        # Pretty, each field of the tree is on a line of its own; the plain
        # dump breaks lines by length, so a position's digits would move them.
        _, trees = self.psql(b"set client_min_messages = log", b"set debug_print_parse = on",
                             b"set debug_pretty_print = on", b"begin", text, b"rollback",
                             read_only=read_only)
        trees = CONTINUATION.sub(b"'\n", CONTEXT.sub(b"", TREE_POSITIONS.sub(rb":\1 _", trees)))
        return said, positions, trees


def statements():
    with open(os.path.join(DATA, "statements.sql"), "rb") as f:
        lines = f.read().split(b"\n")
    cases, current = [], []
    for line in lines:
        if line == MARK:
            cases.append(b"\n".join(current))
            current = []
        else:
            current.append(line)
    cases.append(b"\n".join(current).rstrip(b"\n"))
    # The header comment is the first statement's; every text as it is, and
    # those that span lines with CR LF too.
    return cases + [c.replace(b"\n", b"\r\n") for c in cases if b"\n" in c.strip()]


def generated(program):
    """Generated texts without NUL bytes, which no argument can carry."""
    texts = []
    for kind, count in (("statements", 150), ("broken", 100)):
        out = subprocess.run([program, kind, "standard", "1", str(count)], check=True,
                             capture_output=True, timeout=60).stdout
        texts += [t for t in out.split(b"\0")[:-1] if t.strip()]
    return texts


def ink_before(text, position):
    """Characters other than whitespace before 1-based character `position`."""
    head = text.decode("utf-8", errors="replace")[:position - 1]
    return len("".join(head.split()))


def laid_out(command, text, width):
    p = subprocess.run(command + ["--width", str(width)], input=text, capture_output=True,
                       timeout=120)
    if p.returncode != 0 or not p.stdout.endswith(b"\n"):
        raise RuntimeError(f"{command} exited {p.returncode}: {p.stderr!r}")
    return p.stdout[:-1].removesuffix(b"\r")


def show(text):
    return text.decode("utf-8", errors="replace")


def main():
    command = sys.argv[1:]
    generator = None
    if command[:1] == ["--generator"]:
        generator, command = command[1], command[2:]
    if not command:
        sys.exit(__doc__)
    server = Server()
    counts = {"texts": 0, "laid out": 0, "changed": 0, "same rows": 0, "same error": 0,
              "different": 0}
    try:
        with open(os.path.join(DATA, "schema.sql"), "rb") as f:
            server.psql(b"\\set ON_ERROR_STOP 1", f.read(), check=True)
        cases = [(text, False) for text in statements()]
        if generator:
            cases += [(text, True) for text in generated(generator)]
        for text, read_only in cases:
            counts["texts"] += 1
            before, positions, trees = server.outcome(text, read_only)
            for width in WIDTHS:
                formatted = laid_out(command, text, width)
                counts["laid out"] += 1
                counts["changed"] += formatted != text.strip()
                after, positions_after, trees_after = server.outcome(formatted, read_only)
                problems = []
                if after != before:
                    problems.append(f"the server said\n{show(before)}\nand now says\n{show(after)}")
                if trees_after != trees:
                    problems.append("the parse trees differ")
                for n, m in zip(positions, positions_after):
                    if n != m and ink_before(text, n) != ink_before(formatted, m):
                        problems.append(f"the error at character {n} is now at {m}, "
                                        "which names another character")
                if problems:
                    counts["different"] += 1
                    print(f"FAIL at width {width}:\n--- sent\n{show(text)}\n--- laid out\n"
                          f"{show(formatted)}\n--- " + "\n".join(problems) + "\n", flush=True)
                elif b"ERROR:" in before:
                    counts["same error"] += 1
                else:
                    counts["same rows"] += 1
    finally:
        server.remove()
    print("meaning: " + ", ".join(f"{v} {k}" for k, v in counts.items()))
    failed = counts["different"] or counts["same rows"] == 0
    print(f"meaning: {counts['laid out'] - counts['different']} passed, "
          f"{counts['different']} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
