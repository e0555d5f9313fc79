"""Formatting statements, one a line, across the workers of a Dask cluster.

    import dask.bag as db
    import orvalt.dask
    from distributed import Client

    client = Client(...)  # a LocalCluster, or a dask-scheduler's address
    lines = db.read_text("audit/*.log", linedelimiter="\\n", include_path=True)
    formatted = orvalt.dask.format_lines(lines)
    orvalt.dask.to_textfiles(formatted, "formatted")  # formatted/<each input's name>

Every partition is formatted in order on one worker, and Dask keeps the
partitions in order, so the statements of each file stay in their order:
read_text gives each file its own partition (or several, in order, with
blocksize=...). Give read_text linedelimiter="\\n" so that lines end where
the orvalt tool ends them: at LF only, a CR before it dropped, a lone CR
kept. Its default (universal newlines) also ends a line at a lone CR.

Digesting many logs: orvalt.dask.digest_files() runs `orvalt digest` on
each file of a bag of paths on the workers and merges their groups into
what one `orvalt digest` over all the files gives:

    paths = db.from_sequence(sorted(glob.glob("pg_log/*.log")), npartitions=8)
    groups = orvalt.dask.digest_files(paths, pg_log=True).compute()

The workers need the orvalt package installed, as the client does, and
digest_files() the orvalt tool on each worker's PATH (or orvalt_bin=).
"""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import uuid
from collections.abc import Iterable
from typing import Any, Literal

import dask
from dask.bag.core import Bag, Item

from . import Layout
from . import format as _format
from . import format_many as _format_many

__all__ = ["format_lines", "to_textfiles", "digest_files"]


def _statement(line: str | bytes, layout: str) -> tuple[str | bytes, str | bytes]:
    # The line end is not part of the statement: LF, and a CR before it. The
    # classic layout ends a statement at a NUL, as the orvalt tool and the
    # library do, and the NUL and the rest of the line follow the formatted
    # statement as they came; the modern one keeps NUL characters.
    lf, cr, nul = ("\n", "\r", "\0") if isinstance(line, str) else (b"\n", b"\r", b"\0")
    if line.endswith(lf):
        line = line[:-1].removesuffix(cr)
    if layout != "classic":
        return line, line[:0]
    statement, found, rest = line.partition(nul)
    return statement, found + rest


def _format_partition(
    lines: Iterable[Any], layout: Layout, width: int, capacity: int | None, dialect: str,
    line_end: str
) -> list[Any]:
    statements: list[str | bytes] = []
    rests: list[str | bytes] = []
    paths: list[str | None] = []
    for element in lines:
        # read_text(..., include_path=True) gives (line, path) pairs.
        line, path = element if isinstance(element, tuple) else (element, None)
        statement, rest = _statement(line, layout)
        if statement or rest:  # the orvalt tool skips empty lines too
            statements.append(statement)
            rests.append(rest)
            paths.append(path)
    # One call for the partition; and a list, not a generator, as a
    # partition may travel between processes.
    texts = _format_many(statements, layout=layout, width=width, capacity=capacity,
                         dialect=dialect, line_end=line_end)
    texts = [t + r for t, r in zip(texts, rests)]
    return [t if p is None else (t, p) for t, p in zip(texts, paths)]


def format_lines(
    bag: Bag,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> Bag:
    """Formats a bag of lines, one statement each, keeping their order.

    bag: lines as dask.bag.read_text gives them (str, line end included),
        or bytes, or (line, path) pairs from read_text(include_path=True).
    layout, width, capacity, dialect, line_end: as for orvalt.format(); a
        bad one raises TypeError or ValueError here, before anything is sent
        to a worker. layout="classic" with the default capacity gives what
        the orvalt tool gives with --lines --layout classic.

    Returns a bag of formatted statements (or (statement, path) pairs), one
    for each line that is not empty, in the order of the lines, each without
    a line end after it. With the classic layout, refused statements come
    back unchanged, as the orvalt tool writes them. Nothing runs until the bag is computed.
    """
    # Checks the options here; an empty statement costs nothing.
    _format("", layout=layout, width=width, capacity=capacity, dialect=dialect, line_end=line_end)
    return bag.map_partitions(_format_partition, layout, width, capacity, dialect, line_end)


def to_textfiles(formatted: Bag, path: str | list[str], **kwargs: Any) -> Any:
    """Writes formatted statements as the orvalt tool does, each statement
    followed by an empty line.

    formatted: a bag from format_lines().
    path: a folder, for a bag of (statement, path) pairs (from
        read_text(..., include_path=True)): each input file's statements go
        to a file of the same name in it, in their order, however many
        partitions the file took. Or a pattern such as "out/*.sql", or a list
        of names, as Bag.to_textfiles takes it: one file per partition,
        named 0.sql, 1.sql... in the partitions' order.
    kwargs: encoding (UTF-8 by default) and compute (True: write now;
        False: return what writes them, to compute later); with a pattern,
        whatever Bag.to_textfiles takes.

    Into a folder, every file is written under a temporary name in it and
    given its name only when complete.
    """
    if isinstance(path, str) and "*" not in path:
        return _to_folder(formatted, path, **kwargs)
    # Bag.to_textfiles writes "\n" between elements and, with last_endline,
    # after the last: with one more "\n" on each, an empty line follows each.
    return formatted.map(_with_line_end).to_textfiles(path, last_endline=True, **kwargs)


def _with_line_end(text: str) -> str:
    return text + "\n"


def _to_folder(formatted: Bag, folder: str, *, encoding: str = "utf-8",
               compute: bool = True) -> Any:
    os.makedirs(folder, exist_ok=True)
    parts = formatted.map_partitions(_write_parts, folder, encoding).to_delayed()
    done = dask.delayed(_join_parts)(parts, folder)
    return done.compute() if compute else done


def _write_parts(elements: Iterable[Any], folder: str, encoding: str) -> list[tuple[str, str]]:
    """Writes a partition's statements, file by file, to part files in
    `folder`; returns (name, part file) in order."""
    written: list[tuple[str, str]] = []
    out = None
    try:
        for element in elements:
            if not isinstance(element, tuple):
                raise ValueError("to_textfiles into a folder names each file after its input: "
                                 "read the lines with read_text(..., include_path=True), or give "
                                 "a pattern such as 'out/*.sql'")
            text, source = element
            name = os.path.basename(source)
            if not written or written[-1][0] != name:
                if out is not None:
                    out.close()
                part = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.part")
                out = open(part, "wb")
                written.append((name, part))
            assert out is not None
            out.write((text.encode(encoding) if isinstance(text, str) else text) + b"\n\n")
    finally:
        if out is not None:
            out.close()
    return written


def _join_parts(partitions: list[list[tuple[str, str]]], folder: str) -> list[str]:
    """Joins the part files of each input file in the partitions' order and
    gives each its name; returns the files written."""
    by_name: dict[str, list[str]] = {}
    for written in partitions:
        for name, part in written:
            by_name.setdefault(name, []).append(part)
    done = []
    for name, parts in by_name.items():
        target = os.path.join(folder, name)
        if len(parts) > 1:
            with open(parts[0], "ab") as out:
                for part in parts[1:]:
                    with open(part, "rb") as f:
                        shutil.copyfileobj(f, out)
                    os.remove(part)
        os.replace(parts[0], target)
        done.append(target)
    return done
# What the tool sorts by; ties keep the order in which the shapes appeared.
_SORT_KEYS = {"count": "count", "duration": "total_ms", "errors": "errors", "first": None}


def _digest_file(path: str, orvalt_bin: str, options: list[str]) -> list[dict[str, Any]]:
    # --sort first: the groups in the order their shapes appeared, which the
    # merge keeps as the order of ties.
    run = subprocess.run([orvalt_bin, "digest", "--quiet", "--no-progress", "--json", "--sort",
                          "first", *options, "--", path], capture_output=True)
    if run.returncode != 0:
        raise RuntimeError(f"orvalt digest {path}: " + run.stderr.decode(errors="replace").strip())
    return [json.loads(line) for line in run.stdout.splitlines()]


def _merge(digests: Iterable[list[dict[str, Any]]]) -> dict[str, dict[str, Any]]:
    # As the tool reads its files one after the other: the first example and
    # the first time seen stay, the last ones move on, the sums add up.
    merged: dict[str, dict[str, Any]] = {}
    for groups in digests:
        for g in groups:
            mine = merged.get(g["fingerprint"])
            if mine is None:
                merged[g["fingerprint"]] = dict(g)
                continue
            mine["count"] += g["count"]
            mine["last_at"] = g["last_at"]
            if "timed" in g:
                mine["last_seen"] = g["last_seen"]
                for key in ("timed", "total_ms", "errors"):
                    mine[key] += g[key]
                mine["max_ms"] = max(mine["max_ms"], g["max_ms"])
    return merged


def _merge_partition(digests: Iterable[list[dict[str, Any]]]) -> list[dict[str, Any]]:
    return list(_merge(digests).values())


def _report(partitions: list[list[dict[str, Any]]], sort: str, top: int | None
            ) -> list[dict[str, Any]]:
    groups = list(_merge(partitions).values())
    statements = sum(g["count"] for g in groups)
    for g in groups:
        g["share"] = round(g["count"] / statements, 6)
        if "timed" in g:
            g["mean_ms"] = round(g["total_ms"] / g["timed"], 3) if g["timed"] else 0.0
            g["total_ms"] = round(g["total_ms"], 3)
    key = _SORT_KEYS[sort]
    if key is not None:  # sorted() is stable: ties stay in order of appearance
        groups.sort(key=lambda g: g[key], reverse=True)
    return groups[:top] if top else groups


def digest_files(
    paths: Bag,
    *,
    pg_log: bool = False,
    dialect: str = "standard",
    width: int = 100,
    sort: Literal["count", "duration", "errors", "first"] = "count",
    top: int | None = None,
    jobs: int = 1,
    orvalt_bin: str = "orvalt",
) -> Item:
    """Digests a bag of file paths across the workers, one `orvalt digest`
    per file, and merges the groups in the bag's order.

    paths: a bag of paths the workers can read (db.from_sequence(...)),
        statements one a line or, with pg_log=True, PostgreSQL server logs.
    pg_log, dialect, width, sort, top: as orvalt digest's --pg-log,
        --dialect, --width, --sort and --top.
    jobs: the cores each file is read with (--jobs), for statements one a
        line; 1 leaves the parallelism to Dask's workers.
    orvalt_bin: the orvalt tool on the workers.

    Returns a Dask Item; computed, it is a list of the groups as dicts with
    the keys and values of `orvalt digest --json` over all the files at
    once: fingerprint, count, share, first_at, last_at, statement, example,
    and with pg_log first_seen, last_seen, timed, total_ms, mean_ms, max_ms,
    errors. A duration or error is paired with its statement within one
    file, as the tool pairs them.
    """
    if sort not in _SORT_KEYS:
        raise ValueError(f"sort must be one of {', '.join(_SORT_KEYS)}, not {sort!r}")
    if top is not None and (not isinstance(top, int) or top < 1):
        raise ValueError(f"top must be a whole number from 1 on, not {top!r}")
    # Checks the dialect and width here, before anything is sent to a worker.
    _format("", dialect=dialect, width=width)
    options = ["--dialect", dialect, "--width", str(width), "--jobs", str(jobs)]
    if pg_log:
        options.append("--pg-log")
    return paths.map(_digest_file, orvalt_bin, options).reduction(
        _merge_partition, lambda parts: _report(list(parts), sort, top))
