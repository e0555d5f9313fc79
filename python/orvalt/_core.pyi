# The extension module behind orvalt; its functions take every argument
# positionally and check each one. Use orvalt.format and orvalt.check.
from collections.abc import Iterable
from typing import Literal, overload

VERSION: str
MAX_CAPACITY: int
DEFAULT_CAPACITY: int
DEFAULT_WIDTH: int
LAYOUTS: tuple[str, ...]
DIALECTS: tuple[str, ...]

class Positions:
    def locate(self, position: int, unit: Literal["char", "byte"]) -> tuple[int, int] | None: ...

@overload
def format(
    sql: str, layout: str, width: int, capacity: int | None, dialect: str, line_end: str
) -> str: ...
@overload
def format(
    sql: bytes, layout: str, width: int, capacity: int | None, dialect: str, line_end: str
) -> bytes: ...
def format_many(
    statements: Iterable[str | bytes],
    layout: str,
    width: int,
    capacity: int | None,
    dialect: str,
    line_end: str,
) -> list[str | bytes]: ...
@overload
def check(
    sql: str, layout: str, width: int, capacity: int | None, dialect: str, line_end: str
) -> tuple[int, str, tuple[str, ...], Positions]: ...
@overload
def check(
    sql: bytes, layout: str, width: int, capacity: int | None, dialect: str, line_end: str
) -> tuple[int, bytes, tuple[str, ...], Positions]: ...
@overload
def normalize(sql: str, dialect: str) -> str: ...
@overload
def normalize(sql: bytes, dialect: str) -> bytes: ...
def fingerprint(sql: str | bytes, dialect: str) -> int: ...
