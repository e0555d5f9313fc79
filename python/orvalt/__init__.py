"""Orvalt makes long SQL statements readable.

A statement that a program built at run time, or that a database audit
trail recorded, arrives as one long line. Orvalt gives back the same
characters broken into lines and indented with spaces: each clause on a
line of its own, list items under the first item, conditions under their
clause, sub-selects as indented blocks. It changes nothing else and checks
no syntax.

    >>> import orvalt
    >>> print(orvalt.format("select a, b from t where x = 1 and y = 2"))
    select a,
           b
    from t
    where x = 1
          and y = 2

Two layouts: "modern" (the default) lays out any number of statements,
keeps a group such as a function call on one line when it fits the width
(100 columns unless width= says otherwise), refuses and cuts nothing, and
gives its own text back when run on it again. "classic" is the layout of the
C entry ORVALT and the desktop program: one statement, a capacity, and the
reports of what it refused or cut.

format() gives the text; check() gives a Result with the outcome, the
reports and a map from the statement's positions to the formatted text.

Text: a str goes in and a str comes out (UTF-8 inside); bytes go in and
bytes come out, in any encoding that keeps ASCII as ASCII (UTF-8,
Windows-1252, Latin-1...): the engine only looks at ASCII and inserts only
spaces and line ends.

Threads: every call has its own working storage, and the GIL is released
while the engine runs: format_many() releases it once for all its
statements, so threads that each format a batch run in parallel; format()
and check() release it for statements of 4 KB or more (for shorter ones,
handing the GIL over costs more than the formatting).

Many files, many machines: orvalt.dask.format_lines() formats a Dask bag
of statements, one a line, keeping their order.
"""

from __future__ import annotations

import enum
from types import ModuleType
from dataclasses import dataclass, field
from collections.abc import Iterable
from typing import TYPE_CHECKING, Any, Generic, Literal, TypeVar, overload

from . import _core

if TYPE_CHECKING:
    from . import dask

__all__ = ["Code", "Result", "format", "format_many", "check", "normalize", "fingerprint",
           "LAYOUTS", "DIALECTS", "DEFAULT_WIDTH", "MAX_CAPACITY", "DEFAULT_CAPACITY"]

__version__: str = _core.VERSION
#: The layout names: "modern" (the default) and "classic".
LAYOUTS: tuple[str, ...] = _core.LAYOUTS
#: The modern layout's line width when none is given.
DEFAULT_WIDTH: int = _core.DEFAULT_WIDTH
#: The dialect names: which quoting and comment forms protect their text.
DIALECTS: tuple[str, ...] = _core.DIALECTS
#: The classic layout's default capacity, and the largest the C entry
#: ORVALT can take.
MAX_CAPACITY: int = _core.MAX_CAPACITY
DEFAULT_CAPACITY: int = _core.DEFAULT_CAPACITY

AnyText = TypeVar("AnyText", str, bytes)
Layout = Literal["modern", "classic"]


class Code(enum.IntEnum):
    """How a call ended; the values are the C entry's result codes."""

    #: The statement was formatted completely.
    FORMATTED = 0
    #: The formatted text outgrew the capacity and was cut to it.
    CUT = -1
    #: The statement was not formatted; the text is the statement as given.
    REFUSED = -2


@dataclass(frozen=True, slots=True)
class Result(Generic[AnyText]):
    """The outcome of check() for one statement.

    code: Code.FORMATTED, Code.CUT or Code.REFUSED (the last two only with
        the classic layout).
    text: the formatted text, the cut formatted text, or the statement
        unchanged when it was refused; str or bytes, as the statement was.
    reports: what went wrong, one str per report (empty when formatted).
    """

    code: Code
    text: AnyText
    reports: tuple[str, ...]
    _positions: _core.Positions = field(repr=False, compare=False)

    def locate(
        self, position: int, unit: Literal["char", "byte"] = "char"
    ) -> tuple[int, int] | None:
        """Where a position of the statement lies in the formatted text.

        Database errors name a position in the statement; this gives the
        (line, column) of the same character in `text`, both 1-based.

        unit="char": position is the 1-based character (PostgreSQL's "at
            character N"), and the column is counted in characters.
        unit="byte": position is the 0-based byte offset (SQLite's
            sqlite3_error_offset), and the column is counted in bytes.
        Characters are those of UTF-8. A position in whitespace that
        formatting removed gives the first character after it; one in the
        part a cut removed gives the end of the cut text. None when the
        position lies outside the statement.
        """
        return self._positions.locate(position, unit)


@overload
def format(
    sql: str,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> str: ...


@overload
def format(
    sql: bytes,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> bytes: ...


def format(
    sql: str | bytes,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> str | bytes:
    """Formats SQL and returns the text, str or bytes as given.

    layout: "modern" (the default): the whole text, any number of
        statements split at ";", NUL characters kept; the text comes back
        without leading or trailing whitespace and without a final line
        end. "classic": one statement, which ends at its first NUL; the
        layout of the C entry ORVALT and the desktop program.
    width: the modern layout's line width (1 or more): a group such as a
        function call or an IN list stays on one line when it fits. The
        classic layout does not use it.
    capacity: the classic layout's limit, the most bytes the statement and
        the formatted text may have: a longer statement is refused, a longer
        formatted text is cut to it. None (the default) is DEFAULT_CAPACITY,
        16 MiB, as for the orvalt tool, so that nothing real is cut;
        MAX_CAPACITY (32767) is the C entry's largest, and 4095 gives what
        the desktop program gives. The modern layout has no capacity: giving
        one with it is a ValueError.
    dialect: "standard", "mysql", "tsql" or "sqlite" (see DIALECTS): which
        quotes and comments protect their text.
    line_end: "\\n" (the default, as the orvalt tool writes) or "\\r\\n" (as
        the library itself writes).

    The modern layout refuses nothing. With the classic one a refused
    statement comes back unchanged, as the orvalt tool writes it, and a cut
    one comes back cut; check() tells which happened and why. Raises
    TypeError for arguments of the wrong type and ValueError for an unknown
    layout, dialect or line end, a width under 1, a negative capacity or one
    given with the modern layout, or a classic statement that holds a NUL
    character.
    """
    return _core.format(sql, layout, width, capacity, dialect, line_end)


# A list of only str (or only bytes) gives a list of the same; these
# overlap the mixed one only as lists' invariance makes every pair do.
@overload
def format_many(  # type: ignore[misc]
    statements: Iterable[str],
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> list[str]: ...


@overload
def format_many(  # type: ignore[misc]
    statements: Iterable[bytes],
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> list[bytes]: ...


@overload
def format_many(
    statements: Iterable[str | bytes],
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> list[str | bytes]: ...


def format_many(
    statements: Iterable[str | bytes],
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> list[str] | list[bytes] | list[str | bytes]:
    """Formats many texts and returns what format() gives for each, in order.

    Each is str or bytes as given; the arguments are those of format(). The
    GIL is released once for the whole batch, so threads that each format a
    batch run in parallel.
    """
    return _core.format_many(statements, layout, width, capacity, dialect, line_end)


@overload
def check(
    sql: str,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> Result[str]: ...


@overload
def check(
    sql: bytes,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> Result[bytes]: ...


def check(
    sql: str | bytes,
    *,
    layout: Layout = "modern",
    width: int = 100,
    capacity: int | None = None,
    dialect: str = "standard",
    line_end: str = "\n",
) -> Result[Any]:
    """Formats SQL and returns a Result: code, text, reports.

    Takes the same arguments as format(). The Result also maps positions of
    the statement to the formatted text (Result.locate), which costs a
    little time and memory per call; use format() when only the text counts.
    """
    code, text, reports, positions = _core.check(sql, layout, width, capacity, dialect, line_end)
    return Result(Code(code), text, reports, positions)


@overload
def normalize(sql: str, *, dialect: str = "standard") -> str: ...


@overload
def normalize(sql: bytes, *, dialect: str = "standard") -> bytes: ...


def normalize(sql: str | bytes, *, dialect: str = "standard") -> str | bytes:
    """The shape of a statement, as `orvalt digest` groups an audit trail.

    Constants (numbers, strings in every form, dollar quotes) become $1,
    $2, ... in order, after the statement's own $N; a list of constants
    after `in` or `values`, of any length, becomes its first item and
    `, ...`; comments go, whitespace between tokens becomes one space.
    true, false and null stay words. str or bytes, as the statement was.

        >>> import orvalt
        >>> orvalt.normalize("select * from t where id in (1, 2, 3) -- why")
        'select * from t where id in ($1, ...)'
    """
    return _core.normalize(sql, dialect)


def fingerprint(sql: str | bytes, *, dialect: str = "standard") -> int:
    """The 64-bit fingerprint of a statement's shape (0 to 2**64 - 1).

    Two statements that differ only in constants, lengths of constant
    lists, whitespace, comments, the case of key words and unquoted names,
    or a final ";" have the same fingerprint; the same number in every run
    and version, and the one `orvalt digest` shows as f"{n:016x}".
    """
    return _core.fingerprint(sql, dialect)


def __getattr__(name: str) -> ModuleType:
    """orvalt.dask, imported on first use: it imports Dask, which is optional."""
    if name == "dask":
        import importlib

        return importlib.import_module(".dask", __name__)
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
