"""orvalt.format and orvalt.check: texts, result codes, types and arguments."""

import re

import pytest

import orvalt
from orvalt import Code

TOO_LONG = ("The SQL string is longer than the buffer length passed. "
            "Pass the proper length of the buffer.")
UNKNOWN_TOKEN = ("The string starts with unknown token. "
                 "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.")
CUT = ("During formatting the SQL string was inflated beyond the allocated buffer. "
       "The string was truncated. Allocate the longer buffer for SQL statement.")


def without_space(text):
    return b"".join(text.split()) if isinstance(text, bytes) else "".join(text.split())


def test_demo_statements_give_their_formatted_texts(demo):
    for sql, expected in demo:
        # The library's own line ends, in the front end's call shape.
        assert orvalt.format(sql, layout="classic", capacity=4095, line_end="\r\n") == expected, sql
        # The tool's: LF, from str to str.
        text = sql.decode("ascii")
        assert (orvalt.format(text, layout="classic") ==
                expected.decode("ascii").replace("\r\n", "\n")), sql
        r = orvalt.check(sql, layout="classic", capacity=4095, line_end="\r\n")
        assert (r.code, r.text, r.reports) == (Code.FORMATTED, expected, ())


@pytest.mark.parametrize(
    "sql, capacity, code, text, reports",
    [
        ("select a,b from t", None, Code.FORMATTED, "select a,\n       b \nfrom t", ()),
        # Cut where the formatted text reaches the capacity.
        ("select a,b from t", 20, Code.CUT, "select a,\n       b ", (CUT,)),
        # Refused: the statement comes back exactly as given, spaces and all.
        ("  selec a,b  from t ", None, Code.REFUSED, "  selec a,b  from t ", (UNKNOWN_TOKEN,)),
        ("select a,b from t", 16, Code.REFUSED, "select a,b from t", (TOO_LONG,)),
        ("", None, Code.REFUSED, "", (UNKNOWN_TOKEN,)),
    ],
)
def test_result_codes_texts_and_reports(sql, capacity, code, text, reports):
    for given, wanted in ((sql, text), (sql.encode(), text.encode())):
        r = orvalt.check(given, layout="classic", capacity=capacity)
        assert (r.code, r.text, r.reports) == (code, wanted, reports)
        assert type(r.text) is type(given)
        assert orvalt.format(given, layout="classic", capacity=capacity) == wanted
    assert isinstance(r.code, Code) and r.code == code.value  # an IntEnum: compares as the C code


def test_capacity_counts_the_bytes_of_utf8():
    sql = "select 'é' from t"  # 18 bytes, 17 characters
    assert orvalt.check(sql, layout="classic", capacity=17).code == Code.REFUSED
    assert orvalt.check(sql, layout="classic", capacity=18).code in (Code.FORMATTED, Code.CUT)
    assert orvalt.check(sql, layout="classic").code == Code.FORMATTED


@pytest.mark.parametrize(
    "dialect, protected",
    [("standard", None), ("mysql", "`a,b`"), ("tsql", "[a,b]")],
)
def test_the_dialect_decides_which_names_are_protected(dialect, protected):
    for sql in ("select `a,b`, c from t", "select [a,b], c from t"):
        name = sql[7:12]
        text = orvalt.format(sql, layout="classic", dialect=dialect)
        assert (name in text) == (name == protected), text
        assert orvalt.format(sql.encode(), layout="classic", dialect=dialect) == text.encode()
    assert dialect in orvalt.DIALECTS


def test_non_ascii_str_and_encoded_bytes_agree():
    sql = ("select name, 'Zürich' as city, \"größe\", '東京' as 都市, '🙂' from kunden k "
           "where k.straße = 'Łódź' and k.id in (select id from aufträge)")
    for layout in orvalt.LAYOUTS:
        text = orvalt.format(sql, layout=layout)
        assert without_space(text) == without_space(sql)
        assert "'東京' as 都市" in text and "\nfrom kunden k" in text
        assert orvalt.format(sql.encode("utf-8"), layout=layout) == text.encode("utf-8")
        latin = "select 'café', 'naïve' from t where a = 'señor'"
        assert (orvalt.format(latin.encode("cp1252"), layout=layout).decode("cp1252") ==
                orvalt.format(latin, layout=layout))


def test_a_cut_never_splits_a_character():
    sql = "select '日本語のテキスト', 'ümlaut', x from t where a = '€€€' and b = 'ß'"
    full = orvalt.format(sql, layout="classic", line_end="\r\n")
    seen = set()
    for capacity in range(len(sql.encode()), len(full.encode()) + 2):
        r = orvalt.check(sql, layout="classic", capacity=capacity, line_end="\r\n")
        assert r.code in (Code.CUT, Code.FORMATTED)
        assert full.startswith(r.text), capacity  # only ever whole characters
        cut = orvalt.format(sql.encode(), layout="classic", capacity=capacity, line_end="\r\n")
        assert 0 <= len(cut) - len(r.text.encode()) <= 3
        seen.add(len(cut) - len(r.text.encode()))
    assert seen - {0}, "no capacity cut inside a character"


def test_a_statement_of_one_megabyte():
    columns = ",".join(f"t.column{i}" for i in range(40_000))
    conditions = " and ".join(f"t.key{i} = 'value {i}'" for i in range(25_000))
    sql = f"select {columns} from audit_trail t where {conditions} order by t.column1"
    assert len(sql) > 1_000_000
    for given in (sql, sql.encode()):
        r = orvalt.check(given, layout="classic", capacity=2_000_000)
        assert r.code == Code.FORMATTED and r.reports == ()
        assert without_space(r.text) == without_space(given)
        assert r.text.count(b"\n" if isinstance(given, bytes) else "\n") > 1000
        # The default takes it as the tool does; longer than the C entry can
        # take: refused, unchanged.
        assert orvalt.check(given, layout="classic").text == r.text
        r = orvalt.check(given, layout="classic", capacity=orvalt.MAX_CAPACITY)
        assert (r.code, r.text, r.reports) == (Code.REFUSED, given, (TOO_LONG,))


@pytest.mark.parametrize("layout", ["classic", "modern"])
def test_line_end_crlf_is_the_librarys(layout):
    lf = orvalt.format("select a,b from t where x=1 and y=2", layout=layout)
    crlf = orvalt.format("select a,b from t where x=1 and y=2", layout=layout, line_end="\r\n")
    assert "\r" not in lf and crlf.count("\r\n") == lf.count("\n") > 0
    assert crlf.replace("\r\n", "\n") == lf


@pytest.mark.parametrize(
    "args, kwargs, error, message",
    [
        ((None,), {}, TypeError, "sql must be str or bytes, not NoneType"),
        ((bytearray(b"select a"),), {}, TypeError, "sql must be str or bytes, not bytearray"),
        ((["select a"],), {}, TypeError, "sql must be str or bytes, not list"),
        (("select a", 10), {}, TypeError, "positional argument"),
        (("select a",), {"capacity": "10"}, TypeError, "capacity must be an int or None, not str"),
        (("select a",), {"capacity": 10.0}, TypeError, "capacity must be an int or None, not float"),
        (("select a",), {"capacity": True}, TypeError, "capacity must be an int or None, not bool"),
        (("select a",), {"capacity": -1}, ValueError, "capacity must be 0 or more, not -1"),
        (("select a",), {"capacity": -2**70}, ValueError, "capacity must be 0 or more"),
        (("select a",), {"dialect": "oracle"}, ValueError,
         "unknown dialect 'oracle'; the dialects are standard, mysql, tsql"),
        (("select a",), {"dialect": None}, TypeError, "dialect must be a str, not NoneType"),
        (("select a",), {"line_end": "\r"}, ValueError, r"line_end must be '\n' or '\r\n', not '\r'"),
        (("select a",), {"line_end": b"\n"}, TypeError, "line_end must be a str, not bytes"),
        (("select a",), {"tabs": 4}, TypeError, "unexpected keyword argument 'tabs'"),
        # The classic layout ends a statement at a NUL; the modern one keeps it.
        (("select a\0 from t",), {"layout": "classic"}, ValueError,
         "sql holds a NUL character at index 8"),
        (("sélect\0",), {"layout": "classic"}, ValueError,
         "NUL character at index 6"),  # counted in characters
        ((b"s\xc3\xa9lect\0",), {"layout": "classic"}, ValueError,
         "NUL character at index 7"),  # in bytes
        (("select a",), {"layout": "fancy"}, ValueError,
         "unknown layout 'fancy'; the layouts are modern, classic"),
        (("select a",), {"layout": None}, TypeError, "layout must be a str, not NoneType"),
        (("select a",), {"width": 0}, ValueError, "width must be 1 or more, not 0"),
        (("select a",), {"width": -2**70}, ValueError, "width must be 1 or more"),
        (("select a",), {"width": "80"}, TypeError, "width must be an int, not str"),
        (("select a",), {"width": True}, TypeError, "width must be an int, not bool"),
        (("select a",), {"width": None}, TypeError, "width must be an int, not NoneType"),
        # A capacity would promise a limit that the modern layout does not keep.
        (("select a",), {"capacity": 4095}, ValueError,
         "capacity is the classic layout's; the modern layout has none: pass layout='classic'"),
        (("select '\ud800'",), {}, UnicodeEncodeError, "surrogates not allowed"),
    ],
)
def test_bad_arguments_raise_clear_errors(args, kwargs, error, message):
    for call in (orvalt.format, orvalt.check):
        with pytest.raises(error, match=re.escape(message)):
            call(*args, **kwargs)


@pytest.mark.parametrize("argument", ["layout", "dialect", "line_end"])
def test_a_huge_bad_argument_is_clipped_in_its_message(argument):
    huge = "x" * (64 << 20)
    for call in (orvalt.format, orvalt.check):
        with pytest.raises(ValueError) as raised:
            call("select a", **{argument: huge})
        message = str(raised.value)
        assert len(message) < 300, message[:300]
        assert f"'{'x' * 63}'... (67108864 characters)" in message


def test_a_subclass_comes_back_as_plain_str_or_bytes():
    class Sql(str):
        pass

    class Raw(bytes):
        pass

    for sql in (Sql("selec x"), Sql("select a,b from t"), Raw(b"selec x"), Raw(b"select a from t")):
        plain = str if isinstance(sql, str) else bytes
        for got in (orvalt.format(sql, layout="classic"), orvalt.check(sql, layout="classic").text,
                    orvalt.format_many([sql], layout="classic")[0], orvalt.format(sql)):
            assert type(got) is plain, (sql, got)
            assert got == orvalt.format(plain(sql), layout="classic") or got == orvalt.format(
                plain(sql))


def test_capacity_takes_any_integer():
    class Index:
        def __index__(self):
            return 4095

    for capacity, code in ((Index(), Code.FORMATTED), (2**100, Code.FORMATTED), (0, Code.REFUSED)):
        assert orvalt.check("select a,b from t", layout="classic", capacity=capacity).code == code


def test_result_is_a_value():
    r = orvalt.check("select a from t", layout="classic")
    assert r == orvalt.check("select a from t", layout="classic")
    assert repr(r) == ("Result(code=<Code.FORMATTED: 0>, text='select a \\nfrom t', "
                       "reports=())")
    with pytest.raises(AttributeError):
        r.code = Code.CUT


def test_format_many_gives_what_format_gives():
    statements = ["select a,b from t", b"update t set a=1 where b=2", "selec x", "select 'ü', b from t"]
    for options in ({}, {"layout": "classic"}, {"dialect": "mysql"}, {"width": 20},
                    {"layout": "classic", "capacity": 20, "line_end": "\r\n"}):
        assert orvalt.format_many(statements, **options) == [
            orvalt.format(s, **options) for s in statements]
    assert orvalt.format_many(iter(statements)) == orvalt.format_many(tuple(statements))
    assert orvalt.format_many([]) == []


@pytest.mark.parametrize(
    "statements, error, message",
    [
        ("select a from t", TypeError, "statements must be an iterable of str or bytes, not a str"),
        (b"select a from t", TypeError, "not a bytes itself"),
        (42, TypeError, "'int' object is not iterable"),
        (["select a", None], TypeError, "statements[1] must be str or bytes, not NoneType"),
        (["select a", "b\0"], ValueError, "statements[1] holds a NUL character at index 1"),
    ],
)
def test_format_many_names_the_bad_statement(statements, error, message):
    with pytest.raises(error, match=re.escape(message)):
        orvalt.format_many(statements, layout="classic")


def test_the_documented_examples_hold():
    import doctest

    result = doctest.testmod(orvalt, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted > 0 and result.failed == 0


def test_a_literal_keeps_its_own_line_break():
    # Only the line ends that formatting writes follow line_end.
    sql = "select a from t where s = 'x\r\ny' and c = 1"
    assert (orvalt.format(sql, layout="classic") ==
            "select a \nfrom t \nwhere s = 'x\r\ny' \n      and c = 1")
    assert orvalt.format(sql, layout="classic", line_end="\r\n") == (
        "select a \r\nfrom t \r\nwhere s = 'x\r\ny' \r\n      and c = 1")
