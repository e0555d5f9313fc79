// orvalt._core: the engine's C++ interface as a Python extension module.
// The public functions, their documentation and the result types live in
// orvalt/__init__.py; this module checks the arguments, runs the engine
// without the GIL and turns its bytes back into str or bytes.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvalt/digest.h"
#include "orvalt/format.h"
#include "orvalt/utf8.h"

namespace py = pybind11;

namespace {

// From this length on a statement is formatted without the GIL. Formatting
// a shorter one takes less time than handing the GIL to another thread and
// back: with eight threads formatting typical statements one call each,
// releasing it for every call made them three times slower than one thread.
constexpr std::size_t kReleaseFrom = 4096;

// How long format_many() formats without the GIL before it takes it back
// to let other threads run and to see a pending signal: Ctrl-C raises
// KeyboardInterrupt within this much time plus one statement.
constexpr std::chrono::milliseconds kSlice{5};

// Longer texts are echoed in messages only up to this many characters, as
// PostgreSQL clips long names: an argument of a gigabyte must not become a
// message of a gigabyte.
constexpr Py_ssize_t kEchoed = 63;

// The orvalt tool's capacity when none is given: 16 MiB, more than any
// statement takes, so nothing real is cut.
constexpr std::int64_t kDefaultCapacity = std::int64_t{16} << 20;

// The statement's bytes, borrowed from the argument: str and bytes are
// immutable, and the caller's reference keeps them (and the UTF-8 form that
// CPython caches inside a str) alive while the GIL is released.
struct Statement {
    std::string_view bytes;
    bool isText = false;  // str: UTF-8 inside, str out
};

std::string typeName(py::handle object) {
    return Py_TYPE(object.ptr())->tp_name;
}

// Code points in the first `length` bytes of valid UTF-8.
std::int64_t charactersIn(const char *p, std::size_t length) {
    return static_cast<std::int64_t>(orvalt::utf8::countCharacters(std::string_view(p, length)));
}

// `name` names the argument in messages. The classic layout reads a
// statement up to its first NUL; the modern one keeps NUL bytes as they are.
Statement statementOf(py::handle sql, orvalt::Layout layout, const std::string &name = "sql") {
    Statement s;
    if (PyUnicode_Check(sql.ptr())) {
        Py_ssize_t length = 0;
        const char *p = PyUnicode_AsUTF8AndSize(sql.ptr(), &length);
        if (p == nullptr) throw py::error_already_set();  // a lone surrogate
        s.bytes = {p, static_cast<std::size_t>(length)};
        s.isText = true;
    } else if (PyBytes_Check(sql.ptr())) {
        s.bytes = {PyBytes_AS_STRING(sql.ptr()),
                   static_cast<std::size_t>(PyBytes_GET_SIZE(sql.ptr()))};
    } else {
        throw py::type_error(name + " must be str or bytes, not " + typeName(sql));
    }
    // The classic layout reads a statement up to its first NUL, as the C
    // entry does; silently dropping the rest would lose text.
    if (layout != orvalt::Layout::kClassic) return s;
    if (const void *z = std::memchr(s.bytes.data(), '\0', s.bytes.size())) {
        const auto at = static_cast<std::size_t>(static_cast<const char *>(z) - s.bytes.data());
        const std::int64_t index =
            s.isText ? charactersIn(s.bytes.data(), at) : static_cast<std::int64_t>(at);
        throw py::value_error(name + " holds a NUL character at index " + std::to_string(index) +
                              "; a statement ends at its first NUL, so the text after it "
                              "would be lost");
    }
    return s;
}

// An integer argument: int or anything with __index__, but not bool.
std::optional<py::int_> integerOf(py::handle value) {
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr())) return std::nullopt;
    return py::reinterpret_steal<py::int_>(PyNumber_Index(value.ptr()));
}

std::int64_t capacityOf(py::handle capacity) {
    // None: the orvalt tool's default, so that both give the same text.
    if (capacity.is_none()) return kDefaultCapacity;
    std::optional<py::int_> n = integerOf(capacity);
    if (!n) throw py::type_error("capacity must be an int or None, not " + typeName(capacity));
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(n->ptr(), &overflow);
    // More than any Python string can hold: no statement reaches it.
    if (overflow > 0) return PY_SSIZE_T_MAX;
    if (overflow < 0 || value < 0)
        throw py::value_error("capacity must be 0 or more, not " + py::str(*n).cast<std::string>());
    return std::min<std::int64_t>(value, PY_SSIZE_T_MAX);
}

std::string_view textOf(py::handle value, const char *name) {
    if (!PyUnicode_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a str, not " + typeName(value));
    Py_ssize_t length = 0;
    const char *p = PyUnicode_AsUTF8AndSize(value.ptr(), &length);
    if (p == nullptr) throw py::error_already_set();
    return {p, static_cast<std::size_t>(length)};
}

// The widest line a caller may ask for: any wider is as good as no limit.
constexpr long long kMaxWidth = std::numeric_limits<int>::max();

int widthOf(py::handle width) {
    std::optional<py::int_> n = integerOf(width);
    if (!n) throw py::type_error("width must be an int, not " + typeName(width));
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(n->ptr(), &overflow);
    if (overflow < 0 || (overflow == 0 && value < 1))
        throw py::value_error("width must be 1 or more, not " + py::str(*n).cast<std::string>());
    return static_cast<int>(overflow > 0 ? kMaxWidth : std::min(value, kMaxWidth));
}

// repr() of an argument for a message, of its first kEchoed characters when
// it is longer.
std::string echoed(py::handle value) {
    if (PyUnicode_Check(value.ptr()) && PyUnicode_GetLength(value.ptr()) > kEchoed) {
        py::object head =
            py::reinterpret_steal<py::object>(PyUnicode_Substring(value.ptr(), 0, kEchoed));
        if (!head) throw py::error_already_set();
        return py::repr(head).cast<std::string>() + "... (" +
               std::to_string(PyUnicode_GetLength(value.ptr())) + " characters)";
    }
    return py::repr(value).cast<std::string>();
}

orvalt::Layout layoutOf(py::handle layout) {
    std::optional<orvalt::Layout> l = orvalt::layoutNamed(textOf(layout, "layout"));
    if (!l)
        throw py::value_error("unknown layout " + echoed(layout) +
                              "; the layouts are modern, classic");
    return *l;
}

orvalt::Dialect dialectOf(py::handle dialect) {
    std::optional<orvalt::Dialect> d = orvalt::dialectNamed(textOf(dialect, "dialect"));
    if (!d)
        throw py::value_error("unknown dialect " + echoed(dialect) + "; the dialects are " +
                              std::string(orvalt::kDialectNames));
    return *d;
}

// The engine's options for one call. LF line ends are written by the engine
// itself and counted as CR LF against the capacity, so a cut text ends where
// the orvalt tool's does, and a CR LF inside a literal stays as it is.
struct Settings {
    orvalt::Options engine;
};

Settings settingsOf(py::handle layout, py::handle width, py::handle capacity, py::handle dialect,
                    py::handle lineEnd) {
    Settings settings;
    orvalt::Options &options = settings.engine;
    options.layout = layoutOf(layout);
    options.width = widthOf(width);
    const std::int64_t limit = capacityOf(capacity);
    if (options.layout == orvalt::Layout::kClassic) {
        options.capacity = limit;
    } else if (!capacity.is_none()) {
        // The modern layout cuts nothing: a capacity would promise a limit
        // that the text does not keep.
        throw py::value_error(
            "capacity is the classic layout's; the modern layout has none: pass "
            "layout='classic' with it");
    }
    options.dialect = dialectOf(dialect);
    const std::string_view end = textOf(lineEnd, "line_end");
    if (end != "\n" && end != "\r\n")
        throw py::value_error("line_end must be '\\n' or '\\r\\n', not " + echoed(lineEnd));
    if (end == "\n") {
        options.lineEnd = orvalt::LineEnd::kLf;
        options.cutLikeCrLf = true;
    }
    return settings;
}

// A cut can end the text inside a character of several UTF-8 bytes; the
// bytes of that character are dropped so that the text stays valid UTF-8.
void dropPartialCharacter(std::string &text) {
    text.resize(orvalt::utf8::completeLength(text));
}

struct Formatted {
    orvalt::Result result;  // as the engine gave it: locate() reads its text
    std::string text;       // the text handed back (unless refused)
};

// Runs the engine and brings its text into the form the caller asked for.
// Touches no Python object: runs without the GIL.
Formatted run(const Statement &s, const Settings &settings) {
    Formatted f{orvalt::format(s.bytes, settings.engine), {}};
    if (f.result.code == orvalt::Code::kRefused) return f;  // the argument itself goes back
    f.text = settings.engine.keepPositions ? f.result.text : std::move(f.result.text);
    if (s.isText && f.result.code == orvalt::Code::kTruncated) dropPartialCharacter(f.text);
    return f;
}

// run(), without the GIL for a long statement.
Formatted unlocked(const Statement &s, const Settings &settings) {
    if (s.bytes.size() < kReleaseFrom) return run(s, settings);
    py::gil_scoped_release released;
    return run(s, settings);
}

py::object textObject(const std::string &text, bool isText) {
    PyObject *o =
        isText ? PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict")
               : PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    if (o == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
}

// The formatted text, or the argument itself when the engine refused it:
// always a plain str or bytes, as for a formatted one, so a subclass of
// str (with methods of its own) never comes back only when refused.
py::object resultText(py::handle sql, const Statement &s, const Formatted &f) {
    if (f.result.code != orvalt::Code::kRefused) return textObject(f.text, s.isText);
    if (PyUnicode_CheckExact(sql.ptr()) || PyBytes_CheckExact(sql.ptr()))
        return py::reinterpret_borrow<py::object>(sql);
    return textObject(std::string(s.bytes), s.isText);
}

// A report as one line: its sentences, each ended by CR LF in the library,
// separated by a space.
py::str reportOf(std::string_view report) {
    std::string line;
    while (!report.empty()) {
        const std::size_t end = report.find("\r\n");
        if (!line.empty()) line += ' ';
        line += report.substr(0, end);
        report.remove_prefix(end == std::string_view::npos ? report.size() : end + 2);
    }
    return py::str(line);
}

py::tuple reportsOf(const orvalt::Result &r) {
    py::tuple reports(r.reports.size());
    for (std::size_t i = 0; i < r.reports.size(); ++i) reports[i] = reportOf(r.reports[i]);
    return reports;
}

// What check() keeps of one call so that its Result can answer locate().
class Positions {
  public:
    explicit Positions(orvalt::Result result) : result_(std::move(result)) {}

    py::object locate(py::handle position, py::handle unit) const {
        std::optional<py::int_> n = integerOf(position);
        if (!n) throw py::type_error("position must be an int, not " + typeName(position));
        const std::string_view u = textOf(unit, "unit");
        if (u != "char" && u != "byte")
            throw py::value_error("unit must be 'char' or 'byte', not " + echoed(unit));
        int overflow = 0;
        const long long at = PyLong_AsLongLongAndOverflow(n->ptr(), &overflow);
        if (overflow != 0) return py::none();  // outside any statement
        std::optional<orvalt::Location> where =
            result_.locate(at, u == "char" ? orvalt::Unit::kChar : orvalt::Unit::kByte);
        if (!where) return py::none();
        return py::make_tuple(where->line, where->column);
    }

  private:
    orvalt::Result result_;
};

py::object format(py::handle sql, py::handle layout, py::handle width, py::handle capacity,
                  py::handle dialect, py::handle lineEnd) {
    const Settings settings = settingsOf(layout, width, capacity, dialect, lineEnd);
    const Statement s = statementOf(sql, settings.engine.layout);
    return resultText(sql, s, unlocked(s, settings));
}

py::list formatMany(py::handle statements, py::handle layout, py::handle width, py::handle capacity,
                    py::handle dialect, py::handle lineEnd) {
    const Settings settings = settingsOf(layout, width, capacity, dialect, lineEnd);
    if (PyUnicode_Check(statements.ptr()) || PyBytes_Check(statements.ptr()))
        throw py::type_error("statements must be an iterable of str or bytes, not a " +
                             typeName(statements) + " itself: format() takes one statement");
    // Own references: the caller's sequence may change while the GIL is
    // released, its items must not go away.
    std::vector<py::object> items;
    std::vector<Statement> views;
    for (py::handle item : py::iter(statements)) {
        views.push_back(statementOf(item, settings.engine.layout,
                                    "statements[" + std::to_string(items.size()) + "]"));
        items.push_back(py::reinterpret_borrow<py::object>(item));
    }
    std::vector<Formatted> formatted(views.size());
    // Released for a few milliseconds' worth of statements at a time: threads
    // that each format a batch scale with the cores, where one release per
    // short statement would spend more time handing the GIL over than
    // formatting; and in between, a signal such as Ctrl-C is seen, its
    // exception raised and everything formatted so far freed.
    for (std::size_t i = 0; i < views.size();) {
        {
            py::gil_scoped_release released;
            const auto until = std::chrono::steady_clock::now() + kSlice;
            do {
                formatted[i] = run(views[i], settings);
                ++i;
            } while (i < views.size() && std::chrono::steady_clock::now() < until);
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    py::list texts(views.size());
    for (std::size_t i = 0; i < views.size(); ++i)
        texts[i] = resultText(items[i], views[i], formatted[i]);
    return texts;
}

py::tuple check(py::handle sql, py::handle layout, py::handle width, py::handle capacity,
                py::handle dialect, py::handle lineEnd) {
    Settings settings = settingsOf(layout, width, capacity, dialect, lineEnd);
    settings.engine.keepPositions = true;
    const Statement s = statementOf(sql, settings.engine.layout);
    Formatted f = unlocked(s, settings);
    py::object text = resultText(sql, s, f);
    py::tuple reports = reportsOf(f.result);
    const int code = static_cast<int>(f.result.code);
    return py::make_tuple(code, std::move(text), std::move(reports),
                          Positions(std::move(f.result)));
}

// The shape of a statement, str or bytes as given; without the GIL for a
// long one, as format() does.
py::object normalize(py::handle sql, py::handle dialect) {
    orvalt::Options options;
    options.dialect = dialectOf(dialect);
    const Statement s = statementOf(sql, orvalt::Layout::kModern);
    std::string shape;
    if (s.bytes.size() >= kReleaseFrom) {
        py::gil_scoped_release released;
        shape = orvalt::normalize(s.bytes, options);
    } else {
        shape = orvalt::normalize(s.bytes, options);
    }
    if (s.isText) return py::str(shape);
    return py::bytes(shape);
}

py::int_ fingerprint(py::handle sql, py::handle dialect) {
    orvalt::Options options;
    options.dialect = dialectOf(dialect);
    const Statement s = statementOf(sql, orvalt::Layout::kModern);
    std::uint64_t f = 0;
    if (s.bytes.size() >= kReleaseFrom) {
        py::gil_scoped_release released;
        f = orvalt::fingerprint(s.bytes, options);
    } else {
        f = orvalt::fingerprint(s.bytes, options);
    }
    return py::int_(f);
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The Orvalt engine; use the functions of the orvalt package.";
    py::class_<Positions>(m, "Positions",
                          "Where the statement's positions lie in the formatted text.")
        .def("locate", &Positions::locate, py::arg("position"), py::arg("unit"),
             "(line, column) of a position of the statement, or None.");
    m.def("format", &format, py::arg("sql"), py::arg("layout"), py::arg("width"),
          py::arg("capacity"), py::arg("dialect"), py::arg("line_end"),
          "The formatted text, str or bytes as given.");
    m.def("format_many", &formatMany, py::arg("statements"), py::arg("layout"), py::arg("width"),
          py::arg("capacity"), py::arg("dialect"), py::arg("line_end"),
          "The formatted texts of many texts, in a list.");
    m.def("check", &check, py::arg("sql"), py::arg("layout"), py::arg("width"), py::arg("capacity"),
          py::arg("dialect"), py::arg("line_end"), "(code, text, reports, positions) of one text.");
    m.def("normalize", &normalize, py::arg("sql"), py::arg("dialect"),
          "The statement's shape, str or bytes as given.");
    m.def("fingerprint", &fingerprint, py::arg("sql"), py::arg("dialect"),
          "The 64-bit fingerprint of the statement's shape.");
    m.attr("VERSION") = ORVALT_VERSION;
    m.attr("MAX_CAPACITY") = orvalt::kMaxCapacity;
    m.attr("DEFAULT_CAPACITY") = kDefaultCapacity;
    m.attr("DEFAULT_WIDTH") = orvalt::kDefaultWidth;
    m.attr("LAYOUTS") = py::make_tuple(orvalt::layoutName(orvalt::Layout::kModern),
                                       orvalt::layoutName(orvalt::Layout::kClassic));
    py::list dialects;
    for (std::string_view names = orvalt::kDialectNames; !names.empty();) {
        const std::size_t comma = names.find(", ");
        dialects.append(py::str(std::string(names.substr(0, comma))));
        names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 2);
    }
    m.attr("DIALECTS") = py::tuple(dialects);
}
