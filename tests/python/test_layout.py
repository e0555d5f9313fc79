"""The modern layout through the package: the examples, the promises it keeps
on generated statements, and what sets it apart from the classic one."""

import re

import pytest

import orvalt
from orvalt import Code
from conftest import ROOT, generated

LAYOUT = ROOT / "tests" / "data" / "layout"
EXAMPLES = sorted(p.name[:2] for p in LAYOUT.glob("*.in.sql"))


def without_space(text):
    return b"".join(text.split()) if isinstance(text, bytes) else "".join(text.split())


def test_modern_is_the_default_and_the_names_are_known():
    assert orvalt.LAYOUTS == ("modern", "classic") and orvalt.DEFAULT_WIDTH == 100
    sql = "select a,b from t where x=1 and y in (1,2,3); drop table u"
    assert orvalt.format(sql) == orvalt.format(sql, layout="modern", width=100)
    assert orvalt.format(sql) != orvalt.format(sql, layout="classic")


@pytest.mark.parametrize("number", EXAMPLES)
def test_each_example_gives_its_layout(number):
    sql = (LAYOUT / f"{number}.in.sql").read_bytes()
    # The files end with one LF; the text has no final line end.
    expected = (LAYOUT / f"{number}.out.sql").read_bytes()[:-1]
    assert orvalt.format(sql) == expected
    assert orvalt.format(sql.decode()) == expected.decode()
    r = orvalt.check(sql, line_end="\r\n")
    assert (r.code, r.text, r.reports) == (Code.FORMATTED, expected.replace(b"\n", b"\r\n"), ())


@pytest.mark.parametrize("width", [100, 40, 1])
def test_generated_statements_keep_the_promises(width):
    statements = generated(300, seed=24)
    # Several statements in one text, with blank lines and comments between.
    statements += [";\n\n-- next\n".join(statements[i:i + 5]) for i in range(0, 100, 5)]
    texts = orvalt.format_many(statements, width=width)
    for sql, text in zip(statements, texts):
        assert without_space(text) == without_space(sql), sql  # only whitespace changes
        assert text == text.strip(), sql  # nothing around the text
        if not re.search(r"['\"`$#]|--|/\*", sql):  # no protected region to keep a blank
            assert not re.search(r"[ \t]\n", text), sql  # no line ends with a blank
        assert orvalt.format(text, width=width) == text, sql  # a second pass changes nothing
        r = orvalt.check(sql, width=width)
        assert (r.code, r.reports) == (Code.FORMATTED, ()), sql  # nothing refused


def test_nothing_is_refused_or_cut():
    long = "select " + ", ".join(f"column{i}" for i in range(200_000)) + " from t"
    assert len(long) > orvalt.MAX_CAPACITY * 50
    for sql in ("drop table t", "hello world", "", "selec a, b from t", long):
        r = orvalt.check(sql)
        assert (r.code, r.reports) == (Code.FORMATTED, ()), sql[:40]
        assert without_space(r.text) == without_space(sql)


def test_nul_characters_are_kept():
    sql = "select 'a\0b', c from t;\0 select 2"
    for given in (sql, sql.encode()):
        text = orvalt.format(given)
        assert without_space(text) == without_space(given)
        assert orvalt.format_many([given]) == [text]
        assert orvalt.check(given).code == Code.FORMATTED


def test_line_ends_follow_line_end_but_a_literals_own_stay():
    sql = "select a, 'x\r\ny' from t where b = 1 and c = 2"
    lf, crlf = orvalt.format(sql), orvalt.format(sql, line_end="\r\n")
    assert lf.count("\r\n") == 1 and "'x\r\ny'" in lf
    assert crlf.replace("\r\n", "\n") == lf.replace("\r\n", "\n")
    assert "\n" not in crlf.replace("\r\n", "")


def test_width_decides_whether_a_group_stays_on_one_line():
    sql = "select coalesce(alpha, beta, gamma, delta, epsilon) from t"
    wide, narrow = orvalt.format(sql), orvalt.format(sql, width=20)
    assert without_space(wide) == without_space(narrow) == without_space(sql)
    assert wide.count("\n") < narrow.count("\n")
    assert orvalt.format(sql, width=2**100) == wide  # any wider is as wide


def test_dask_format_lines_keeps_a_nul_in_the_modern_layout():
    db = pytest.importorskip("dask.bag")
    import orvalt.dask

    lines = db.from_sequence(["select 'a\0b', c from t\n", "select 2\n"], npartitions=1)
    got = orvalt.dask.format_lines(lines).compute(scheduler="sync")
    assert got == [orvalt.format("select 'a\0b', c from t"), orvalt.format("select 2")]
    classic = orvalt.dask.format_lines(lines, layout="classic").compute(scheduler="sync")
    # The classic layout formats up to the NUL and keeps the rest, as the tool does.
    assert classic == [orvalt.format("select 'a", layout="classic") + "\0b', c from t",
                       orvalt.format("select 2", layout="classic")]
