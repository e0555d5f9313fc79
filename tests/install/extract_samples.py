#!/usr/bin/env python3
"""Writes the README's marked code samples into a folder, one sub-folder per
sample, so that what the tests build and run is the README's text itself.

A marked sample is a fenced block right after a line
    <!-- sample NAME PART -->
PART is a file name (written as NAME/PART), "run" (the shell commands,
written as NAME/run.sh) or "output" (what they print, NAME/output.txt).

usage: extract_samples.py README OUT_DIR"""
import os
import re
import sys

MARK = re.compile(r"^<!-- sample (\S+) (\S+) -->$")


def samples(lines):
    i = 0
    while i < len(lines):
        m = MARK.match(lines[i])
        i += 1
        if not m:
            continue
        if i >= len(lines) or not lines[i].startswith("```"):
            sys.exit(f"README line {i}: a sample mark must be followed by a fenced block")
        fence = re.match(r"^`+", lines[i]).group(0)
        body = []
        i += 1
        while i < len(lines) and lines[i] != fence:
            body.append(lines[i])
            i += 1
        if i == len(lines):
            sys.exit(f"README: the block of sample {m.group(1)} {m.group(2)} is not closed")
        i += 1
        yield m.group(1), m.group(2), "".join(line + "\n" for line in body)


def main():
    readme, out = sys.argv[1], sys.argv[2]
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    seen = set()
    for name, part, text in samples(lines):
        if (name, part) in seen:
            sys.exit(f"README: sample {name} {part} is given twice")
        seen.add((name, part))
        file = {"run": "run.sh", "output": "output.txt"}.get(part, part)
        os.makedirs(os.path.join(out, name), exist_ok=True)
        with open(os.path.join(out, name, file), "w", encoding="utf-8") as f:
            f.write(text)
        print(f"{name}/{file}")


if __name__ == "__main__":
    main()
