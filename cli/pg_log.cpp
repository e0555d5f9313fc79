#include "pg_log.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>

#include "exit_status.h"
#include "input.h"
#include "json_object.h"
#include "lines.h"
#include "locate_output.h"
#include "orvalt/format.h"
#include "progress.h"
#include "system.h"
#include "visible.h"

namespace orvalt::cli {

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kFlushSize = 1024 * 1024;
// A log line, and a statement gathered over several lines, is kept up to
// this many bytes; far beyond any capacity, and what bounds the memory.
constexpr std::size_t kMaxLine = 4 * 1024 * 1024;
constexpr std::size_t kArenaSize = 1024 * 1024;

// What starts each line of an entry after its first, so that no text of the
// log can make a line that looks like another entry's (which starts at
// column 0) or like another kind of line of this one: a line of the
// message, of the statement, the marker under it, and the line between a
// query and the statement that ran it.
constexpr std::string_view kMessageLine = "\t: ";
constexpr std::string_view kTextLine = "\t| ";
constexpr std::string_view kMarkerLine = "\t  ";
constexpr std::string_view kBetween = "\t";
// The severity tag is at the start of the line, after log_line_prefix.
constexpr std::size_t kTagWindow = 1024;

constexpr std::array<std::string_view, 11> kSeverities = {"DEBUG",  "DEBUG1",  "DEBUG2", "DEBUG3",
                                                          "DEBUG4", "DEBUG5",  "LOG",    "INFO",
                                                          "NOTICE", "WARNING", "ERROR"};
constexpr std::array<std::string_view, 2> kFatal = {"FATAL", "PANIC"};
constexpr std::array<std::string_view, 6> kAttached = {"DETAIL",  "HINT",     "QUERY",
                                                       "CONTEXT", "LOCATION", "STATEMENT"};

template <std::size_t kN>
bool oneOf(std::string_view word, const std::array<std::string_view, kN> &words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

bool isError(std::string_view severity) {
    return severity == "ERROR" || oneOf(severity, kFatal);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<Tagged> tagged(std::string_view line) {
    const std::string_view window = line.substr(0, kTagWindow);
    for (std::size_t from = 0;;) {
        const auto colon = window.find(":  ", from);
        if (colon == std::string_view::npos) return std::nullopt;
        std::size_t start = colon;
        while (start > 0 &&
               ((line[start - 1] >= 'A' && line[start - 1] <= 'Z') || isDigit(line[start - 1])))
            --start;
        const std::string_view word = line.substr(start, colon - start);
        if ((start == 0 || line[start - 1] == ' ') &&
            (oneOf(word, kSeverities) || oneOf(word, kFatal) || oneOf(word, kAttached)))
            return Tagged{line.substr(0, start), word, line.substr(colon + 3)};
        from = colon + 1;
    }
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

}  // namespace

std::string_view timeIn(std::string_view prefix) {
    constexpr std::string_view kShape = "0000-00-00 00:00:00";
    for (std::size_t i = 0; i + kShape.size() <= prefix.size(); ++i) {
        bool fits = true;
        for (std::size_t k = 0; k < kShape.size() && fits; ++k) {
            const char c = prefix[i + k];
            fits = kShape[k] == '0'   ? isDigit(c)
                   : kShape[k] == ' ' ? c == ' ' || c == 'T'
                                      : c == kShape[k];
        }
        if (!fits) continue;
        std::size_t end = i + kShape.size();
        if (end < prefix.size() && prefix[end] == '.')
            for (++end; end < prefix.size() && isDigit(prefix[end]);) ++end;
        // The zone: "UTC", "CET", "+01".
        if (end + 1 < prefix.size() && prefix[end] == ' ' && prefix[end + 1] != '[') {
            std::size_t zone = end + 1;
            while (zone < prefix.size() && prefix[zone] != ' ' && prefix[zone] != ']') ++zone;
            end = zone;
        }
        return prefix.substr(i, end - i);
    }
    return trim(prefix);
}

namespace {

// " at character N" ends the message of an error with a position.
std::optional<std::int64_t> takePosition(std::string_view message) {
    std::string_view m = trim(message);
    std::size_t digits = m.size();
    while (digits > 0 && isDigit(m[digits - 1])) --digits;
    constexpr std::string_view kAt = " at character ";
    if (digits == m.size() || !m.substr(0, digits).ends_with(kAt)) return std::nullopt;
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(m.data() + digits, m.data() + m.size(), n);
    if (ec != std::errc()) return std::nullopt;
    return n;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n <= 0) return std::nullopt;
    return n;
}

// One error of the log and what the server said about it.
struct Entry {
    std::uint64_t line = 0;  // where it starts in the log
    std::string time;
    std::string severity;
    std::string message;
    std::string statement;
    std::string query;                     // the query the statement ran, when the error lies there
    std::optional<std::int64_t> cursor;    // in the statement, 1-based characters
    std::optional<std::int64_t> internal;  // in the query
    bool tooLong = false;                  // the statement or query was kept only in part
    // The log's lines end with CR LF (a server on Windows writes its log in
    // text mode, its statements' own line breaks too).
    bool crlf = false;
};

class LogReader {
  public:
    LogReader(const Options &options, Output &out, Progress &progress)
        : options_(options),
          out_(out),
          progress_(progress),
          arenaBuffer_(std::make_unique<std::byte[]>(kArenaSize)),
          arena_(arenaBuffer_.get(), kArenaSize) {
        formatOptions_ = options.engine;
        formatOptions_.keepPositions = true;
        formatOptions_.memory = &arena_;
    }

    // False when the log could not be read or the output written (`error`).
    bool file(InputFile &in, std::string &error) {
        name_ = in.name();
        line_ = 0;
        const bool read = eachLine(
            in, progress_, kReadSize, kMaxLine, error,
            [&](std::string_view text, bool cut) {
                ++line_;
                line(text, cut);
            },
            [&] { return flush(error, false); });
        if (!read) return false;
        finish();
        return flush(error, true);
    }

  private:
    enum class Field { kNone, kMessage, kStatement, kQuery };

    void line(std::string_view text, bool cut) {
        if (text.starts_with('\t')) {
            // append_with_tabs: a field's own line breaks, each followed by a TAB.
            if (current_) extend(textOf(text.substr(1)), cut);
            return;
        }
        if (text.starts_with('{')) {
            finish();
            if (!cut) json(text);
            return;
        }
        const std::optional<Tagged> t = tagged(text);
        if (!t || !oneOf(t->tag, kAttached)) {
            // A new message, or a line of something else: the error so far is complete.
            finish();
            if (!t || !isError(t->tag)) return;
            current_.emplace();
            current_->line = line_;
            current_->time = timeIn(t->prefix);
            current_->severity = t->tag;
            // The server's own line never ends with a CR of its message.
            current_->crlf = text.ends_with('\r');
            field_ = Field::kMessage;
            extend(t->text, false, false);
            return;
        }
        if (!current_) return;
        field_ = t->tag == "STATEMENT" ? Field::kStatement
                 : t->tag == "QUERY"   ? Field::kQuery
                                       : Field::kNone;
        extend(textOf(t->text), cut, false);
    }

    // A line of the current error without the CR of a CR LF log.
    std::string_view textOf(std::string_view line) const {
        return current_->crlf && line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
    }

    // Adds a line to the field being read.
    void extend(std::string_view text, bool cut, bool newLine = true) {
        std::string *to = field_ == Field::kMessage     ? &current_->message
                          : field_ == Field::kStatement ? &current_->statement
                          : field_ == Field::kQuery     ? &current_->query
                                                        : nullptr;
        if (to == nullptr) return;
        if (field_ == Field::kMessage) {
            // A message is only shown; a piece of it will do.
            if (newLine) *to += '\n';
            to->append(text.substr(0, kMaxLine - std::min(kMaxLine, to->size())));
            return;
        }
        const std::size_t need = text.size() + (newLine ? 1 : 0);
        if (cut || to->size() + need > kMaxLine) current_->tooLong = true;
        if (to->size() + need > kMaxLine) return;
        if (newLine) *to += '\n';
        to->append(text);
    }

    void json(std::string_view text) {
        // The server writes the severity without spaces, and a quote inside
        // a value is escaped, so this finds the member itself: most lines
        // are skipped here without being parsed.
        constexpr std::string_view kSeverity = "\"error_severity\":\"";
        if (auto at = text.find(kSeverity); at != std::string_view::npos) {
            const std::string_view value = text.substr(at + kSeverity.size());
            if (!value.starts_with("ERROR\"") && !value.starts_with("FATAL\"") &&
                !value.starts_with("PANIC\""))
                return;
        }
        Entry e;
        e.line = line_;
        bool wanted = true;
        JsonObject object(text, kLinePadding);
        const bool ok = object.each([&](std::string_view key, std::string_view value) {
            if (key == "error_severity")
                wanted = isError(value), e.severity = value;
            else if (key == "timestamp")
                e.time = value;
            else if (key == "message")
                e.message = value;
            else if (key == "statement")
                e.statement = value;
            else if (key == "internal_query")
                e.query = value;
            else if (key == "cursor_position")
                e.cursor = wholeNumber(value);
            else if (key == "internal_position")
                e.internal = wholeNumber(value);
        });
        if (!ok || !wanted || e.severity.empty()) return;
        // As the stderr format writes it, so that both read alike.
        if (auto at = e.cursor ? e.cursor : e.internal)
            e.message += " at character " + std::to_string(*at);
        emit(e);
    }

    // The error being read is complete.
    void finish() {
        if (!current_) return;
        Entry &e = *current_;
        if (std::optional<std::int64_t> at = takePosition(e.message)) {
            // In the stderr format one position serves both: it is in the
            // query when the server names one.
            (e.query.empty() ? e.cursor : e.internal) = at;
        }
        emit(e);
        current_.reset();
        field_ = Field::kNone;
    }

    void emit(const Entry &e) {
        if (e.statement.empty() && e.query.empty()) return;  // nothing to show
        const std::string_view eol = asksCrlf(options_) ? "\r\n" : "\n";
        // The time and the message's first line, then its other lines.
        std::string heading = e.time;
        if (!e.time.empty()) heading += ' ';
        heading += e.severity;
        heading += ":  ";
        heading += trim(e.message);
        std::string_view linePrefix;
        for (std::string_view rest = heading;;) {
            const auto lf = rest.find('\n');
            pending_ += linePrefix;
            appendVisible(pending_, rest.substr(0, lf));
            pending_ += eol;
            if (lf == std::string_view::npos) break;
            rest.remove_prefix(lf + 1);
            linePrefix = kMessageLine;
        }
        const bool query = !e.query.empty() && (e.internal || e.statement.empty());
        if (query) show(e, e.query, e.internal);
        if (!e.statement.empty()) {
            if (query) {
                pending_ += kBetween;
                pending_ += eol;
            }
            show(e, e.statement, e.cursor);
        }
        pending_ += eol;
        progress_.addStatements(1);
    }

    void show(const Entry &e, std::string_view text, std::optional<std::int64_t> position) {
        // The classic layout ends a statement at a NUL (a jsonlog's
        // \u0000); what follows is shown after it as it is, so that none of
        // the statement is hidden.
        const std::size_t nul = formatOptions_.layout == orvalt::Layout::kClassic
                                    ? text.find('\0')
                                    : std::string_view::npos;
        orvalt::Result r = orvalt::format(text.substr(0, nul), formatOptions_);
        arena_.release();
        if (nul != std::string_view::npos) r.text.append(text.substr(nul));
        std::optional<Placement> p;
        if (position) p = place(r, *position, orvalt::Unit::kChar);
        const bool marked = p && p->kind == Placement::Kind::kInside;
        appendMarked(pending_, r, marked ? &p->location : nullptr, asksCrlf(options_),
                     Shape{kTextLine, kMarkerLine, false});
        if (p && !marked) {
            std::string where = " is outside the statement";
            if (p->kind == Placement::Kind::kCutOff)
                where = " is in the part of the statement that was cut off at the capacity";
            else if (e.tooLong && *position > 0)
                where = " is past the " + std::to_string(kMaxLine) +
                        " bytes of the statement that are shown";
            note(e, "position " + std::to_string(*position) + where);
        }
        if (e.tooLong)
            note(e, "the statement is longer than " + std::to_string(kMaxLine) +
                        " bytes; only its start is shown");
    }

    void note(const Entry &e, const std::string &text) {
        if (options_.reports == Reports::kNone) return;
        progress_.print(name_ + ':' + std::to_string(e.line) + ": " + text + '\n');
    }

    bool flush(std::string &error, bool all) {
        if (pending_.empty() || (!all && pending_.size() < kFlushSize)) return true;
        const bool ok = out_.write(pending_, error);
        pending_.clear();
        return ok;
    }

    const Options &options_;
    Output &out_;
    Progress &progress_;
    orvalt::Options formatOptions_;
    std::unique_ptr<std::byte[]> arenaBuffer_;
    std::pmr::monotonic_buffer_resource arena_;
    std::string name_;
    std::uint64_t line_ = 0;
    std::optional<Entry> current_;
    Field field_ = Field::kNone;
    std::string pending_;
};

}  // namespace

int showPgLog(const Options &options, Output &out, Progress &progress) {
    LogReader reader(options, out, progress);
    std::string error;
    for (const std::string &path : options.inputs) {
        std::optional<InputFile> in = InputFile::open(path, error);
        if (!in || !reader.file(*in, error)) {
            progress.print("orvalt: " + error + "\n");
            return kExitTrouble;
        }
    }
    return kExitOk;
}

}  // namespace orvalt::cli
