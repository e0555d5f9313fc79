#include "digest.h"

#include <getopt.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "exit_status.h"
#include "input.h"
#include "json_object.h"
#include "lines.h"
#include "options.h"
#include "orvalt/digest.h"
#include "orvalt/format.h"
#include "output.h"
#include "pg_log.h"
#include "progress.h"
#include "system.h"
#include "visible.h"

namespace orvalt::cli {

namespace {

constexpr std::size_t kReadSize = 1024 * 1024;
// A line, and a statement gathered over several lines, is kept up to this
// many bytes; the rest of it is dropped (the shape is that of its start).
constexpr std::size_t kMaxLine = 4 * 1024 * 1024;
// Sessions whose last statement waits for its duration line; a server log
// of many short connections is forgotten in steps of this many.
constexpr std::size_t kMaxSessions = 1 << 16;

const char kDigestUsage[] =
    "Usage: orvalt digest [OPTIONS] [FILE...]\n"
    "Groups SQL statements by their shape: the same query with other constants,\n"
    "whitespace, key-word case, comments or lengths of constant lists is one group.\n"
    "Reads one statement per line from the FILEs, or standard input when there is\n"
    "none or a FILE is '-'.\n"
    "\n"
    "      --pg-log        the FILEs are PostgreSQL server logs (stderr format with\n"
    "                      any log_line_prefix, or jsonlog): the statements that\n"
    "                      log_statement and log_min_duration_statement log, their\n"
    "                      durations, and the errors with their statements\n"
    "      --sort KEY      count (default), duration (total time), errors, first\n"
    "                      (in the order the shapes first appear)\n"
    "      --top N         only the first N groups\n"
    "      --json          one JSON object per group and line, for other programs\n"
    "      --dialect NAME  quoting and comment forms: standard (default), mysql, tsql,\n"
    "                      sqlite\n"
    "      --width N       line width of the shapes' layout (default 100)\n"
    "  -j, --jobs N        read a regular file of statements one a line on N\n"
    "                      threads at once (default: the number of cores)\n"
    "  -o, --output FILE   write to FILE instead of standard output\n"
    "  -q, --quiet         nothing on standard error but failures\n"
    "      --no-progress   no progress bar\n"
    "  -h, --help          show this help and exit\n"
    "\n"
    "Each group shows its fingerprint (16 hex digits, the same in every run and\n"
    "version, and from orvalt::fingerprint), its count and share, where it was\n"
    "first and last seen (the log's time with --pg-log), with --pg-log the total,\n"
    "mean and longest duration and the errors, then its shape laid out, its\n"
    "constants as $1, $2, ..., and one statement of the input as it was. The\n"
    "report is itself SQL: everything but the shapes is in comments.\n"
    "\n"
    "Example:\n"
    "  $ orvalt digest --pg-log --sort duration --top 20 postgresql-15-main.log\n"
    "\n"
    "Exit status: 0 when all was read and written, 2 for usage errors and\n"
    "unreadable or unwritable files.\n";

enum class SortBy { kCount, kDuration, kErrors, kFirst };

struct DigestOptions {
    std::vector<std::string> inputs;
    std::string output;
    bool pgLog = false;
    bool json = false;
    bool quiet = false;
    bool progress = true;
    SortBy sort = SortBy::kCount;
    std::uint64_t top = 0;  // 0: all
    int jobs = 0;           // 0: every core
    orvalt::Options engine;
};

// Where a statement was: the input's index and its line there.
struct Where {
    std::uint32_t input = 0;
    std::uint64_t line = 0;
};

struct Group {
    std::uint64_t fingerprint = 0;
    std::uint64_t order = 0;  // the how-many-th shape to appear
    std::uint64_t count = 0;
    std::uint64_t errors = 0;
    std::uint64_t timed = 0;  // statements with a duration
    double totalMs = 0;
    double maxMs = 0;
    std::string firstTime, lastTime;
    Where first, last;
    std::string example;
};

// An open-addressed table of slots keyed by fingerprint (already a hash,
// so its low bits pick the slot) made twice as large, of 1024 slots at
// least, with its slots placed anew; `free` tells an empty slot. The new
// mask of slot numbers.
template <class Slot, class Free>
std::size_t doubled(std::vector<Slot> &slots, Free free) {
    std::vector<Slot> old(std::max<std::size_t>(1024, slots.size() * 2));
    old.swap(slots);
    const std::size_t mask = slots.size() - 1;
    for (const Slot &s : old) {
        if (free(s)) continue;
        std::size_t i = s.fingerprint & mask;
        while (!free(slots[i])) i = (i + 1) & mask;
        slots[i] = s;
    }
    return mask;
}

// Groups by fingerprint, in the order their shapes appeared. Every
// statement looks its group up: an open-addressed table of fingerprints
// (already hashes) and group numbers, a few hundred KB for ten thousand
// shapes, stays in the cache, where the nodes of a std::unordered_map,
// found through a division, do not.
template <class G>
class ShapeTable {
  public:
    // The group of a fingerprint, and whether it is new.
    std::pair<G &, bool> find(std::uint64_t fingerprint) {
        if (!slots_.empty()) {
            for (std::size_t i = fingerprint & mask_;; i = (i + 1) & mask_) {
                const Slot &s = slots_[i];
                if (s.group == 0) break;
                if (s.fingerprint == fingerprint) return {groups_[s.group - 1], false};
            }
        }
        // At most half full: probes stay short.
        if ((groups_.size() + 1) * 2 > slots_.size()) grow();
        std::size_t i = fingerprint & mask_;
        while (slots_[i].group != 0) i = (i + 1) & mask_;
        G &g = groups_.emplace_back();
        g.fingerprint = fingerprint;
        slots_[i] = Slot{fingerprint, groups_.size()};
        return {g, true};
    }

    const std::deque<G> &all() const { return groups_; }

  private:
    void grow() {
        mask_ = doubled(slots_, [](const Slot &s) { return s.group == 0; });
    }

    struct Slot {
        std::uint64_t fingerprint = 0;
        std::uint64_t group = 0;  // its place in groups_, from 1; 0: free
    };

    // A deque: a group stays where it is while others are added.
    std::deque<G> groups_;
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

// A place in a file read in parts: the part's number in the high bits and
// the line, counted from the part's first, in the low ones, so that places
// compare in the file's order before the parts' lines are known.
constexpr int kLineBits = 40;
constexpr std::uint64_t place(std::uint64_t part, std::uint64_t line) {
    return part << kLineBits | line;
}

// A shape as one worker met it in the parts it read: only what the merge
// needs, its first statement as its place in the file, so that each
// worker, which meets most shapes, holds a few dozen bytes a shape.
struct PartGroup {
    std::uint64_t fingerprint = 0;
    std::uint64_t count = 0;
    std::uint64_t first = 0, last = 0;  // places
    std::uint64_t exampleAt = 0;        // the first statement's offset in the file
    std::uint32_t exampleLength = 0;
};

class Digest {
  public:
    explicit Digest(const orvalt::Options &engine) : engine_(engine) {}

    Group &add(std::string_view statement, std::string_view time, Where where) {
        return add(orvalt::fingerprint(statement, engine_), statement, time, where);
    }
    Group &add(std::uint64_t fingerprint, std::string_view statement, std::string_view time,
               Where where) {
        auto [g, fresh] = find(fingerprint);
        if (fresh) {
            g.example.assign(statement);
            g.firstTime.assign(time);
            g.first = where;
        }
        ++g.count;
        ++statements_;
        // Statements one a line have no time: no call for each of them.
        if (!time.empty() || !g.lastTime.empty()) g.lastTime.assign(time);
        g.last = where;
        return g;
    }

    std::uint64_t fingerprint(std::string_view statement) const {
        return orvalt::fingerprint(statement, engine_);
    }

    // Takes in the groups of input `input` read in parts, in the order of
    // their first statements, as if this digest had read them; `line` gives
    // a place's line in the file. The first statement of a new shape is
    // read back from the file. False when it cannot be (`error` says why).
    template <class Line>
    bool absorb(const std::vector<const PartGroup *> &groups, Line line, std::uint32_t input,
                const PositionedInput &in, std::string &error) {
        for (const PartGroup *g : groups) {
            auto [mine, fresh] = find(g->fingerprint);
            if (fresh) {
                mine.example.resize(g->exampleLength);
                const std::ptrdiff_t n =
                    in.read(mine.example.data(), g->exampleLength, g->exampleAt, error);
                if (n < 0) return false;
                if (static_cast<std::uint64_t>(n) != g->exampleLength) {
                    error = "the file shrank while it was read";
                    return false;
                }
                mine.first = Where{input, line(g->first)};
            }
            mine.count += g->count;
            mine.last = Where{input, line(g->last)};
            statements_ += g->count;
        }
        return true;
    }

    // In the order the shapes appeared.
    const std::deque<Group> &groups() const { return table_.all(); }
    std::uint64_t statements() const { return statements_; }

  private:
    std::pair<Group &, bool> find(std::uint64_t fingerprint) {
        auto found = table_.find(fingerprint);
        if (found.second) found.first.order = table_.all().size();
        return found;
    }

    const orvalt::Options &engine_;
    ShapeTable<Group> table_;
    std::uint64_t statements_ = 0;
};

std::string_view withoutCr(std::string_view line) {
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

bool blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\f\v") == std::string_view::npos;
}

// The statements read, told to the progress bar a thousand at a time: an
// atomic add for every statement would wait each time for the writes to the
// statement's group before it.
class Tally {
  public:
    explicit Tally(Progress &progress) : progress_(progress) {}
    Tally(const Tally &) = delete;
    Tally &operator=(const Tally &) = delete;
    ~Tally() { flush(); }

    void one() {
        if (++pending_ == 1024) flush();
    }
    void flush() {
        progress_.addStatements(pending_);
        pending_ = 0;
    }

  private:
    Progress &progress_;
    std::uint64_t pending_ = 0;
};

// The shapes one worker meets in the parts it reads. Every statement
// updates its shape's count and last place: they lie in the open-addressed
// slot beside the fingerprint, so that a statement touches one cache line
// (a table of ten thousand shapes, half a MB, stays in the core's cache);
// the rest of a shape, written once, lies apart.
class PartTable {
  public:
    // Counts statement `place` of a shape; `fresh` tells where its first
    // statement lies, for a shape not met before.
    template <class Fresh>
    void count(std::uint64_t fingerprint, std::uint64_t place, Fresh fresh) {
        if (!slots_.empty()) {
            for (std::size_t i = fingerprint & mask_;; i = (i + 1) & mask_) {
                Slot &s = slots_[i];
                if (s.count == 0) break;
                if (s.fingerprint == fingerprint) {
                    ++s.count;
                    s.last = place;
                    return;
                }
            }
        }
        // At most three quarters full: probes stay short.
        if ((firsts_.size() + 1) * 4 > slots_.size() * 3) grow();
        std::size_t i = fingerprint & mask_;
        while (slots_[i].count != 0) i = (i + 1) & mask_;
        slots_[i] = Slot{fingerprint, 1, place, static_cast<std::uint32_t>(firsts_.size())};
        First &f = firsts_.emplace_back();
        f.place = place;
        fresh(f);
    }

    struct First {
        std::uint64_t place = 0;
        std::uint64_t exampleAt = 0;  // the first statement's offset in the file
        std::uint32_t exampleLength = 0;
    };

    // Calls f(PartGroup) for each shape.
    template <class F>
    void each(F f) const {
        for (const Slot &s : slots_) {
            if (s.count == 0) continue;
            const First &first = firsts_[s.first];
            f(PartGroup{s.fingerprint, s.count, first.place, s.last, first.exampleAt,
                        first.exampleLength});
        }
    }

  private:
    void grow() {
        mask_ = doubled(slots_, [](const Slot &s) { return s.count == 0; });
    }

    struct Slot {
        std::uint64_t fingerprint = 0;
        std::uint64_t count = 0;  // 0: free
        std::uint64_t last = 0;   // a place
        std::uint32_t first = 0;  // its place in firsts_
    };

    std::vector<Slot> slots_;
    std::vector<First> firsts_;
    std::size_t mask_ = 0;
};

// What one worker gathers from the parts of a regular file of statements
// one a line that it reads: one table for all of them, so that memory
// follows the shapes and the workers, not the number of parts.
struct alignas(64) Worker {
    PartTable groups;
    std::string error;
};

// Reads part `index` of a file, the lines that start in [begin, end), into
// the worker's table; `partLines` is set to the number of them.
void digestPart(const PositionedInput &in, std::uint64_t fileBegin, std::uint64_t begin,
                std::uint64_t end, std::uint64_t index, const orvalt::Options &engine,
                Progress &progress, char *buffer, Worker &worker, std::uint64_t &partLines) {
    // Counted here and stored once: the parts' counts share cache lines.
    std::uint64_t lines = 0;
    std::uint64_t at = begin;  // where the next read starts
    std::string held;          // the start of a line that a read cut
    bool cut = false;
    bool skipping = begin > fileBegin;  // the line the part starts in is the last part's
    if (skipping) {
        char before = 0;
        if (in.read(&before, 1, begin - 1, worker.error) != 1) {
            if (worker.error.empty()) worker.error = "the file shrank while it was read";
            return;
        }
        skipping = before != '\n';
    }
    std::uint64_t lineStart = begin;
    Tally tally(progress);
    auto statement = [&](std::string_view line) {
        ++lines;
        line = withoutCr(line);
        if (blank(line)) return;
        worker.groups.count(orvalt::fingerprint(line, engine), place(index, lines),
                            [&](PartTable::First &f) {
                                f.exampleAt = lineStart;
                                f.exampleLength = static_cast<std::uint32_t>(line.size());
                            });
        tally.one();
    };
    while (lineStart < end || skipping) {
        const std::ptrdiff_t n = in.read(buffer, kReadSize, at, worker.error);
        if (n < 0) return;
        if (n == 0) break;
        const auto got = static_cast<std::uint64_t>(n);
        progress.addRead(at < end ? std::min(got, end - at) : 0);
        std::string_view data(buffer, static_cast<std::size_t>(n));
        const std::uint64_t dataStart = at;
        at += got;
        while (!data.empty()) {
            const auto lf = data.find('\n');
            if (lf == std::string_view::npos) {
                if (!skipping && !cut) {
                    const std::size_t room = kMaxLine - held.size();
                    held.append(data.substr(0, room));
                    cut = data.size() > room;
                }
                break;
            }
            const std::uint64_t next =
                dataStart + static_cast<std::uint64_t>(data.data() - buffer) + lf + 1;
            if (skipping) {
                skipping = false;
            } else if (held.empty() && !cut) {
                statement(data.substr(0, lf));
            } else {
                if (!cut) {
                    const std::size_t room = kMaxLine - held.size();
                    held.append(data.substr(0, std::min(lf, room)));
                }
                statement(held);
                held.clear();
                cut = false;
            }
            data.remove_prefix(lf + 1);
            lineStart = next;
            if (lineStart >= end) break;
        }
    }
    // The file's last line, without a line end.
    if (!skipping && lineStart < end && (!held.empty() || cut)) statement(held);
    partLines = lines;
}

// A server log: LOG lines of statements and durations, errors with their
// statements, each line of a message's continuation after a TAB.
class LogDigest {
  public:
    LogDigest(Digest &digest, Progress &progress) : digest_(digest), tally_(progress) {}

    void line(std::string_view text, Where where) {
        if (text.starts_with('\t')) {
            if (active_) extend(withoutCr(text.substr(1)), true);
            return;
        }
        if (text.starts_with('{')) {
            finish();
            json(text, where);
            return;
        }
        const std::optional<Tagged> t = tagged(text);
        if (!t) {
            finish();
            return;
        }
        const bool statement = t->tag == "STATEMENT";
        if (statement || t->tag == "DETAIL" || t->tag == "HINT" || t->tag == "QUERY" ||
            t->tag == "CONTEXT" || t->tag == "LOCATION") {
            field_ = active_ && statement ? &statement_ : nullptr;
            if (field_) extend(withoutCr(t->text), false);
            return;
        }
        finish();
        active_ = true;
        where_ = where;
        severity_.assign(t->tag);
        time_.assign(timeIn(t->prefix));
        session_ = sessionOf(t->prefix);
        message_.clear();
        statement_.clear();
        field_ = &message_;
        extend(withoutCr(t->text), false);
    }

    Tally &tally() { return tally_; }

    // The entry being read is complete.
    void finish() {
        if (!active_) return;
        active_ = false;
        field_ = nullptr;
        if (severity_ == "LOG")
            logged(message_);
        else if ((severity_ == "ERROR" || severity_ == "FATAL" || severity_ == "PANIC") &&
                 !statement_.empty())
            failed(statement_);
    }

  private:
    struct Last {
        Group *group = nullptr;
        bool timed = false;
        bool failed = false;
    };

    void extend(std::string_view text, bool newLine) {
        if (field_ == nullptr) return;
        const std::size_t need = text.size() + (newLine ? 1 : 0);
        if (field_->size() + need > kMaxLine) return;
        if (newLine) *field_ += '\n';
        field_->append(text);
    }

    // The server process: "[pid]" in the prefix (%p), else the prefix
    // without its time, which then names the session as well as it can.
    static std::size_t sessionOf(std::string_view prefix) {
        for (std::size_t open = prefix.find('['); open != std::string_view::npos;
             open = prefix.find('[', open + 1)) {
            std::size_t k = open + 1;
            while (k < prefix.size() && prefix[k] >= '0' && prefix[k] <= '9') ++k;
            if (k > open + 1 && k < prefix.size() && prefix[k] == ']')
                return std::hash<std::string_view>{}(prefix.substr(open, k - open));
        }
        const std::string_view time = timeIn(prefix);
        std::string rest(prefix);
        if (const auto at = prefix.find(time); at != std::string_view::npos && !time.empty())
            rest.erase(at, time.size());
        return std::hash<std::string_view>{}(rest);
    }

    Last &last() {
        if (sessions_.size() >= kMaxSessions) sessions_.clear();
        return sessions_[session_];
    }

    // A statement the server ran: "statement: ...", "execute NAME: ...",
    // "duration: N ms" (of the session's last statement) or "duration: N ms
    // statement: ..." (one that log_statement did not log). Parse and bind
    // steps are left out: their statement is counted when it executes.
    void logged(std::string_view m) {
        std::optional<double> ms;
        if (m.starts_with("duration: ")) {
            m.remove_prefix(10);
            double value = 0;
            const auto [end, ec] = std::from_chars(m.data(), m.data() + m.size(), value);
            if (ec != std::errc()) return;
            m.remove_prefix(static_cast<std::size_t>(end - m.data()));
            if (!m.starts_with(" ms")) return;
            m.remove_prefix(3);
            ms = value;
            if (blank(m)) {
                Last &l = last();
                if (l.group && !l.timed) time(*l.group, value);
                l.timed = true;
                return;
            }
            if (!m.starts_with("  ")) return;
            m.remove_prefix(2);
        }
        std::string_view statement;
        if (m.starts_with("statement: ")) {
            statement = m.substr(11);
        } else if (m.starts_with("execute ")) {
            const auto colon = m.find(": ");
            if (colon == std::string_view::npos) return;
            statement = m.substr(colon + 2);
        } else {
            return;
        }
        Group &g = digest_.add(statement, time_, where_);
        tally_.one();
        Last &l = last();
        l = Last{&g, false, false};
        if (ms) {
            time(g, *ms);
            l.timed = true;
        }
    }

    // An error with its statement: an error of the session's last statement
    // when it is that statement (log_statement logged it before it ran),
    // else a statement of its own (one that failed before it was logged,
    // such as a syntax error).
    void failed(std::string_view statement) {
        const std::uint64_t fingerprint = digest_.fingerprint(statement);
        Last &l = last();
        if (l.group && l.group->fingerprint == fingerprint && !l.failed) {
            ++l.group->errors;
            l.failed = true;
            return;
        }
        Group &g = digest_.add(fingerprint, statement, time_, where_);
        tally_.one();
        ++g.errors;
        l = Last{&g, true, true};
    }

    static void time(Group &g, double ms) {
        ++g.timed;
        g.totalMs += ms;
        g.maxMs = std::max(g.maxMs, ms);
    }

    void json(std::string_view text, Where where) {
        severity_.clear();
        time_.clear();
        message_.clear();
        statement_.clear();
        std::string pid;
        // A line as eachLine gives it: its padding follows it.
        JsonObject object(text, kLinePadding);
        const bool ok = object.each([&](std::string_view key, std::string_view value) {
            if (key == "error_severity")
                severity_.assign(value);
            else if (key == "timestamp")
                time_.assign(value);
            else if (key == "message")
                message_.assign(value.substr(0, kMaxLine));
            else if (key == "statement")
                statement_.assign(value.substr(0, kMaxLine));
            else if (key == "pid")
                pid.assign(value);
        });
        if (!ok || severity_.empty()) return;
        session_ = std::hash<std::string_view>{}(pid);
        where_ = where;
        active_ = true;
        finish();
    }

    Digest &digest_;
    Tally tally_;
    bool active_ = false;
    Where where_;
    std::string severity_, time_, message_, statement_;
    std::string *field_ = nullptr;  // the field that a continuation line extends
    std::size_t session_ = 0;
    std::unordered_map<std::size_t, Last> sessions_;
};

void jsonString(std::string &out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plain = 0;  // the start of the bytes that need no escape
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b != '"' && b != '\\') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out += kHex[b >> 4];
                out += kHex[b & 15];
        }
    }
    out.append(s, plain, s.size() - plain);
    out += '"';
}

std::string number(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

class Report {
  public:
    Report(const DigestOptions &options, const Digest &digest,
           const std::vector<std::string> &names)
        : options_(options), digest_(digest), names_(names) {
        layout_.layout = orvalt::Layout::kModern;
        layout_.width = options.engine.width;
        layout_.dialect = options.engine.dialect;
        layout_.lineEnd = orvalt::LineEnd::kLf;
    }

    std::vector<const Group *> sorted() const {
        std::vector<const Group *> groups;
        groups.reserve(digest_.groups().size());
        for (const Group &g : digest_.groups()) groups.push_back(&g);
        const auto key = [&](const Group *g) {
            switch (options_.sort) {
                case SortBy::kDuration:
                    return g->totalMs;
                case SortBy::kErrors:
                    return static_cast<double>(g->errors);
                case SortBy::kFirst:
                    return 0.0;
                case SortBy::kCount:
                    break;
            }
            return static_cast<double>(g->count);
        };
        // Ties in the order the shapes first appeared.
        std::sort(groups.begin(), groups.end(), [&](const Group *a, const Group *b) {
            const double ka = key(a), kb = key(b);
            return ka != kb ? ka > kb : a->order < b->order;
        });
        if (options_.top > 0 && groups.size() > options_.top) groups.resize(options_.top);
        return groups;
    }

    void head(std::string &out, std::size_t shown) const {
        if (options_.json) return;
        const std::uint64_t statements = digest_.statements();
        const std::size_t shapes = digest_.groups().size();
        out += "-- " + std::to_string(statements) +
               (statements == 1 ? " statement, " : " statements, ") + std::to_string(shapes) +
               (shapes == 1 ? " shape" : " shapes");
        if (shown < digest_.groups().size()) out += ", the first " + std::to_string(shown);
        out += " by ";
        out += options_.sort == SortBy::kCount      ? "count"
               : options_.sort == SortBy::kDuration ? "total duration"
               : options_.sort == SortBy::kErrors   ? "errors"
                                                    : "first appearance";
        out += "\n\n";
    }

    void group(std::string &out, const Group &g, std::size_t rank) const {
        const std::string shape = orvalt::normalize(g.example, options_.engine);
        if (options_.json) {
            json(out, g, shape);
            return;
        }
        const double share =
            100.0 * static_cast<double>(g.count) / static_cast<double>(digest_.statements());
        out += "-- " + std::to_string(rank) + ". " + orvalt::fingerprintHex(g.fingerprint) + ": " +
               std::to_string(g.count) + (g.count == 1 ? " statement" : " statements") + " (" +
               number(share, 1) + "%), first " + seen(g.firstTime, g.first) + ", last " +
               seen(g.lastTime, g.last) + "\n";
        if (options_.pgLog) {
            out += "--    ";
            if (g.timed > 0)
                out += "duration: total " + number(g.totalMs, 3) + " ms, mean " +
                       number(g.totalMs / static_cast<double>(g.timed), 3) + " ms, max " +
                       number(g.maxMs, 3) + " ms; ";
            else
                out += "no duration; ";
            out += std::to_string(g.errors) + (g.errors == 1 ? " error\n" : " errors\n");
        }
        // What the log holds is shown, never acted on: its control bytes
        // are written visibly, as everything the tool shows of a log.
        const orvalt::Result laid = orvalt::format(shape, layout_);
        appendVisible(out, laid.text);
        out += ";\n-- for example (" + where(g.first) + "):\n";
        std::string_view example = g.example;
        for (;;) {
            const auto lf = example.find('\n');
            out += "--   ";
            appendVisible(out, withoutCr(example.substr(0, lf)));
            out += '\n';
            if (lf == std::string_view::npos) break;
            example.remove_prefix(lf + 1);
        }
        out += '\n';
    }

  private:
    std::string where(Where w) const {
        return visible(names_[w.input]) + ':' + std::to_string(w.line);
    }

    std::string seen(const std::string &time, Where w) const {
        return options_.pgLog && !time.empty() ? time : where(w);
    }

    void json(std::string &out, const Group &g, const std::string &shape) const {
        out += "{\"fingerprint\":\"" + orvalt::fingerprintHex(g.fingerprint) + "\"";
        out += ",\"count\":" + std::to_string(g.count);
        out += ",\"share\":" +
               number(static_cast<double>(g.count) / static_cast<double>(digest_.statements()), 6);
        out += ",\"first_at\":";
        jsonString(out, where(g.first));
        out += ",\"last_at\":";
        jsonString(out, where(g.last));
        if (options_.pgLog) {
            out += ",\"first_seen\":";
            jsonString(out, g.firstTime);
            out += ",\"last_seen\":";
            jsonString(out, g.lastTime);
            out += ",\"timed\":" + std::to_string(g.timed);
            out += ",\"total_ms\":" + number(g.totalMs, 3);
            out += ",\"mean_ms\":" +
                   number(g.timed ? g.totalMs / static_cast<double>(g.timed) : 0.0, 3);
            out += ",\"max_ms\":" + number(g.maxMs, 3);
            out += ",\"errors\":" + std::to_string(g.errors);
        }
        out += ",\"statement\":";
        jsonString(out, shape);
        out += ",\"example\":";
        jsonString(out, g.example);
        out += "}\n";
    }

    const DigestOptions &options_;
    const Digest &digest_;
    const std::vector<std::string> &names_;
    orvalt::Options layout_;
};

enum LongOnly : int { kPgLog = 256, kJson, kSort, kTop, kDialect, kWidth, kNoProgress };

// A file smaller than this is read by one thread: starting more costs more.
constexpr std::uint64_t kPartsFrom = 8 * 1024 * 1024;
// A file read in parts is cut into this many parts a thread, each of at
// least kSmallestPart bytes: enough for the threads to even out, few enough
// that the parts' line counts stay a few KB.
constexpr std::uint64_t kPartsPerJob = 32;
constexpr std::uint64_t kSmallestPart = 1024 * 1024;

struct Parsed {
    bool help = false;
    std::string error;
    DigestOptions options;
};

Parsed parse(std::span<const char *const> args) {
    static constexpr option kLong[] = {
        {"pg-log", no_argument, nullptr, kPgLog},
        {"json", no_argument, nullptr, kJson},
        {"sort", required_argument, nullptr, kSort},
        {"top", required_argument, nullptr, kTop},
        {"dialect", required_argument, nullptr, kDialect},
        {"width", required_argument, nullptr, kWidth},
        {"output", required_argument, nullptr, 'o'},
        {"jobs", required_argument, nullptr, 'j'},
        {"quiet", no_argument, nullptr, 'q'},
        {"no-progress", no_argument, nullptr, kNoProgress},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    Parsed p;
    DigestOptions &o = p.options;
    GetoptArguments argv("orvalt digest", args);
    const int argc = argv.argc();
    auto fail = [&](std::string message) {
        p.error = std::move(message);
        return p;
    };
    for (int c; (c = getopt_long(argc, argv.argv(), ":o:j:qh", kLong, nullptr)) != -1;) {
        const std::string_view value = optarg != nullptr ? optarg : "";
        switch (c) {
            case kPgLog:
                o.pgLog = true;
                break;
            case kJson:
                o.json = true;
                break;
            case kSort:
                if (value == "count")
                    o.sort = SortBy::kCount;
                else if (value == "duration")
                    o.sort = SortBy::kDuration;
                else if (value == "errors")
                    o.sort = SortBy::kErrors;
                else if (value == "first")
                    o.sort = SortBy::kFirst;
                else
                    return fail("--sort takes count, duration, errors or first");
                break;
            case kTop:
                if (!parseInt<std::uint64_t>(value, 1, std::numeric_limits<std::uint64_t>::max(),
                                             o.top))
                    return fail("--top needs a whole number from 1 on");
                break;
            case kDialect: {
                std::string error;
                if (!parseDialect(value, o.engine.dialect, error)) return fail(error);
                break;
            }
            case kWidth:
                if (!parseInt(value, 1, 10000, o.engine.width))
                    return fail("--width needs a whole number from 1 to 10000");
                break;
            case 'j': {
                std::string error;
                if (!parseJobs(value, o.jobs, error)) return fail(error);
                break;
            }
            case 'o':
                if (value.empty()) return fail("option '--output' needs a FILE");
                o.output = std::string(value);
                break;
            case 'q':
                o.quiet = true;
                o.progress = false;
                break;
            case kNoProgress:
                o.progress = false;
                break;
            case 'h':
                p.help = true;
                return p;
            case ':':
                return fail("an option needs a value: '" + std::string(argv[optind - 1]) + "'");
            default:
                return fail("unknown option '" +
                            std::string(optopt != 0 && optopt < 256
                                            ? std::string("-") + static_cast<char>(optopt)
                                            : std::string(argv[optind - 1])) +
                            "'");
        }
    }
    for (int i = optind; i < argc; ++i) o.inputs.emplace_back(argv[i]);
    if (o.inputs.empty()) o.inputs.emplace_back("-");
    if (o.jobs == 0) o.jobs = system::availableCores();
    return p;
}

// Reads a regular file of kPartsFrom bytes or more in parts on opt.jobs
// threads into `digest`; false when it is no such file (`error` empty: read
// it otherwise) or a part could not be read (`error` says why). There are
// many more parts than threads, each taken by the next thread free, so that
// a thread that a busy machine holds back leaves its share to the others;
// a part's lines are counted as it is read, and its groups' places become
// lines of the file once all are read.
bool inParts(const InputFile &in, const DigestOptions &opt, std::uint32_t input, Digest &digest,
             Progress &progress, std::string &error) {
    const std::optional<InputFile::Extent> extent = in.regularExtent();
    if (!extent || extent->end - extent->begin < kPartsFrom) return false;
    const std::shared_ptr<const PositionedInput> positioned = PositionedInput::of(in);
    if (!positioned) return false;
    const std::uint64_t size = extent->end - extent->begin;
    const auto jobs = static_cast<std::uint64_t>(opt.jobs);
    const std::uint64_t count =
        std::max<std::uint64_t>(1, std::min(jobs * kPartsPerJob, size / kSmallestPart));
    std::vector<std::uint64_t> lines(count);  // of each part
    std::vector<Worker> workers(jobs);
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> failed{false};
    {
        std::vector<std::jthread> threads;
        for (Worker &worker : workers)
            threads.emplace_back([&] {
                const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
                for (std::uint64_t k; !failed && (k = next++) < count;) {
                    digestPart(*positioned, extent->begin, extent->begin + size * k / count,
                               extent->begin + size * (k + 1) / count, k, opt.engine, progress,
                               buffer.get(), worker, lines[k]);
                    if (!worker.error.empty()) failed = true;
                }
            });
    }
    for (const Worker &worker : workers)
        if (!worker.error.empty()) {
            error = worker.error;
            return false;
        }
    // The workers' groups as one: counts added, the first statement and the
    // last of each shape the earliest and the latest.
    ShapeTable<PartGroup> merged;
    for (const Worker &worker : workers)
        worker.groups.each([&](const PartGroup &g) {
            auto [m, fresh] = merged.find(g.fingerprint);
            if (fresh) {
                m = g;
                return;
            }
            m.count += g.count;
            if (g.first < m.first) {
                m.first = g.first;
                m.exampleAt = g.exampleAt;
                m.exampleLength = g.exampleLength;
            }
            m.last = std::max(m.last, g.last);
        });
    std::vector<const PartGroup *> order;
    order.reserve(merged.all().size());
    for (const PartGroup &g : merged.all()) order.push_back(&g);
    std::sort(order.begin(), order.end(),
              [](const PartGroup *a, const PartGroup *b) { return a->first < b->first; });
    std::vector<std::uint64_t> before(count);  // lines before each part
    for (std::uint64_t k = 1; k < count; ++k) before[k] = before[k - 1] + lines[k - 1];
    const auto line = [&](std::uint64_t at) {
        return before[at >> kLineBits] + (at & ((std::uint64_t{1} << kLineBits) - 1));
    };
    return digest.absorb(order, line, input, *positioned, error);
}

}  // namespace

int runDigest(std::span<const char *const> args) {
    Parsed parsed = parse(args);
    if (parsed.help) {
        std::fputs(kDigestUsage, stdout);
        return std::fflush(stdout) == 0 ? kExitOk : kExitTrouble;
    }
    if (!parsed.error.empty()) {
        system::writeStandardError("orvalt digest: " + parsed.error +
                                   "\nTry 'orvalt digest --help' for more information.\n");
        return kExitTrouble;
    }
    const DigestOptions &opt = parsed.options;
    std::int64_t total = 0;
    std::vector<std::string> names;
    for (const std::string &path : opt.inputs) {
        std::string message;
        const std::optional<std::int64_t> size = InputFile::check(path, message);
        if (!size) {
            system::writeStandardError("orvalt: " + message + "\n");
            return kExitTrouble;
        }
        total = *size < 0 || total < 0 ? -1 : total + *size;
        names.push_back(displayName(path));
    }

    system::InterruptGuard guard;
    Progress progress(opt.progress && system::isTerminal(system::kStderr), total);
    std::string error;
    std::optional<Output> out = Output::open(opt.output, Output::Mode::kCreate, guard, error);
    if (!out) {
        progress.finish();
        system::writeStandardError("orvalt: " + error + "\n");
        return kExitTrouble;
    }

    // A regular file of statements one a line is read in parts by opt.jobs
    // threads (one too), each into a table of its own, merged in the file's
    // order. A server log is read by one thread: its lines are read in
    // order, to pair each duration and error with its session's statement.
    Digest digest(opt.engine);
    LogDigest log(digest, progress);
    for (std::uint32_t i = 0; i < opt.inputs.size(); ++i) {
        std::optional<InputFile> in = InputFile::open(opt.inputs[i], error);
        bool ok = in.has_value();
        std::uint64_t n = 0;  // the line being read
        if (ok && opt.pgLog) {
            progress.hold(in->isTerminal());
            ok = eachLine(
                *in, progress, kReadSize, kMaxLine, error,
                [&](std::string_view line, bool) {
                    log.line(line, Where{i, ++n});
                },
                [] { return true; });
            log.finish();
            log.tally().flush();
        } else if (ok && inParts(*in, opt, i, digest, progress, error)) {
            // read in parts
        } else if (ok && !error.empty()) {
            ok = false;  // a part could not be read
        } else if (ok) {
            progress.hold(in->isTerminal());
            Tally tally(progress);
            ok = eachLine(
                *in, progress, kReadSize, kMaxLine, error,
                [&](std::string_view line, bool) {
                    line = withoutCr(line);
                    ++n;
                    if (blank(line)) return;
                    digest.add(line, {}, Where{i, n});
                    tally.one();
                },
                [] { return true; });
        }
        if (!ok) {
            progress.finish();
            system::writeStandardError("orvalt: " + error + "\n");
            return kExitTrouble;
        }
    }

    const Report report(opt, digest, names);
    const std::vector<const Group *> groups = report.sorted();
    std::string text;
    report.head(text, groups.size());
    bool ok = true;
    for (std::size_t rank = 0; rank < groups.size() && ok; ++rank) {
        report.group(text, *groups[rank], rank + 1);
        if (text.size() >= kReadSize) {
            ok = out->write(text, error);
            text.clear();
        }
    }
    if (ok) ok = out->write(text, error) && out->commit(error);
    progress.finish();
    if (!ok) {
        system::writeStandardError("orvalt: " + error + "\n");
        return kExitTrouble;
    }
    if (!opt.quiet && !opt.output.empty())
        system::writeStandardError("orvalt: " + std::to_string(digest.statements()) +
                                   " statements, " + std::to_string(digest.groups().size()) +
                                   " shapes\n");
    return kExitOk;
}

}  // namespace orvalt::cli
