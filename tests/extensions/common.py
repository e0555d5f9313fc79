"""What the database tests share: pass/fail counting, the orvalt tool as the
reference for every expected text, and the statements they format."""

import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAX_CAPACITY = 32767

# The suites import Checks from here with the rest of what they share.
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
from checks import Checks  # noqa: E402,F401

# The library's reports as a database function gives them: LF between the
# sentences, no line end after the last.
UNKNOWN = ("The string starts with unknown token.\n"
           "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.")
TRUNCATED = ("During formatting the SQL string was inflated beyond the allocated buffer. "
             "The string was truncated.\nAllocate the longer buffer for SQL statement.")
TOO_LONG = ("The SQL string is longer than the buffer length passed.\n"
            "Pass the proper length of the buffer.")


class Tool:
    """The orvalt tool, whose output every database function must match."""

    def __init__(self, build):
        self.bin = os.path.join(build, "bin", "orvalt")
        if not os.access(self.bin, os.X_OK):
            sys.exit(f"no orvalt tool at {self.bin}: build the tree first")

    def format(self, statement: bytes, capacity=MAX_CAPACITY) -> bytes:
        out = subprocess.run([self.bin, "--whole", "--quiet", "--capacity", str(capacity)],
                             input=statement, stdout=subprocess.PIPE, check=False).stdout
        # --whole writes the statement and one line end, after dropping the
        # line ends at the very end of its input: a refused statement, which
        # the tool leaves as it is, is then the statement itself.
        assert out.endswith(b"\n"), out[-20:]
        out = out[:-1]
        return statement if out == statement.rstrip(b"\r\n") else out


def demo_statements():
    folder = os.path.join(ROOT, "data", "demo")
    statements = []
    for i in range(1, 11):
        with open(os.path.join(folder, f"{i:02d}.sql"), "rb") as f:
            statements.append(f.read())
    return statements


# Statements with characters beyond ASCII: before, inside and after the
# places where the formatter breaks lines, so that indentation counts them.
MULTIBYTE = [
    "select 'Grüße', straße, (select max(größe) from maße where maße.ort = städte.ort) "
    "from städte where land = 'Österreich' and einwohner > 1000 or name like 'Zü%'",
    "select 名前, 住所 from 顧客 where 都市 = '東京' and 年齢 > 20 order by 名前",
    "update Ελλάδα set πόλη = 'Αθήνα', χώρα = 'GR' where κωδικός = 1 and ενεργός = 'ναι'",
]

# Statements the formatter refuses: they come back byte for byte.
REFUSED = [
    b"hello world",
    b"drop table t;\r\n  -- a comment\r\n",
    "explain select 'é' from t".encode(),
]


# A literal's own line break is a byte of the statement and stays as it
# is; the formatter's line breaks are LF.
LITERAL_CRLF = b"select 'a\r\nb', c from t where x = 1 -- note\r\n and y = 2"


def same_but_literal_crlf(got: bytes, tool_text: bytes):
    """`got` keeps the literal's CR LF, as the tool does, and writes LF
    everywhere else."""
    return (got is not None and b"'a\r\nb'" in got and got.count(b"\r") == 1 and
            got == tool_text)


def cut(full: bytes, capacity):
    """A cut text: the first `capacity` bytes of the whole formatted text."""
    return full[:capacity]


def capacity_inside_character(full: bytes, encoding):
    """A capacity at which the cut of `full` ends inside a character of
    `encoding`; None if there is none."""
    for capacity in range(len(full) - 1, 0, -1):
        try:
            full[:capacity].decode(encoding)
        except UnicodeDecodeError:
            return capacity
    return None


def whole_prefix(got: bytes, cut: bytes, encoding):
    """Whether `got` is `cut` without the incomplete character at its end."""
    try:
        got.decode(encoding)
    except (UnicodeDecodeError, AttributeError):
        return False
    return cut.startswith(got) and 0 < len(cut) - len(got) < 4
