"""PostgreSQL as the judge of meaning for line breaks between string
constants: a line break (with comments or not) joins two constants into one,
so each statement and its formatted text (CR LF and LF) must give the same
rows, or the same error message, byte for byte. Used by positions_e2e.py on
its throwaway cluster.
"""

import os
import re
import itertools
import subprocess

# Each a statement whose result depends on a line break between constants
# or on where a comment ends, and whether it runs (or fails before and
# after alike).
STATEMENTS = [
    ("plain", True, "select 'foo'\n'bar' as v, 'a'  \r\n\t 'b', length('x'\r'y') as n"),
    ("escape string", True, "select E'it\\'s'\n' here' as v, E'a\\tb'\r\n'c' as w"),
    ("unicode escape with UESCAPE", True,
     "select U&'d!0061t'\n'!0061' uescape '!' as v, 1 as w"),
    ("inside values", True,
     "select * from (values ('a'\n'b', 1), ('c'\r\n'd', 2)) as t(x, y) order by y"),
    ("after like ... escape", True,
     "select 'a%b' like 'a!%'\n'b' escape '!' as v, 'x_y' like 'x#_y' escape '#'\n'' as w"),
    ("line comments between", True,
     "select 'a' -- one, two\n'b' as v, 'c'\n  -- three\n 'd' as w"),
    ("comment ended by a lone CR", True,
     "select 'a' -- one\r'b' as v, 7 as a -- c\rfrom (select 1) s"),
    ("block comment between", False, "select 'a' /* one */\n'b' as v"),
    ("a word between", False, "select 'a' x\n'b' as v"),
    ("escape string after a line break", False, "select 'a'\nE'b' as v"),
    ("dollar quote right after another", False, "select $$a$$$$b, c from d$$"),
    ("dollar continues a name", False, "select a$E'x\\' , b from t where c = '  , d from u'"),
]

TERSE_POSITION = re.compile(r" at character \d+$")


def answer(pgbin, socket, sql):
    """The rows psql prints, or the error message without its position."""
    p = subprocess.run([os.path.join(pgbin, "psql"), "-X", "-q", "-A", "-t", "-h", socket,
                        "-U", "orvalt", "-d", "postgres", "-v", "VERBOSITY=terse",
                        "-v", "ON_ERROR_STOP=1", "-c", sql],
                       capture_output=True, timeout=60,
                       env={**os.environ, "PGCLIENTENCODING": "UTF8"})
    if p.returncode == 0:
        return "rows: " + p.stdout.decode("utf-8")
    return "error: " + TERSE_POSITION.sub("", p.stderr.decode("utf-8").strip())


def check(checks, orvalt, pgbin, socket):
    """Formats every statement (both line ends) and compares its answers."""
    for name, runs, sql in STATEMENTS:
        before = answer(pgbin, socket, sql)
        checks.check(f"joined strings: {name}: {'runs' if runs else 'fails'}",
                     before.startswith("rows: " if runs else "error: "), before)
        for layout, eol in itertools.product(("classic", "modern"), ("--crlf", "--lf")):
            p = subprocess.run([orvalt, "--layout", layout, "--whole", "-q", eol],
                               input=sql.encode("utf-8"), capture_output=True, timeout=60)
            formatted = p.stdout.decode("utf-8")
            what = f"joined strings: {name} ({layout}, {eol})"
            checks.check(f"{what}: formatted", p.returncode == 0, p.stderr.decode("utf-8"))
            after = answer(pgbin, socket, formatted)
            checks.check(f"{what}: same answer", after == before,
                         f"statement: {sql!r}\nformatted: {formatted!r}\n"
                         f"before: {before!r}\nafter:  {after!r}")
