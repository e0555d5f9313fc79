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

from dask.bag.core import Bag

from . import Layout
from . import format as _format
from . import format_many as _format_many

__all__ = ["format_lines", "to_textfiles"]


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
    """Writes formatted statements as the orvalt tool does: one file per
    partition, each statement followed by an empty line.

    formatted: a bag of str from format_lines() (one partition per input
        file, as read_text gives them, keeps one output file per input).
    path, kwargs: as for Bag.to_textfiles, e.g. "out/*.sql".
    """
    # Bag.to_textfiles writes "\n" between elements and, with last_endline,
    # after the last: with one more "\n" on each, an empty line follows each.
    return formatted.map(_with_line_end).to_textfiles(path, last_endline=True, **kwargs)


def _with_line_end(text: str) -> str:
    return text + "\n"
