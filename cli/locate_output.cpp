#include "locate_output.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "input.h"

namespace orvalt::cli {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitIncomplete = 1;
constexpr int kExitTrouble = 2;

// One statement is a few kilobytes; this only keeps a wrong input (a whole
// log given to --at) from filling the memory.
constexpr std::size_t kMaxInput = 64 * 1024 * 1024;

bool continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Characters (UTF-8) or bytes of `text`.
std::int64_t length_in(std::string_view text, orvalt::Unit unit) {
    if (unit == orvalt::Unit::kByte) return static_cast<std::int64_t>(text.size());
    return static_cast<std::int64_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !continuation(c); }));
}

void print_error(const std::string &message) {
    std::fprintf(stderr, "orvalt: %s\n", message.c_str());
}

// The statement --at looks into, and where the input holds it.
struct Source {
    std::string statement;
    std::string name;
    std::uint64_t line = 1;
};

bool read_all(const std::string &path, std::string &data, std::string &error) {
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

// The one statement of the inputs: a whole input with --whole, else the one
// non-empty line (without the CR of a CR LF line end).
std::optional<Source> one_statement(const Options &options, std::string &error) {
    const char *const one =
        "--at and --at-byte take one statement: a single line, or one FILE with --whole";
    if (options.whole && options.inputs.size() != 1) {
        error = one;
        return std::nullopt;
    }
    std::optional<Source> found;
    for (const std::string &path : options.inputs) {
        std::string data;
        if (!read_all(path, data, error)) return std::nullopt;
        if (options.whole) return Source{std::move(data), display_name(path), 1};
        std::string_view rest = data;
        for (std::uint64_t line = 1; !rest.empty(); ++line) {
            auto lf = rest.find('\n');
            std::string_view text = rest.substr(0, lf);
            rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
            if (lf != std::string_view::npos && text.ends_with('\r')) text.remove_suffix(1);
            if (text.empty()) continue;
            if (found) {
                error = display_name(path) + ':' + std::to_string(line) + ": a second statement; " +
                        one;
                return std::nullopt;
            }
            found = Source{std::string(text), display_name(path), line};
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

void append_marked(std::string &out, const orvalt::Result &result, const orvalt::Location *marker,
                   bool crlf) {
    // The engine writes the line ends asked for; a refused statement keeps
    // its own.
    const std::string_view text = result.text;
    const std::string_view eol = crlf ? "\r\n" : "\n";
    if (marker == nullptr) {
        out += text;
        out += eol;
        out += eol;
        return;
    }
    const auto at = std::min(static_cast<std::size_t>(marker->offset), text.size());
    const auto lf_before = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    const std::size_t start = lf_before == std::string_view::npos ? 0 : lf_before + 1;
    const auto lf_after = text.find('\n', at);
    out += text.substr(0, lf_after == std::string_view::npos ? text.size() : lf_after + 1);
    if (lf_after == std::string_view::npos) out += eol;
    // A TAB stays a TAB so that the marker lines up however the terminal
    // expands it; every other character, one byte or several, is one space.
    for (char c : text.substr(start, at - start)) {
        if (c == '\t')
            out += '\t';
        else if (!continuation(c) && c != '\r')
            out += ' ';
    }
    out += '^';
    out += eol;
    if (lf_after != std::string_view::npos) {
        out += text.substr(lf_after + 1);
        out += eol;
    }
    out += eol;
}

int show_position(const Options &options, Output &out) {
    std::string error;
    std::optional<Source> source = one_statement(options, error);
    if (!source) {
        print_error(error);
        return kExitTrouble;
    }
    // The library sees the statement up to its first NUL; so do positions.
    std::string_view statement = source->statement;
    statement = statement.substr(0, statement.find('\0'));

    orvalt::Options format_options;
    format_options.capacity = options.capacity;
    format_options.lineEnd = options.crlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    format_options.keepPositions = true;
    const orvalt::Result result = orvalt::format(statement, format_options);

    const std::string prefix = source->name + ':' + std::to_string(source->line) + ": ";
    const std::int64_t position = *options.at;
    const bool chars = options.at_unit == orvalt::Unit::kChar;
    const Placement p = place(result, position, options.at_unit);
    std::string messages;
    if (!options.quiet) {
        for (std::string_view report : result.reports) {
            while (!report.empty()) {
                auto crlf = report.find("\r\n");
                messages += prefix;
                messages += report.substr(0, crlf);
                messages += '\n';
                report.remove_prefix(crlf == std::string_view::npos ? report.size() : crlf + 2);
            }
        }
    }
    int status = result.code == orvalt::kFormatted ? kExitOk : kExitIncomplete;
    std::string text;
    switch (p.kind) {
        case Placement::Kind::kOutside: {
            const std::int64_t length = length_in(statement, options.at_unit);
            std::fprintf(stderr, "%sposition %lld is outside the statement, which has %lld %s%s\n",
                         prefix.c_str(), static_cast<long long>(position),
                         static_cast<long long>(length), chars ? "characters" : "bytes",
                         chars ? " (counted from 1)" : " (counted from 0)");
            return kExitTrouble;
        }
        case Placement::Kind::kCutOff:
            append_marked(text, result, nullptr, options.crlf);
            messages += prefix + "position " + std::to_string(position) +
                        " is in the part of the statement that was cut off at the capacity\n";
            status = kExitIncomplete;
            break;
        case Placement::Kind::kInside:
            append_marked(text, result, &p.location, options.crlf);
            messages += prefix + "position " + std::to_string(position) + " is at line " +
                        std::to_string(p.location.line) + ", column " +
                        std::to_string(p.location.column) + " of the formatted statement\n";
            break;
    }
    if (!out.write(text, error)) {
        print_error(error);
        return kExitTrouble;
    }
    std::fputs(messages.c_str(), stderr);
    return status;
}

}  // namespace orvalt::cli
