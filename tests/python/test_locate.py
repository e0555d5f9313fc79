"""Result.locate: positions of the statement in the formatted text."""

import pytest

import orvalt

SQL = ("select k.name, 'Zürich' as city, sum(o.total) from kunden k, orders o "
       "where k.id = o.customer and o.placed > '2026-01-01' and k.id in "
       "(select id from vip where since < '2020-01-01') group by k.name")

positions_kept = orvalt.check("select a from t").locate(1) is not None
needs_positions = pytest.mark.skipif(
    not positions_kept, reason="this build's engine keeps no position map (locate gives None)")


@needs_positions
@pytest.mark.parametrize("layout", ["modern", "classic"])
@pytest.mark.parametrize("line_end", ["\n", "\r\n"])
def test_every_character_is_found_where_it_landed(line_end, layout):
    r = orvalt.check(SQL, layout=layout, line_end=line_end)
    lines = r.text.split(line_end)
    for position, character in enumerate(SQL, start=1):
        if character.isspace():
            continue
        line, column = r.locate(position)
        assert lines[line - 1][column - 1] == character, (position, character)

    sql = SQL.encode()
    r = orvalt.check(sql, layout=layout, line_end=line_end)
    lines = r.text.split(line_end.encode())
    for offset in range(len(sql)):
        if sql[offset : offset + 1].isspace():
            continue
        line, column = r.locate(offset, unit="byte")
        assert lines[line - 1][column - 1] == sql[offset], offset


@needs_positions
@pytest.mark.parametrize("layout", ["modern", "classic"])
def test_removed_whitespace_names_the_next_character(layout):
    # The engine removes the LF of a CR LF pair in the statement.
    r = orvalt.check("select a,\r\nb from t", layout=layout)
    lines = r.text.split("\n")
    line, column = r.locate(len("select a,\r\n"))
    assert lines[line - 1][column - 1] == "b"


@needs_positions
@pytest.mark.parametrize("layout", ["modern", "classic"])
def test_positions_outside_the_statement_give_none(layout):
    r = orvalt.check("select a from t", layout=layout)
    for position in (0, -1, len("select a from t") + 5, 2**80):
        assert r.locate(position) is None, position
    assert r.locate(-1, unit="byte") is None


@needs_positions
def test_a_position_in_the_cut_part_names_the_end_of_the_cut_text():
    sql = "select a,b,c,d from t where x = 1"
    r = orvalt.check(sql, layout="classic", capacity=len(sql) + 4)
    assert r.code == orvalt.Code.CUT
    lines = r.text.split("\n")
    assert r.locate(len(sql)) == (len(lines), len(lines[-1]) + 1)


@pytest.mark.parametrize(
    "args, error, message",
    [
        (("1",), TypeError, "position must be an int, not str"),
        ((1.0,), TypeError, "position must be an int, not float"),
        ((1, "line"), ValueError, "unit must be 'char' or 'byte', not 'line'"),
        ((1, None), TypeError, "unit must be a str, not NoneType"),
    ],
)
def test_bad_arguments_raise(args, error, message):
    with pytest.raises(error, match=message):
        orvalt.check("select a from t").locate(*args)
