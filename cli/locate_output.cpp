#include "locate_output.h"

#include <algorithm>
#include <iterator>
#include <optional>

#if defined(ORVALT_HAVE_UTF8PROC)
#include <utf8proc.h>
#endif

#include "exit_status.h"
#include "input.h"
#include "orvalt/utf8.h"
#include "system.h"
#include "visible.h"

namespace orvalt::cli {

namespace {

// One statement is a few kilobytes; this only keeps a wrong input (a whole
// log given to --at) from filling the memory.
constexpr std::size_t kMaxInput = 64 * 1024 * 1024;

// Columns a terminal gives a character: two for East Asian wide and
// full-width ones (CJK, Hangul, most emoji), none for combining marks, else
// one; a byte that starts no character (shown as one) and ASCII take one.
#if defined(ORVALT_HAVE_UTF8PROC)
int columnsOf(char32_t c) {
    if (c < 0xA0) return 1;
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(c));
}
#else
// Debian has no utf8proc for the MinGW-w64 build: the ranges of the common
// scripts.
int columnsOf(char32_t c) {
    struct Range {
        char32_t first, last;
    };
    static constexpr Range kCombining[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                           {0x0610, 0x061A}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
                                           {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
                                           {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    static constexpr Range kWide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
        {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26AA, 0x26AB},
        {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x2705, 0x2705},   {0x270A, 0x270B},
        {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2757},   {0x2795, 0x2797},
        {0x2B1B, 0x2B1C},   {0x2B50, 0x2B55},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
        {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xA960, 0xA97F},
        {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x18CFF}, {0x1B000, 0x1B2FF},
        {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
    auto in = [c](const auto &ranges) {
        return std::any_of(std::begin(ranges), std::end(ranges),
                           [c](const Range &r) { return c >= r.first && c <= r.last; });
    };
    return in(kCombining) ? 0 : in(kWide) ? 2 : 1;
}
#endif

// Characters (UTF-8) or bytes of `text`.
std::int64_t lengthIn(std::string_view text, orvalt::Unit unit) {
    if (unit == orvalt::Unit::kByte) return static_cast<std::int64_t>(text.size());
    return static_cast<std::int64_t>(utf8::countCharacters(text));
}

// The statement --at looks into, and where the input holds it.
struct Source {
    std::string statement;
    std::string name;
    std::uint64_t line = 1;
    bool crlf = false;  // the output's line ends, as for the input that holds it
};

bool readAll(const std::string &path, std::string &data, std::string &error) {
    std::optional<InputFile> in = InputFile::open(path, error);
    if (!in) return false;
    constexpr std::size_t kChunk = 64 * 1024;
    for (;;) {
        std::size_t size = data.size();
        data.resize(size + kChunk);
        std::ptrdiff_t n = in->read(data.data() + size, kChunk, error);
        data.resize(size + static_cast<std::size_t>(std::max<std::ptrdiff_t>(n, 0)));
        if (n < 0) return false;
        if (n == 0) return true;
        if (data.size() > kMaxInput) {
            error = in->name() + ": too large for one statement";
            return false;
        }
    }
}

// The one unit of the inputs: a whole input with --whole (the modern
// layout's default), else the one non-empty line (without the CR of a CR LF
// line end).
std::optional<Source> oneStatement(const Options &options, std::string &error) {
    const char *const one =
        options.engine.layout == orvalt::Layout::kModern
            ? "--at and --at-byte take one input: one FILE or standard input, or a single "
              "line of it with --lines"
            : "--at and --at-byte take one statement: a single line, or one FILE with --whole";
    if (options.whole && options.inputs.size() != 1) {
        error = one;
        return std::nullopt;
    }
    std::optional<Source> found;
    for (const std::string &path : options.inputs) {
        std::string data;
        if (!readAll(path, data, error)) return std::nullopt;
        const bool crlf = outputCrlf(options, data);
        if (options.whole) return Source{std::move(data), displayName(path), 1, crlf};
        std::string_view rest = data;
        for (std::uint64_t line = 1; !rest.empty(); ++line) {
            auto lf = rest.find('\n');
            std::string_view text = rest.substr(0, lf);
            rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
            if (lf != std::string_view::npos && text.ends_with('\r')) text.remove_suffix(1);
            if (text.empty()) continue;
            if (found) {
                error =
                    displayName(path) + ':' + std::to_string(line) + ": a second statement; " + one;
                return std::nullopt;
            }
            found = Source{std::string(text), displayName(path), line, crlf};
        }
    }
    if (!found) error = "no statement in the input";
    return found;
}

}  // namespace

Placement place(const orvalt::Result &result, std::int64_t position, orvalt::Unit unit) {
    Placement p;
    if (std::optional<orvalt::Location> at = result.locate(position, unit)) {
        p.kind = at->cutOff ? Placement::Kind::kCutOff : Placement::Kind::kInside;
        p.location = *at;
    }
    return p;
}

void appendMarked(std::string &out, const orvalt::Result &result, const orvalt::Location *marker,
                  bool crlf, const Shape &shape) {
    const std::string_view text = result.text;
    const std::string_view eol = crlf ? "\r\n" : "\n";
    const std::size_t at = marker == nullptr
                               ? text.size() + 1
                               : std::min(static_cast<std::size_t>(marker->offset), text.size());
    for (std::size_t start = 0;;) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        // The line end as the text has it (a refused statement keeps its
        // own); the last line takes the output's.
        std::string_view line = text.substr(start, end - start);
        std::string_view lineEnd = eol;
        if (lf != std::string_view::npos) lineEnd = "\n";
        if (lf != std::string_view::npos && line.ends_with('\r')) {
            line.remove_suffix(1);
            lineEnd = "\r\n";
        }
        out += shape.line;
        appendVisible(out, line);
        out += lineEnd;
        if (at >= start && at <= end) {
            // A TAB stays a TAB so that the marker lines up however the
            // terminal expands it; every other character takes the columns a
            // terminal gives what is shown for it.
            out += shape.marker;
            for (std::string_view before = text.substr(start, at - start); !before.empty();) {
                const bool lineEndCr =
                    before.size() == 1 && before[0] == '\r' && at < text.size() && text[at] == '\n';
                const char32_t c = utf8::takeCharacter(before);
                if (c == U'\t')
                    out += '\t';
                else if (!lineEndCr)
                    out.append(static_cast<std::size_t>(visibleColumns(c) > 0 ? visibleColumns(c)
                                                                              : columnsOf(c)),
                               ' ');
            }
            out += '^';
            out += eol;
        }
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    if (shape.emptyLineAfter) out += eol;
}

int showPosition(const Options &options, Output &out, Progress &progress) {
    std::string error;
    std::optional<Source> source = oneStatement(options, error);
    if (!source) {
        progress.print("orvalt: " + error + "\n");
        return kExitTrouble;
    }
    // The classic layout sees the statement up to its first NUL; so do
    // positions. The modern layout keeps NUL bytes as any other.
    std::string_view statement = source->statement;
    if (options.engine.layout == orvalt::Layout::kClassic)
        statement = statement.substr(0, statement.find('\0'));

    const bool crlf = source->crlf;
    orvalt::Options formatOptions = options.engine;
    formatOptions.lineEnd = crlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    formatOptions.keepPositions = true;
    const orvalt::Result result = orvalt::format(statement, formatOptions);

    const std::string prefix = source->name + ':' + std::to_string(source->line) + ": ";
    const std::int64_t position = *options.at;
    const bool chars = options.atUnit == orvalt::Unit::kChar;
    const Placement p = place(result, position, options.atUnit);
    std::string messages;
    if (options.reports != Reports::kNone) {
        for (std::string_view report : result.reports) {
            while (!report.empty()) {
                auto end = report.find("\r\n");
                messages += prefix;
                messages += report.substr(0, end);
                messages += '\n';
                report.remove_prefix(end == std::string_view::npos ? report.size() : end + 2);
            }
        }
    }
    int status = result.code == orvalt::Code::kFormatted ? kExitOk : kExitIncomplete;
    std::string text;
    switch (p.kind) {
        case Placement::Kind::kOutside: {
            const std::int64_t length = lengthIn(statement, options.atUnit);
            progress.print(
                prefix + "position " + std::to_string(position) +
                " is outside the statement, which has " + std::to_string(length) +
                (chars ? " characters (counted from 1)\n" : " bytes (counted from 0)\n"));
            return kExitTrouble;
        }
        case Placement::Kind::kCutOff:
            appendMarked(text, result, nullptr, crlf);
            messages += prefix + "position " + std::to_string(position) +
                        " is in the part of the statement that was cut off at the capacity\n";
            status = kExitIncomplete;
            break;
        case Placement::Kind::kInside:
            appendMarked(text, result, &p.location, crlf);
            messages += prefix + "position " + std::to_string(position) + " is at line " +
                        std::to_string(p.location.line) + ", column " +
                        std::to_string(p.location.column) + " of the formatted statement\n";
            break;
    }
    if (!out.write(text, error)) {
        progress.print("orvalt: " + error + "\n");
        return kExitTrouble;
    }
    progress.print(messages);
    return status;
}

}  // namespace orvalt::cli
