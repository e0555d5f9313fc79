// The SQLite loadable extension orvalt: orvalt_format(sql) and
// orvalt_format(sql, capacity), deterministic scalar functions, in the
// sqlite dialect.
#include <sqlite3ext.h>

#include <cstdint>
#include <new>
#include <string_view>

#include "answer.h"
#include "orvalt/format.h"

// SQLite hands an extension its interface through this one pointer, which
// its macros name; there is no other way to reach it.
SQLITE_EXTENSION_INIT1

namespace {

// The engine cuts at a byte count, which may fall inside a character; the
// incomplete sequence at the end goes.
std::string_view wholeCharacters(std::string_view s) {
    std::size_t start = s.size();
    // A sequence has at most four bytes: look back over continuation bytes.
    for (int back = 0; back < 4 && start > 0; ++back) {
        const auto byte = static_cast<unsigned char>(s[--start]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t need = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        return s.size() - start >= need ? s : s.substr(0, start);
    }
    return s;
}

void formatFunction(sqlite3_context *context, int argc, sqlite3_value **argv) {
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) return;  // NULL in, NULL out
    }
    orvalt::Options options;
    options.layout = orvalt::Layout::kClassic;
    // SQLite's own forms: "--" ends at LF only, /* */ does not nest.
    options.dialect = orvalt::Dialect::kSqlite;
    if (argc > 1) {
        const sqlite3_int64 capacity = sqlite3_value_int64(argv[1]);
        if (sqlite3_value_numeric_type(argv[1]) != SQLITE_INTEGER || capacity < 1 ||
            capacity > orvalt::kMaxCapacity) {
            sqlite3_result_error(context, "orvalt_format: the capacity is from 1 to 32767", -1);
            return;
        }
        options.capacity = capacity;
    }
    const auto *sql = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    if (sql == nullptr) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const std::string_view statement(sql, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    try {
        const orvalt::db::Answer a = orvalt::db::answer(statement, options);
        if (a.code == orvalt::kRefused) {
            sqlite3_result_value(context, argv[0]);  // unchanged, type and all
            return;
        }
        std::string_view out = a.text;
        if (a.code == orvalt::kTruncated) out = wholeCharacters(out);
        sqlite3_result_text64(context, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error_nomem(context);
    } catch (...) {
        sqlite3_result_error(context, "orvalt_format: the formatter failed", -1);
    }
}

}  // namespace

// The entry that `.load orvalt` and load_extension() look for.
extern "C" __attribute__((visibility("default"))) int sqlite3_orvalt_init(
    sqlite3 *db, char **, const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    int rc = SQLITE_OK;
    for (int argc : {1, 2}) {
        if (rc == SQLITE_OK)
            rc = sqlite3_create_function(db, "orvalt_format", argc, kFlags, nullptr, formatFunction,
                                         nullptr, nullptr);
    }
    return rc;
}
