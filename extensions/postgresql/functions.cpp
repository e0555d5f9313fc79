// The SQL functions of the PostgreSQL extension orvalt.
//
// PostgreSQL reports errors by longjmp, which must never cross a C++ frame
// that owns something; and no C++ exception may reach PostgreSQL. So each
// function reads its arguments and reports errors in plain code, and does
// the formatting in a noexcept step that owns the engine's strings, copies
// what it returns into palloc'd memory that cannot raise an error, and
// says whether it succeeded.
extern "C" {
#include "postgres.h"

#include "catalog/pg_type.h"
#include "fmgr.h"
#include "funcapi.h"
#include "mb/pg_wchar.h"
#include "utils/array.h"
#include "utils/builtins.h"
#include "utils/memutils.h"
}

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory_resource>
#include <new>
#include <optional>
#include <string_view>

#include "answer.h"
#include "orvalt/digest.h"
#include "orvalt/format.h"

extern "C" {
PG_MODULE_MAGIC;

PGDLLEXPORT Datum orvalt_format(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_check(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_locate(PG_FUNCTION_ARGS);
// Version 1.1: the same with a layout, a width and a dialect.
PGDLLEXPORT Datum orvalt_format_in_layout(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_check_in_layout(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_locate_in_layout(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_normalize(PG_FUNCTION_ARGS);
PGDLLEXPORT Datum orvalt_fingerprint(PG_FUNCTION_ARGS);

PG_FUNCTION_INFO_V1(orvalt_format);
PG_FUNCTION_INFO_V1(orvalt_check);
PG_FUNCTION_INFO_V1(orvalt_locate);
PG_FUNCTION_INFO_V1(orvalt_format_in_layout);
PG_FUNCTION_INFO_V1(orvalt_check_in_layout);
PG_FUNCTION_INFO_V1(orvalt_locate_in_layout);
PG_FUNCTION_INFO_V1(orvalt_normalize);
PG_FUNCTION_INFO_V1(orvalt_fingerprint);
}

namespace {

// The layouts' names, for messages.
constexpr std::string_view kLayoutNames = "modern, classic";

// The formatting step's outcome, in palloc'd memory.
struct Copied {
    bool ok = false;
    orvalt::Code code = orvalt::Code::kRefused;
    text *formatted = nullptr;  // null for a refusal: the statement as given
    Datum *reports = nullptr;   // text values
    int reportCount = 0;
    std::int64_t statements = 0;
    std::int64_t unchanged = 0;
};

// Memory from the memory context current when the function was called
// (the call's own, freed with it): the engine's working storage then
// counts in the server's memory accounting and shows in its context
// statistics, and running out of it ends the call with the server's "out
// of memory" rather than the C++ heap's. Never raises a PostgreSQL error:
// the size is checked first and NO_OOM makes a failure a null pointer,
// which becomes std::bad_alloc for the engine, whose report the step that
// called it turns into that error outside every C++ frame.
void *allocateIn(MemoryContext context, std::size_t bytes, std::size_t alignment) noexcept {
    // palloc aligns to MAXIMUM_ALIGNOF; a stricter alignment takes a block
    // that much larger, with the block's start just before the aligned one.
    const bool over = alignment > MAXIMUM_ALIGNOF;
    const std::size_t extra = over ? alignment : 0;
    if (bytes > MaxAllocHugeSize - extra) return nullptr;
    void *block =
        MemoryContextAllocExtended(context, bytes + extra, MCXT_ALLOC_HUGE | MCXT_ALLOC_NO_OOM);
    if (block == nullptr || !over) return block;
    const auto aligned = (reinterpret_cast<std::uintptr_t>(block) + alignment) & ~(alignment - 1);
    reinterpret_cast<void **>(aligned)[-1] = block;
    return reinterpret_cast<void *>(aligned);
}

class ContextMemory final : public std::pmr::memory_resource {
  public:
    ContextMemory() noexcept : context_(CurrentMemoryContext) {}

  private:
    void *do_allocate(std::size_t bytes, std::size_t alignment) override {
        void *p = allocateIn(context_, bytes, alignment);
        if (p == nullptr) throw std::bad_alloc();
        return p;
    }
    void do_deallocate(void *p, std::size_t, std::size_t alignment) override {
        pfree(alignment > MAXIMUM_ALIGNOF ? static_cast<void **>(p)[-1] : p);
    }
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override {
        return this == &other;
    }

    MemoryContext context_;
};

text *copyText(std::string_view s) noexcept {
    auto *t = static_cast<text *>(palloc_extended(VARHDRSZ + s.size(), MCXT_ALLOC_NO_OOM));
    if (t == nullptr) return nullptr;
    SET_VARSIZE(t, VARHDRSZ + s.size());
    std::memcpy(VARDATA(t), s.data(), s.size());
    return t;
}

Copied formatCopied(std::string_view statement, orvalt::Options options,
                    bool withReports) noexcept {
    Copied c;
    try {
        ContextMemory memory;
        options.memory = &memory;
        orvalt::db::Answer a = orvalt::db::answer(statement, options);
        c.code = a.code;
        c.statements = a.statements;
        c.unchanged = a.unchanged;
        if (a.code != orvalt::Code::kRefused) {
            std::string_view out = a.text;
            // The engine cuts at a byte count, which may fall inside a
            // character of a multibyte server encoding.
            if (a.code == orvalt::Code::kTruncated && out.size() <= PG_INT32_MAX) {
                const int whole = static_cast<int>(out.size());
                out =
                    out.substr(0, static_cast<std::size_t>(pg_mbcliplen(out.data(), whole, whole)));
            }
            c.formatted = copyText(out);
            if (c.formatted == nullptr) return c;
        }
        if (withReports && !a.reports.empty()) {
            c.reports = static_cast<Datum *>(
                palloc_extended(sizeof(Datum) * a.reports.size(), MCXT_ALLOC_NO_OOM));
            if (c.reports == nullptr) return c;
            for (const std::string &report : a.reports) {
                text *t = copyText(report);
                if (t == nullptr) return c;
                c.reports[c.reportCount++] = PointerGetDatum(t);
            }
        }
        c.ok = true;
    } catch (...) {
        // Only memory can run out here; the check below reports it.
    }
    return c;
}

struct Located {
    bool ok = false;
    bool found = false;
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// Where the 1-based character `position` lies in `statement` itself, as
// it comes back when refused: the byte it starts at (the length for the one
// just past the end), line and column in the server encoding's characters.
Located locateUnchanged(std::string_view statement, std::int32_t position) noexcept {
    Located l;
    l.ok = true;
    const int length = static_cast<int>(statement.size());
    if (position < 1 || pg_mbstrlen_with_len(statement.data(), length) < position - 1) return l;
    const int offset = pg_mbcharcliplen(statement.data(), length, position - 1);
    const std::string_view before = statement.substr(0, static_cast<std::size_t>(offset));
    const std::size_t lineEnd = before.rfind('\n');
    const std::size_t lineStart = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
    l.found = true;
    l.line = 1 + std::count(before.begin(), before.end(), '\n');
    l.column = 1 + pg_mbstrlen_with_len(before.data() + lineStart,
                                        static_cast<int>(before.size() - lineStart));
    return l;
}

// Where the 1-based character `position` of the statement lies in its
// formatted text. The engine counts characters of UTF-8; in any other
// server encoding the position becomes a byte offset here, and the column
// is counted in that encoding's characters.
Located locateIn(std::string_view statement, std::int32_t position,
                 orvalt::Options options) noexcept {
    // The classic layout refuses a statement longer than its capacity,
    // which then comes back as it is: its positions are its own, and the
    // engine need not copy a statement of hundreds of megabytes to say so.
    if (options.layout == orvalt::Layout::kClassic && options.capacity >= 0 &&
        statement.size() > static_cast<std::uint64_t>(options.capacity))
        return locateUnchanged(statement, position);
    Located l;
    try {
        ContextMemory memory;
        options.memory = &memory;
        options.lineEnd = orvalt::LineEnd::kLf;
        options.keepPositions = true;
        const orvalt::Result r = orvalt::format(statement, options);
        l.ok = true;
        if (GetDatabaseEncoding() == PG_UTF8) {
            if (auto at = r.locate(position, orvalt::Unit::kChar)) {
                l.found = true;
                l.line = at->line;
                l.column = at->column;
            }
            return l;
        }
        const int length = static_cast<int>(statement.size());
        if (position < 1 || pg_mbstrlen_with_len(statement.data(), length) < position - 1) return l;
        const int offset = pg_mbcharcliplen(statement.data(), length, position - 1);
        if (auto at = r.locate(offset, orvalt::Unit::kByte)) {
            const std::string_view before = std::string_view(r.text).substr(0, static_cast<std::size_t>(at->offset));
            const std::size_t lineEnd = before.rfind('\n');
            const std::size_t lineStart = lineEnd == std::string_view::npos ? 0 : lineEnd + 1;
            l.found = true;
            l.line = at->line;
            l.column = 1 + pg_mbstrlen_with_len(before.data() + lineStart,
                                                static_cast<int>(before.size() - lineStart));
        }
    } catch (...) {
        l.ok = false;
    }
    return l;
}

void reportNoMemory() {
    ereport(ERROR, (errcode(ERRCODE_OUT_OF_MEMORY), errmsg("out of memory"),
                    errdetail("The formatter could not allocate its working storage.")));
}

std::string_view viewOf(const text *t) {
    return {VARDATA_ANY(t), VARSIZE_ANY_EXHDR(t)};
}

// A name from the call, for a message: its first NAMEDATALEN - 1 bytes (in
// whole characters) and "..." when it is longer, as the server clips a long
// identifier, so that a name of a gigabyte makes no message of one.
struct Echoed {
    int length;
    const char *data;
    const char *more;
};

Echoed echoed(std::string_view name) {
    const int whole = static_cast<int>(std::min<std::size_t>(name.size(), NAMEDATALEN * 4));
    const int length = pg_mbcliplen(name.data(), whole, NAMEDATALEN - 1);
    return {length, name.data(), static_cast<std::size_t>(length) < name.size() ? "..." : ""};
}

orvalt::Dialect dialectArgument(FunctionCallInfo fcinfo, int index) {
    const std::string_view dialect = viewOf(PG_GETARG_TEXT_PP(index));
    const std::optional<orvalt::Dialect> known = orvalt::dialectNamed(dialect);
    const Echoed named = echoed(dialect);
    if (!known)
        ereport(ERROR,
                (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                 errmsg("unknown dialect \"%.*s%s\"", named.length, named.data, named.more),
                 errhint("The dialects are %.*s.", static_cast<int>(orvalt::kDialectNames.size()),
                         orvalt::kDialectNames.data())));
    return *known;
}

// The options of orvalt_format(sql, capacity, dialect) and orvalt_check:
// version 1.0's calls, all of the classic layout.
orvalt::Options optionsFrom(FunctionCallInfo fcinfo) {
    orvalt::Options options;
    options.layout = orvalt::Layout::kClassic;
    if (PG_NARGS() < 2) return options;
    const int32 capacity = PG_GETARG_INT32(1);
    if (capacity < 1 || capacity > orvalt::kMaxCapacity)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("capacity %d is out of range", capacity),
                        errdetail("The capacity is from 1 to %d bytes.", orvalt::kMaxCapacity)));
    options.capacity = capacity;
    if (PG_NARGS() < 3) return options;
    options.dialect = dialectArgument(fcinfo, 2);
    return options;
}

// The options of version 1.1's calls: layout, width and dialect from
// argument `first` on. The classic layout takes the largest capacity, as
// orvalt_format(sql) does, and no width.
orvalt::Options layoutOptionsFrom(FunctionCallInfo fcinfo, int first) {
    orvalt::Options options;
    const std::string_view layout = viewOf(PG_GETARG_TEXT_PP(first));
    const std::optional<orvalt::Layout> known = orvalt::layoutNamed(layout);
    const Echoed named = echoed(layout);
    if (!known)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("unknown layout \"%.*s%s\"", named.length, named.data, named.more),
                        errhint("The layouts are %.*s.", static_cast<int>(kLayoutNames.size()),
                                kLayoutNames.data())));
    options.layout = *known;
    const int32 width = PG_GETARG_INT32(first + 1);
    if (width < 1)
        ereport(ERROR, (errcode(ERRCODE_INVALID_PARAMETER_VALUE),
                        errmsg("width %d is out of range", width),
                        errdetail("The width is 1 column or more.")));
    options.width = width;
    options.dialect = dialectArgument(fcinfo, first + 2);
    return options;
}

Datum formatWith(FunctionCallInfo fcinfo, const orvalt::Options &options) {
    text *sql = PG_GETARG_TEXT_PP(0);
    const Copied c = formatCopied(viewOf(sql), options, false);
    if (!c.ok) reportNoMemory();
    PG_RETURN_TEXT_P(c.formatted != nullptr ? c.formatted : sql);
}

// One row: code, formatted, reports, then (in version 1.1's row; the
// tuple takes as many values as its columns) statements and unchanged,
// which the classic layout does not count: NULL in its row.
Datum checkWith(FunctionCallInfo fcinfo, const orvalt::Options &options) {
    text *sql = PG_GETARG_TEXT_PP(0);
    InitMaterializedSRF(fcinfo, 0);
    const Copied c = formatCopied(viewOf(sql), options, true);
    if (!c.ok) reportNoMemory();
    constexpr std::int64_t kMax = std::numeric_limits<int32>::max();
    const bool counted = options.layout == orvalt::Layout::kModern;
    Datum values[5];
    bool nulls[5] = {false, false, false, !counted, !counted};
    values[0] = Int32GetDatum(static_cast<int>(c.code));
    values[1] = PointerGetDatum(c.formatted != nullptr ? c.formatted : sql);
    values[2] =
        PointerGetDatum(c.reportCount > 0 ? construct_array(c.reports, c.reportCount, TEXTOID, -1,
                                                            false, TYPALIGN_INT)
                                          : construct_empty_array(TEXTOID));
    values[3] = Int32GetDatum(static_cast<int32>(std::min(c.statements, kMax)));
    values[4] = Int32GetDatum(static_cast<int32>(std::min(c.unchanged, kMax)));
    auto *rsinfo = reinterpret_cast<ReturnSetInfo *>(fcinfo->resultinfo);
    tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
    return static_cast<Datum>(0);
}

Datum locateWith(FunctionCallInfo fcinfo, const orvalt::Options &options) {
    text *sql = PG_GETARG_TEXT_PP(0);
    const int32 position = PG_GETARG_INT32(1);
    InitMaterializedSRF(fcinfo, 0);
    const Located l = locateIn(viewOf(sql), position, options);
    if (!l.ok) reportNoMemory();
    if (l.found) {
        constexpr std::int64_t kMax = std::numeric_limits<int32>::max();
        Datum values[2] = {Int32GetDatum(static_cast<int32>(std::min(l.line, kMax))),
                           Int32GetDatum(static_cast<int32>(std::min(l.column, kMax)))};
        bool nulls[2] = {false, false};
        auto *rsinfo = reinterpret_cast<ReturnSetInfo *>(fcinfo->resultinfo);
        tuplestore_putvalues(rsinfo->setResult, rsinfo->setDesc, values, nulls);
    }
    return static_cast<Datum>(0);
}

orvalt::Options classic() {
    orvalt::Options options;
    options.layout = orvalt::Layout::kClassic;
    return options;
}

}  // namespace

// Version 1.0: the classic layout, whose text must not change under an
// index or a stored expression.

// orvalt_format(sql text [, capacity int, dialect text]) returns text
extern "C" Datum orvalt_format(PG_FUNCTION_ARGS) {
    return formatWith(fcinfo, optionsFrom(fcinfo));
}

// orvalt_check(sql text [, capacity int, dialect text])
//     returns table(code int, formatted text, reports text[])
extern "C" Datum orvalt_check(PG_FUNCTION_ARGS) {
    return checkWith(fcinfo, optionsFrom(fcinfo));
}

// orvalt_locate(sql text, position int) returns table(line int, col int)
extern "C" Datum orvalt_locate(PG_FUNCTION_ARGS) {
    return locateWith(fcinfo, classic());
}

// Version 1.1: the layout named by the call.

// orvalt_format(sql text, layout text, width int, dialect text) returns text
extern "C" Datum orvalt_format_in_layout(PG_FUNCTION_ARGS) {
    return formatWith(fcinfo, layoutOptionsFrom(fcinfo, 1));
}

// orvalt_check(sql text, layout text, width int, dialect text)
//     returns table(code int, formatted text, reports text[], statements int, unchanged int)
extern "C" Datum orvalt_check_in_layout(PG_FUNCTION_ARGS) {
    return checkWith(fcinfo, layoutOptionsFrom(fcinfo, 1));
}

// orvalt_locate(sql text, position int, layout text, width int, dialect text)
//     returns table(line int, col int)
extern "C" Datum orvalt_locate_in_layout(PG_FUNCTION_ARGS) {
    return locateWith(fcinfo, layoutOptionsFrom(fcinfo, 2));
}

// The shapes of statements, as orvalt digest groups them.

// orvalt_normalize(sql text, dialect text) returns text
extern "C" Datum orvalt_normalize(PG_FUNCTION_ARGS) {
    orvalt::Options options;
    options.dialect = dialectArgument(fcinfo, 1);
    text *shape = nullptr;
    try {
        shape = copyText(orvalt::normalize(viewOf(PG_GETARG_TEXT_PP(0)), options));
    } catch (...) {
        // Only memory can run out here.
    }
    if (shape == nullptr) reportNoMemory();
    PG_RETURN_TEXT_P(shape);
}

// orvalt_fingerprint(sql text, dialect text) returns bigint: the 64 bits of
// the fingerprint as a signed number (to_hex() shows the tool's digits).
extern "C" Datum orvalt_fingerprint(PG_FUNCTION_ARGS) {
    orvalt::Options options;
    options.dialect = dialectArgument(fcinfo, 1);
    std::uint64_t fingerprint = 0;
    bool ok = false;
    try {
        fingerprint = orvalt::fingerprint(viewOf(PG_GETARG_TEXT_PP(0)), options);
        ok = true;
    } catch (...) {
        // Only memory can run out here.
    }
    if (!ok) reportNoMemory();
    PG_RETURN_INT64(static_cast<int64>(fingerprint));
}
