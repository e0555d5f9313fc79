// The C entries the browser page calls: the engine's C++ interface, flattened
// to numbers and pointers into the module's memory. JavaScript owns every
// buffer it allocates here and gives each back; a formatted result lives until
// orvalt_result_free.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "orvalt/format.h"
#include "orvalt/utf8.h"

#define ORVALT_EXPORT(name) extern "C" __attribute__((export_name(#name)))

namespace {

struct WebResult {
    orvalt::Result result;
    std::string reports;  // the reports one after the other, as the engine wrote them
};

// This runtime cannot catch a failed allocation: one inside the engine ends
// the module. So before a call, make sure the heap can hold more than the
// call will take (its working storage, the text, the position map) and
// refuse with the engine's own report when it cannot. The memory stays with
// the heap after the free, ready for the call. `capacity` is the classic
// layout's; the modern one has none (0 here).
bool heapHasRoom(std::uint64_t statementLength, std::int64_t capacity) {
    const std::uint64_t need = 64 * statementLength +
                               2 * static_cast<std::uint64_t>(std::max<std::int64_t>(capacity, 0)) +
                               (std::uint64_t{1} << 20);
    if (need > SIZE_MAX) return false;
    void *probe = std::malloc(static_cast<std::size_t>(need));
    std::free(probe);
    return probe != nullptr;
}

// Characters (UTF-8 sequences) of `text` from the start of the line that
// holds `offset` up to `offset`.
std::int32_t charsBefore(const std::string &text, std::size_t offset) {
    offset = std::min(offset, text.size());
    const std::size_t lf = offset ? text.rfind('\n', offset - 1) : std::string::npos;
    const std::size_t start = lf == std::string::npos ? 0 : lf + 1;
    return static_cast<std::int32_t>(
        orvalt::utf8::countCharacters(std::string_view(text).substr(start, offset - start)));
}

// The layouts as the page offers them, the default first.
constexpr std::string_view kLayoutNames = "modern, classic";

}  // namespace

ORVALT_EXPORT(orvalt_alloc) void *orvalt_alloc(std::size_t size) {
    return std::malloc(size);
}

ORVALT_EXPORT(orvalt_free) void orvalt_free(void *p) {
    std::free(p);
}

// NUL-terminated texts the page shows: the dialect names ("standard, mysql,
// tsql, sqlite") and the reports for memory that ran out and for a statement
// too long.
ORVALT_EXPORT(orvalt_dialect_names) const char *orvalt_dialect_names() {
    return orvalt::kDialectNames.data();
}
ORVALT_EXPORT(orvalt_no_memory_report) const char *orvalt_no_memory_report() {
    return orvalt::report::kNoMemory.data();
}
// The classic layout's report for a statement longer than the capacity: the
// page gives it without handing the statement to the module at all.
ORVALT_EXPORT(orvalt_too_long_report) const char *orvalt_too_long_report() {
    return orvalt::report::kTooLong.data();
}

// The largest capacity, the tool's too.
ORVALT_EXPORT(orvalt_max_capacity) std::int32_t orvalt_max_capacity() {
    return orvalt::kMaxCapacity;
}

// NUL-terminated: the layout names ("modern, classic"), the default first.
ORVALT_EXPORT(orvalt_layout_names) const char *orvalt_layout_names() {
    return kLayoutNames.data();
}

// The layout's number for orvalt_format, or -1 for an unknown name.
ORVALT_EXPORT(orvalt_layout_named) int orvalt_layout_named(const char *name, std::size_t length) {
    const auto layout = orvalt::layoutNamed(std::string_view(name, length));
    return layout ? static_cast<int>(*layout) : -1;
}

// The modern layout's default width.
ORVALT_EXPORT(orvalt_default_width) std::int32_t orvalt_default_width() {
    return orvalt::kDefaultWidth;
}

// The dialect's number for orvalt_format, or -1 for an unknown name.
ORVALT_EXPORT(orvalt_dialect_named) int orvalt_dialect_named(const char *name, std::size_t length) {
    const auto dialect = orvalt::dialectNamed(std::string_view(name, length));
    return dialect ? static_cast<int>(*dialect) : -1;
}

// Formats `length` bytes of UTF-8 in the layout orvalt_layout_named gave
// (the modern one for any other number) and the dialect orvalt_dialect_named
// gave (the standard one for any other number). `capacity` is the classic
// layout's, `width` (1 or more) the modern one's. The line ends
// are CR LF, as the tool has the engine write them, so that a cut text ends
// where the tool's does; the page shows LF. Null only when not even the
// result fits in memory; the page then shows orvalt_no_memory_report.
ORVALT_EXPORT(orvalt_format)
WebResult *orvalt_format(const char *statement, std::size_t length, int layout, std::int32_t width,
                         std::int32_t capacity, int dialect, int keepPositions) {
    auto *r = new (std::nothrow) WebResult;
    if (!r) return nullptr;
    const std::string_view text(statement, length);
    const bool classic = layout == static_cast<int>(orvalt::Layout::kClassic);
    if (!heapHasRoom(length, classic ? capacity : 0)) {
        r->result.code = orvalt::Code::kRefused;
        r->result.text.assign(text.substr(0, text.find('\0')));
        r->reports = orvalt::report::kNoMemory;
        return r;
    }
    orvalt::Options options;
    options.layout = classic ? orvalt::Layout::kClassic : orvalt::Layout::kModern;
    options.width = std::max(width, std::int32_t{1});
    options.capacity = capacity;
    const auto named = static_cast<orvalt::Dialect>(dialect);
    if (orvalt::dialectNamed(orvalt::dialectName(named)) == named) options.dialect = named;
    options.keepPositions = keepPositions != 0;
    r->result = orvalt::format(text, options);
    for (const std::string &report : r->result.reports) r->reports += report;
    return r;
}

ORVALT_EXPORT(orvalt_result_free) void orvalt_result_free(WebResult *r) {
    delete r;
}

ORVALT_EXPORT(orvalt_result_code) int orvalt_result_code(const WebResult *r) {
    return static_cast<int>(r->result.code);
}
ORVALT_EXPORT(orvalt_result_text) const char *orvalt_result_text(const WebResult *r) {
    return r->result.text.data();
}
ORVALT_EXPORT(orvalt_result_text_length) std::size_t orvalt_result_text_length(const WebResult *r) {
    return r->result.text.size();
}
// The modern layout: the statements seen, and those of a kind it passes
// through as they were; a double is a JavaScript number, exact to 2^53.
ORVALT_EXPORT(orvalt_result_statements) double orvalt_result_statements(const WebResult *r) {
    return static_cast<double>(r->result.statements);
}
ORVALT_EXPORT(orvalt_result_unchanged) double orvalt_result_unchanged(const WebResult *r) {
    return static_cast<double>(r->result.unchanged);
}
// Each report is one or two sentences, each followed by CR LF.
ORVALT_EXPORT(orvalt_result_reports) const char *orvalt_result_reports(const WebResult *r) {
    return r->reports.data();
}
ORVALT_EXPORT(orvalt_result_reports_length)
std::size_t orvalt_result_reports_length(const WebResult *r) {
    return r->reports.size();
}

// Where `position` of the statement (unit 0: 0-based byte offset, 1: 1-based
// character) lies in the text. Writes line, column in characters (both
// 1-based), byte offset and whether the position was cut off to out[0..3];
// 0 when the position is not in the statement, -1 when the engine kept no
// positions.
ORVALT_EXPORT(orvalt_result_locate)
int orvalt_result_locate(const WebResult *r, std::int32_t position, int unit, std::int32_t *out) {
    if (!r->result.hasPositions()) return -1;
    const auto where = r->result.locate(position, unit ? orvalt::Unit::kChar : orvalt::Unit::kByte);
    if (!where) return 0;
    const auto offset = static_cast<std::size_t>(where->offset);
    out[0] = static_cast<std::int32_t>(where->line);
    out[1] = charsBefore(r->result.text, offset) + 1;
    out[2] = static_cast<std::int32_t>(where->offset);
    out[3] = where->cutOff ? 1 : 0;
    return 1;
}
