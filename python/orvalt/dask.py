"""Formatting statements, one a line, across the workers of a Dask cluster.

    import dask.bag as db
    import orvalt.dask
    from distributed import Client

    client = Client(...)  # a LocalCluster, or a dask-scheduler's address
    lines = db.read_text("audit/*.log", linedelimiter="\\n")
    formatted = orvalt.dask.format_lines(lines)
    orvalt.dask.to_textfiles(formatted, "formatted/*.sql")

Every partition is formatted in order on one worker, and Dask keeps the
partitions in order, so the statements of each file stay in their order:
read_text gives each file its own partition (or several, in order, with
blocksize=...). Give read_text linedelimiter="\\n" so that lines end where
the orvalt tool ends them: at LF only, a CR before it dropped, a lone CR
kept. Its default (universal newlines) also ends a line at a lone CR.

The workers need the orvalt package installed, as the client does.
"""

from __future__ import annotations

from collections.abc import Iterable
from typing import Any

import dask.bag

from . import format as _format
from . import format_many as _format_many

__all__ = ["format_lines", "to_textfiles"]


def _statement(line: str | bytes) -> str | bytes:
    # The line end is not part of the statement: LF, and a CR before it.
    lf, cr, nul = ("\n", "\r", "\0") if isinstance(line, str) else (b"\n", b"\r", b"\0")
    if line.endswith(lf):
        line = line[:-1]
        if line.endswith(cr):
            line = line[:-1]
    # The orvalt tool ends a statement at a NUL, as the library does.
    return line.partition(nul)[0]


def _format_partition(lines: Iterable[Any], options: dict[str, Any]) -> list[Any]:
    statements, paths = [], []
    for element in lines:
        # read_text(..., include_path=True) gives (line, path) pairs.
        line, path = element if isinstance(element, tuple) else (element, None)
        statement = _statement(line)
        if statement:  # the orvalt tool skips empty lines too
            statements.append(statement)
            paths.append(path)
    # One call for the partition; and a list, not a generator, as a
    # partition may travel between processes.
    texts = _format_many(statements, **options)
    return [t if p is None else (t, p) for t, p in zip(texts, paths)]


def format_lines(
    bag: dask.bag.Bag,
    *,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> dask.bag.Bag:
    """Formats a bag of lines, one statement each, keeping their order.

    bag: lines as dask.bag.read_text gives them (str, line end included),
        or bytes, or (line, path) pairs from read_text(include_path=True).
    capacity, dialect, line_end: as for orvalt.format(); a bad one raises
        TypeError or ValueError here, before anything is sent to a worker.

    Returns a bag of formatted statements (or (statement, path) pairs), one
    for each line that is not empty, in the order of the lines, each without
    a line end after it. Refused statements come back unchanged, as the
    orvalt tool writes them. Nothing runs until the bag is computed.
    """
    options = {"capacity": capacity, "dialect": dialect, "line_end": line_end}
    _format("", **options)  # checks the options; an empty statement costs nothing
    return bag.map_partitions(_format_partition, options)


def to_textfiles(formatted: dask.bag.Bag, path: str | list[str], **kwargs: Any) -> Any:
    """Writes formatted statements as the orvalt tool does: one file per
    partition, each statement followed by an empty line.

    formatted: a bag of str from format_lines() (one partition per input
        file, as read_text gives them, keeps one output file per input).
    path, kwargs: as for dask.bag.Bag.to_textfiles, e.g. "out/*.sql".
    """
    # Bag.to_textfiles writes "\n" between elements and, with last_endline,
    # after the last: with one more "\n" on each, an empty line follows each.
    return formatted.map(_with_line_end).to_textfiles(path, last_endline=True, **kwargs)


def _with_line_end(text: str) -> str:
    return text + "\n"
