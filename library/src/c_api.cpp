// The calls of orvalt/orvalt.h: orvalt::format, orvalt::normalize and
// orvalt::fingerprint behind a C interface. Nothing
// thrown inside may cross them; running out of memory is a result code.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "exceptions.h"
#include "orvalt/digest.h"
#include "orvalt/format.h"
#include "orvalt/orvalt.h"

static_assert(int{ORVALT_CODE_FORMATTED} == static_cast<int>(orvalt::Code::kFormatted) &&
              int{ORVALT_CODE_CUT} == static_cast<int>(orvalt::Code::kTruncated) &&
              int{ORVALT_CODE_REFUSED} == static_cast<int>(orvalt::Code::kRefused));

namespace {

// What a result owns beside the fields the caller reads. The caller's
// pointer is the address of `visible`, the first member of a
// standard-layout struct, so it converts back to the whole.
struct Owned {
    orvalt::Result engine;
    std::string reports;
};
struct Handle {
    orvalt_result visible;
    Owned *owned;
};
static_assert(std::is_standard_layout_v<Handle>);

// The caller's structure, field by field: those beyond the caller's size
// take their defaults (zero); bytes beyond the fields this library knows
// must be zero, or the caller asks for something it cannot do.
template <typename Sized>
bool readSized(const Sized *given, Sized &out) {
    out = Sized{};
    if (!given) return true;
    const std::size_t size = given->size;
    const auto *bytes = reinterpret_cast<const unsigned char *>(given);
    for (std::size_t i = sizeof(Sized); i < size; ++i)
        if (bytes[i] != 0) return false;
    std::memcpy(&out, given, std::min(size, sizeof(Sized)));
    out.size = sizeof(Sized);
    return true;
}

bool engineDialect(int32_t dialect, orvalt::Options &options) {
    switch (dialect) {
        case ORVALT_DIALECT_STANDARD:
            options.dialect = orvalt::Dialect::kStandard;
            return true;
        case ORVALT_DIALECT_MYSQL:
            options.dialect = orvalt::Dialect::kMySql;
            return true;
        case ORVALT_DIALECT_TSQL:
            options.dialect = orvalt::Dialect::kTSql;
            return true;
        default:
            return false;
    }
}

bool engineOptions(const orvalt_options &o, std::string_view text, orvalt::Options &options) {
    switch (o.layout) {
        case ORVALT_LAYOUT_MODERN:
            // The modern layout has no capacity: one asked for would not hold.
            if (o.capacity != 0) return false;
            options.layout = orvalt::Layout::kModern;
            break;
        case ORVALT_LAYOUT_CLASSIC:
            if (o.capacity < 0) return false;
            options.layout = orvalt::Layout::kClassic;
            options.capacity = o.capacity == 0 ? ORVALT_DEFAULT_CAPACITY : o.capacity;
            break;
        default:
            return false;
    }
    if (o.width < 0) return false;
    options.width = o.width == 0 ? ORVALT_DEFAULT_WIDTH : o.width;
    if (!engineDialect(o.dialect, options)) return false;
    switch (o.line_end) {
        case ORVALT_LINE_END_LF:
            options.lineEnd = orvalt::LineEnd::kLf;
            break;
        case ORVALT_LINE_END_CRLF:
            options.lineEnd = orvalt::LineEnd::kCrLf;
            break;
        case ORVALT_LINE_END_AS_INPUT:
            options.lineEnd = orvalt::lineEndOf(text, orvalt::LineEnd::kLf);
            break;
        default:
            return false;
    }
    // A cut with LF ends where the same call with CR LF would (where
    // ORVALT's does), as the tool and the database functions cut.
    options.cutLikeCrLf = options.lineEnd == orvalt::LineEnd::kLf;
    options.keepPositions = o.keep_positions != 0;
    return true;
}

// The engine ends each sentence of a report with CR LF; the caller gets the
// line end of its text.
std::string joinedReports(const orvalt::Result &r, orvalt::LineEnd lineEnd) {
    std::string all;
    for (std::string_view report : r.reports) {
        if (lineEnd == orvalt::LineEnd::kCrLf) {
            all += report;
            continue;
        }
        for (std::size_t at; (at = report.find("\r\n")) != std::string_view::npos;) {
            all.append(report.substr(0, at)).push_back('\n');
            report.remove_prefix(at + 2);
        }
        all += report;
    }
    return all;
}

}  // namespace

extern "C" ORVALT_API int32_t orvalt_format(const char *text, size_t length,
                                            const orvalt_options *options, orvalt_result **result) {
    if (!result) return ORVALT_CODE_INVALID;
    *result = nullptr;
    if (!text && length != 0) return ORVALT_CODE_INVALID;
    const std::string_view input = text ? std::string_view(text, length) : std::string_view();
    orvalt_options given;
    orvalt::Options engine;
    if (!readSized(options, given) || !engineOptions(given, input, engine))
        return ORVALT_CODE_INVALID;

    Handle *handle = new (std::nothrow) Handle{};
    if (!handle) return ORVALT_CODE_NO_MEMORY;
    ORVALT_TRY {
        handle->owned = new Owned{orvalt::format(input, engine), {}};
        const orvalt::Result &r = handle->owned->engine;
        // The engine says so when its working storage ran out; the caller
        // gets no half answer then.
        for (const std::string &report : r.reports) {
            if (report == orvalt::report::kNoMemory) {
                delete handle->owned;
                delete handle;
                return ORVALT_CODE_NO_MEMORY;
            }
        }
        handle->owned->reports = joinedReports(r, engine.lineEnd);
    }
    ORVALT_CATCH(...) {
        delete handle->owned;
        delete handle;
        return ORVALT_CODE_NO_MEMORY;
    }
    const Owned &owned = *handle->owned;
    orvalt_result &visible = handle->visible;
    visible.code = static_cast<int32_t>(owned.engine.code);
    visible.text = owned.engine.text.c_str();
    visible.length = owned.engine.text.size();
    visible.reports = owned.reports.c_str();
    visible.reports_length = owned.reports.size();
    visible.statements = owned.engine.statements;
    visible.unchanged = owned.engine.unchanged;
    *result = &visible;
    return visible.code;
}

extern "C" ORVALT_API int32_t orvalt_locate(const orvalt_result *result, int64_t position,
                                            int32_t unit, orvalt_location *where) {
    if (!result || !where || (unit != ORVALT_UNIT_BYTE && unit != ORVALT_UNIT_CHAR)) return 0;
    const Owned &owned = *reinterpret_cast<const Handle *>(result)->owned;
    const std::optional<orvalt::Location> at = owned.engine.locate(
        position, unit == ORVALT_UNIT_CHAR ? orvalt::Unit::kChar : orvalt::Unit::kByte);
    if (!at) return 0;
    orvalt_location full;
    full.size = where->size;
    full.cut_off = at->cutOff ? 1 : 0;
    full.line = at->line;
    full.column = at->column;
    full.offset = at->offset;
    // Only as much as the caller's structure holds.
    std::memcpy(where, &full, std::min<std::size_t>(where->size, sizeof full));
    return 1;
}

extern "C" ORVALT_API void orvalt_free(orvalt_result *result) {
    if (!result) return;
    Handle *handle = reinterpret_cast<Handle *>(result);
    delete handle->owned;
    delete handle;
}

namespace {

// The text and the engine's options of a shape call; false for an argument
// this library does not know.
bool shapeInput(const char *text, size_t length, const orvalt_shape_options *options,
                std::string_view &input, orvalt::Options &engine) {
    if (!text && length != 0) return false;
    input = text ? std::string_view(text, length) : std::string_view();
    orvalt_shape_options given;
    return readSized(options, given) && engineDialect(given.dialect, engine);
}

}  // namespace

extern "C" ORVALT_API int32_t orvalt_normalize(const char *text, size_t length,
                                               const orvalt_shape_options *options,
                                               orvalt_result **result) {
    if (!result) return ORVALT_CODE_INVALID;
    *result = nullptr;
    std::string_view input;
    orvalt::Options engine;
    if (!shapeInput(text, length, options, input, engine)) return ORVALT_CODE_INVALID;
    Handle *handle = new (std::nothrow) Handle{};
    if (!handle) return ORVALT_CODE_NO_MEMORY;
    ORVALT_TRY {
        handle->owned = new Owned{};
        handle->owned->engine.text = orvalt::normalize(input, engine);
    }
    ORVALT_CATCH(...) {
        delete handle->owned;
        delete handle;
        return ORVALT_CODE_NO_MEMORY;
    }
    orvalt_result &visible = handle->visible;
    visible.code = ORVALT_CODE_FORMATTED;
    visible.text = handle->owned->engine.text.c_str();
    visible.length = handle->owned->engine.text.size();
    visible.reports = handle->owned->reports.c_str();
    *result = &visible;
    return ORVALT_CODE_FORMATTED;
}

extern "C" ORVALT_API int32_t orvalt_fingerprint(const char *text, size_t length,
                                                 const orvalt_shape_options *options,
                                                 uint64_t *fingerprint) {
    if (!fingerprint) return ORVALT_CODE_INVALID;
    *fingerprint = 0;
    std::string_view input;
    orvalt::Options engine;
    if (!shapeInput(text, length, options, input, engine)) return ORVALT_CODE_INVALID;
    ORVALT_TRY {
        *fingerprint = orvalt::fingerprint(input, engine);
    }
    ORVALT_CATCH(...) {
        return ORVALT_CODE_NO_MEMORY;
    }
    return ORVALT_CODE_FORMATTED;
}
