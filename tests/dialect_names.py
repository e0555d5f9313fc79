#!/usr/bin/env python3
"""Every list of dialects that users read names exactly the rows of the
library's dialect table (library/src/dialect.h), in its order: the tool's
--help, its man page, the README's option table, the PostgreSQL
extension's SQL script and the Python package's documentation.

    python3 dialect_names.py SOURCE_DIR ORVALT_BIN
"""
import pathlib
import re
import subprocess
import sys


def table_names(root):
    text = (root / "library/src/dialect.h").read_text(encoding="utf-8")
    names = re.findall(r'\{Dialect::k\w+,\s*"(\w+)"', text)
    if not names:
        raise SystemExit("dialect_names: no rows in library/src/dialect.h")
    return names


def words(text):
    return re.findall(r"[a-z]+", text)


def from_help(orvalt):
    out = subprocess.run([orvalt, "--help"], capture_output=True, text=True, check=True).stdout
    m = re.search(r"--dialect NAME\s+quoting and comment forms:(.*?)\n\s*-", out, re.S)
    return [w for w in words(m.group(1).replace("(default)", ""))] if m else None


def from_man(root):
    text = (root / "cli/orvalt.1").read_text(encoding="utf-8")
    m = re.search(r"\\-\\-dialect \" \" \\fINAME\\fR\n(.*?), for either layout", text, re.S)
    return re.findall(r"\\fB(\w+)\\fR", m.group(1)) if m else None


def from_readme(root):
    """The tool's option table and the PostgreSQL functions' table."""
    text = (root / "README.md").read_text(encoding="utf-8")
    found = []
    for pattern in (r"^\| `--dialect NAME` \| quoting and comment forms: (.*?) \|$",
                    r"^\| `orvalt_format\(sql text, capacity int,.* and a dialect \((.*?)\) \|$"):
        m = re.search(pattern, text, re.M)
        found.append(re.findall(r"`(\w+)`", m.group(1)) if m else None)
    return found


def from_sql(root):
    """Each comment of the SQL scripts that lists the dialects."""
    found = []
    for script in sorted((root / "extensions/postgresql").glob("*.sql")):
        for listed in re.findall(r"in a dialect \(([^)]*)\)", script.read_text(encoding="utf-8")):
            found.append((script.name, listed.split(", ")))
    return found


def from_python(root):
    text = (root / "python/orvalt/__init__.py").read_text(encoding="utf-8")
    m = re.search(r'^\s*dialect: ("[^(]*?) \(see DIALECTS\)', text, re.M)
    return re.findall(r'"(\w+)"', m.group(1)) if m else None


def main():
    root = pathlib.Path(sys.argv[1])
    expected = table_names(root)
    cases = [
        ("orvalt --help", from_help(sys.argv[2])),
        ("cli/orvalt.1", from_man(root)),
        ("python/orvalt/__init__.py", from_python(root)),
    ]
    tool_table, functions_table = from_readme(root)
    cases += [("README.md, the tool's options", tool_table),
              ("README.md, the PostgreSQL functions", functions_table)]
    sql = from_sql(root)
    cases += [(f"extensions/postgresql/{name}", listed) for name, listed in sql]
    if not sql:
        cases.append(("extensions/postgresql/*.sql", None))
    passed = failed = 0
    for where, names in cases:
        if names == expected:
            passed += 1
        else:
            failed += 1
            shown = "no list found" if names is None else ", ".join(names)
            print(f"FAIL {where}: {shown}; the table has {', '.join(expected)}")
    print(f"dialect_names: {passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
