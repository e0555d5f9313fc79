// The SQLite loadable extension orvalt: the deterministic scalar function
// orvalt_format, in four shapes:
//   orvalt_format(sql)                  the modern layout at width 100
//   orvalt_format(sql, layout)          'modern' or 'classic' (capacity 32767)
//   orvalt_format(sql, layout, n)       n is the modern layout's width or the
//                                       classic layout's capacity
//   orvalt_format(sql, capacity)        the classic layout, as before layouts
// An integer second argument is a capacity, so that stored expressions of
// the first releases keep their meaning. Every shape reads SQLite's own
// forms: the sqlite dialect, where "--" ends at LF only and /* */ does not
// nest. Beside it, the shapes of statements as orvalt digest groups them,
// in the sqlite dialect unless the call names another:
//   orvalt_normalize(sql [, dialect])   constants as $1, $2, ..., lists of
//                                       constants as one item, no comments
//   orvalt_fingerprint(sql [, dialect]) the shape's 64-bit fingerprint, as an
//                                       integer (printf('%016x', ...) gives
//                                       the tool's digits)
// orvalt_format keeps every byte, as SQLite's own functions do: a BLOB comes back a BLOB,
// a TEXT a TEXT, and in the classic layout (which ends a statement at a NUL)
// a value holding a NUL unchanged.
#include <sqlite3ext.h>

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

#include "answer.h"
#include "orvalt/digest.h"
#include "orvalt/format.h"
#include "orvalt/utf8.h"

// SQLite hands an extension its interface through this one pointer, which
// its macros name; there is no other way to reach it.
SQLITE_EXTENSION_INIT1

namespace {

// The engine cuts at a byte count, which may fall inside a character; the
// incomplete sequence at the end goes.
std::string_view wholeCharacters(std::string_view s) {
    return s.substr(0, orvalt::utf8::completeLength(s));
}

constexpr const char *kCapacityError = "orvalt_format: the capacity is from 1 to 32767";
constexpr const char *kLayoutError = "orvalt_format: the layout is 'modern' or 'classic'";
constexpr const char *kWidthError = "orvalt_format: the width is from 1 to 2147483647";

// The integer in `value`, as SQLite's numeric conversion reads it, or
// nothing when it holds no integer.
std::optional<sqlite3_int64> integerIn(sqlite3_value *value) {
    if (sqlite3_value_numeric_type(value) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_value_int64(value);
}

std::optional<orvalt::Layout> layoutIn(sqlite3_value *value) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
    const auto *name = reinterpret_cast<const char *>(sqlite3_value_text(value));
    if (name == nullptr) return std::nullopt;
    return orvalt::layoutNamed(
        std::string_view(name, static_cast<std::size_t>(sqlite3_value_bytes(value))));
}

// The options the arguments after the statement ask for, or the message of
// the error they make.
const char *optionsOf(int argc, sqlite3_value **argv, orvalt::Options &options) {
    options.layout = orvalt::Layout::kModern;
    if (argc == 1) return nullptr;
    const std::optional<orvalt::Layout> layout = layoutIn(argv[1]);
    if (!layout) {
        // Not a layout's name: a capacity, the second argument's meaning
        // before there were layouts.
        const std::optional<sqlite3_int64> capacity = argc == 2 ? integerIn(argv[1]) : std::nullopt;
        if (!capacity) {
            return argc == 2 && sqlite3_value_type(argv[1]) != SQLITE_TEXT ? kCapacityError
                                                                           : kLayoutError;
        }
        if (*capacity < 1 || *capacity > orvalt::kMaxCapacity) return kCapacityError;
        options.layout = orvalt::Layout::kClassic;
        options.capacity = *capacity;
        return nullptr;
    }
    options.layout = *layout;
    if (argc == 2) return nullptr;
    const std::optional<sqlite3_int64> n = integerIn(argv[2]);
    if (options.layout == orvalt::Layout::kClassic) {
        if (!n || *n < 1 || *n > orvalt::kMaxCapacity) return kCapacityError;
        options.capacity = *n;
    } else {
        if (!n || *n < 1 || *n > std::numeric_limits<int>::max()) return kWidthError;
        options.width = static_cast<int>(*n);
    }
    return nullptr;
}

void formatFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;  // NULL in, NULL out
    }
    orvalt::Options options;
    // SQLite's own forms: "--" ends at LF only, /* */ does not nest.
    options.dialect = orvalt::Dialect::kSqlite;
    if (const char *error = optionsOf(argc, argv, options)) {
        sqlite3_result_error(context, error, -1);
        return;
    }
    // A blob's bytes are read as they are: asking for its text would turn
    // the value itself into text, and a refused blob would come back as one.
    const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
    const auto *sql =
        static_cast<const char *>(blob ? sqlite3_value_blob(argv[0]) : sqlite3_value_text(argv[0]));
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    if (sql == nullptr && length > 0) {
        sqlite3_result_error_nomem(context);
        return;
    }
    // The whole value, NUL bytes and all: the modern layout keeps them, the
    // classic one ends the statement at the first.
    const std::string_view statement(sql ? sql : "", length);
    // The classic layout ends a statement at its first NUL; a value holding
    // one comes back whole and unchanged, as SQLite's own functions keep
    // every byte, rather than as its formatted head.
    if (options.layout == orvalt::Layout::kClassic &&
        statement.find('\0') != std::string_view::npos) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    try {
        const orvalt::db::Answer a = orvalt::db::answer(statement, options);
        // A refused statement, and in the modern layout one that needs no
        // change, is handed back as the very value it was, type and all. (The
        // classic layout's text stays text, as stored indexes hold it.)
        const bool same = options.layout == orvalt::Layout::kModern && a.text == statement;
        if (a.code == orvalt::Code::kRefused || same) {
            sqlite3_result_value(context, argv[0]);
            return;
        }
        std::string_view out = a.text;
        // A cut text keeps whole characters; a blob's bytes are bytes.
        if (a.code == orvalt::Code::kTruncated && !blob) out = wholeCharacters(out);
        // A blob comes back a blob: its bytes need not be UTF-8, and reading
        // them as text would fail in the caller.
        if (blob)
            sqlite3_result_blob64(context, out.data(), out.size(), SQLITE_TRANSIENT);
        else
            sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "orvalt_format: the formatter failed", -1);
    }
}

// The statement and the dialect of orvalt_normalize and orvalt_fingerprint;
// false when NULL is the answer or an error has been set.
bool shapeArguments(sqlite3_context *context, int argc, sqlite3_value **argv, const char *name,
                    std::string_view &statement, orvalt::Options &options) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return false;
    }
    // SQLite's own forms unless the call names others, as orvalt_format reads them.
    options.dialect = orvalt::Dialect::kSqlite;
    if (argc == 2) {
        const auto *dialect = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
        const std::optional<orvalt::Dialect> known =
            dialect ? orvalt::dialectNamed(std::string_view(
                          dialect, static_cast<std::size_t>(sqlite3_value_bytes(argv[1]))))
                    : std::nullopt;
        if (!known) {
            sqlite3_result_error(context, name, -1);
            return false;
        }
        options.dialect = *known;
    }
    const bool blob = sqlite3_value_type(argv[0]) == SQLITE_BLOB;
    const auto *sql =
        static_cast<const char *>(blob ? sqlite3_value_blob(argv[0]) : sqlite3_value_text(argv[0]));
    const auto length = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    if (sql == nullptr && length > 0) {
        sqlite3_result_error_nomem(context);
        return false;
    }
    statement = std::string_view(sql ? sql : "", length);
    return true;
}

void normalizeFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    std::string_view statement;
    orvalt::Options options;
    if (!shapeArguments(context, argc, argv,
                        "orvalt_normalize: the dialect is standard, mysql, tsql or sqlite",
                        statement, options))
        return;
    try {
        const std::string shape = orvalt::normalize(statement, options);
        sqlite3_result_text64(context, shape.data(), shape.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

void fingerprintFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    std::string_view statement;
    orvalt::Options options;
    if (!shapeArguments(context, argc, argv,
                        "orvalt_fingerprint: the dialect is standard, mysql, tsql or sqlite",
                        statement, options))
        return;
    try {
        sqlite3_result_int64(context,
                             static_cast<sqlite3_int64>(orvalt::fingerprint(statement, options)));
    } catch (...) {
        sqlite3_result_error_nomem(context);
    }
}

}  // namespace

// The entry that `.load orvalt` and load_extension() look for.
extern "C" __attribute__((visibility("default"))) int sqlite3_orvalt_init(
    sqlite3 *db, char **, const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = SQLITE_OK;
    for (int argc : {1, 2, 3}) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, "orvalt_format", argc, kFlags, nullptr, formatFunction,
                                         nullptr, nullptr);
    }
    for (int argc : {1, 2}) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, "orvalt_normalize", argc, kFlags, nullptr,
                                         normalizeFunction, nullptr, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, "orvalt_fingerprint", argc, kFlags, nullptr,
                                         fingerprintFunction, nullptr, nullptr);
    }
    return rc;
}
