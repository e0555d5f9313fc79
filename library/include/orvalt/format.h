// The C++ face of the formatter: the same engine as ORVALT, without buffers
// of fixed size. Used by the command-line tool and by the C entry itself.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalt {

// What a call did; the values are the C interface's result codes.
enum class Code : int { kFormatted = 0, kTruncated = -1, kRefused = -2 };

// The largest text capacity the C interface can express.
inline constexpr int kMaxCapacity = 32767;

// Which quoting and comment forms protect their text. Every dialect knows
// '...' and "..." (a doubled quote stands for itself), -- and /* */ comments.
enum class Dialect : std::uint8_t {
    kStandard,  // PostgreSQL's: $tag$ ... $tag$, E'...'; /* */ nests; CR or LF ends --
    kMySql,     // \ escapes in '...' and "...", # comments, `names`; "-- " needs the blank
    kTSql,      // [names]; /* */ nests
    kSqlite,    // [names] and `names`; LF alone ends --
};
// "standard", "mysql", "tsql", "sqlite"; nullopt for any other name.
std::optional<Dialect> dialectNamed(std::string_view name);
std::string_view dialectName(Dialect dialect);
// The known names, for messages: "standard, mysql, tsql, sqlite".
inline constexpr std::string_view kDialectNames = "standard, mysql, tsql, sqlite";

// The line end the engine writes: CR LF as ORVALT does, or LF.
enum class LineEnd : std::uint8_t { kCrLf, kLf };
// The style of the first line end `text` holds (a lone CR counts as LF, as
// no other program writes it), or `otherwise` when it holds none.
LineEnd lineEndOf(std::string_view text, LineEnd otherwise);

// How the text is laid out.
enum class Layout : std::uint8_t {
    // The layout of ORVALT and the desktop program: one statement, the
    // clause key words of its tables, the capacity and the table limits.
    kClassic,
    // Any number of statements, groups that stay on one line when they fit
    // the width; idempotent, and nothing is refused or cut.
    kModern,
};
// "classic", "modern"; nullopt for any other name.
std::optional<Layout> layoutNamed(std::string_view name);
std::string_view layoutName(Layout layout);
inline constexpr int kDefaultWidth = 100;

// How an offset into the original statement is counted.
enum class Unit : std::uint8_t {
    kByte,  // 0-based byte offset (SQLite's sqlite3_error_offset)
    kChar,  // 1-based character of UTF-8 (PostgreSQL's "at character N")
};

// Where a position of the original statement lies in the formatted text.
struct Location {
    std::int64_t line = 1;    // 1-based line of Result::text
    std::int64_t column = 1;  // 1-based, counted in the unit that was asked for
    std::int64_t offset = 0;  // byte offset into Result::text
    // The position lies in the part that a cut removed; line, column and
    // offset then name the end of the cut text.
    bool cutOff = false;
};

struct Options {
    Layout layout = Layout::kModern;
    // The modern layout's line width: a group that fits stays on one line.
    int width = kDefaultWidth;
    // Text capacity (the classic layout only): a statement longer than this is refused, a formatted
    // text longer than this is cut to it (as ORVALT with liSQLLen).
    std::int64_t capacity = kMaxCapacity;
    Dialect dialect = Dialect::kStandard;
    LineEnd lineEnd = LineEnd::kCrLf;
    // With LineEnd::kLf: count each line end the engine writes as two bytes
    // of the capacity, so that a cut text ends where it would with CR LF
    // (where the desktop program's ends) while the statement's own bytes,
    // a CR LF inside a literal among them, stay as they are.
    bool cutLikeCrLf = false;
    // Keep the map from the statement's positions to the formatted text's,
    // so that Result::locate answers. Off by default: it costs time.
    bool keepPositions = false;
    // Serves every allocation of the call's working storage (the default
    // heap when null); running out of it gives the "Not enough memory"
    // report.
    std::pmr::memory_resource *memory = nullptr;
};

namespace detail {
class PositionMap;
struct ResultAccess;
}  // namespace detail

class Result {
  public:
    Code code = Code::kRefused;
    // The formatted text (kFormatted), the cut formatted text (kTruncated),
    // or the statement exactly as given (kRefused).
    std::string text;
    // Each report is one or two sentences, each followed by CR LF.
    std::vector<std::string> reports;
    // The modern layout: the statements the text held, and how many of them
    // are of a kind it does not lay out (passed through as they were).
    std::int64_t statements = 0;
    std::int64_t unchanged = 0;

    // Where `position` of the statement lies in `text`: a position inside
    // whitespace that formatting removed names the first character after
    // it. nullopt when the position is outside the statement, or when the
    // call was made without Options::keepPositions.
    std::optional<Location> locate(std::int64_t position, Unit unit) const;

    // Whether the call kept positions (Options::keepPositions), so that
    // locate answers.
    bool hasPositions() const { return positions_ != nullptr; }

  private:
    friend struct detail::ResultAccess;
    // Shared, so that a Result copies cheaply; nothing changes it after
    // the call.
    std::shared_ptr<const detail::PositionMap> positions_;
};

// The classic layout formats one statement: it ends at its first NUL, or at
// the end of the view; one longer than the capacity is refused. The modern
// layout formats the whole view, NUL bytes and all, and refuses nothing.
Result format(std::string_view statement, const Options &options);

// A caller's own storage for the formatted text, so that format() writes it
// in place instead of into a fresh Result::text.
class TextSink {
  public:
    // Room for `length` bytes and one more, which the engine may overwrite;
    // asked for once per call, before any byte is written.
    virtual char *room(std::size_t length) = 0;
    // The text is the first `length` bytes of that room.
    virtual void commit(std::size_t length) = 0;

  protected:
    ~TextSink() = default;
};

// As format(statement, options), but a formatted or cut text goes to
// `sink` and Result::text stays empty. A refused statement writes nothing
// there: its text is the caller's own statement. Positions are not kept.
Result format(std::string_view statement, const Options &options, TextSink &sink);

// Formats one statement as ORVALT does with a text buffer of `capacity`
// characters, in the standard dialect, with CR LF line ends.
Result format(std::string_view statement, int capacity = kMaxCapacity,
              std::pmr::memory_resource *memory = nullptr);

// Report texts, as the library writes them.
namespace report {
inline constexpr std::string_view kNoMemory = "Not enough memory to allocate string.\r\n";
inline constexpr std::string_view kUnknownToken =
    "The string starts with unknown token.\r\n"
    "Can process only SELECT,INSERT,UPDATE,DELETE,CREATE statements.\r\n";
inline constexpr std::string_view kNoProgress =
    "Unknown exception has been raised.\r\n"
    "Please contact the vendor, submit the sql string you are trying to process that causes "
    "this exception.\r\n";
inline constexpr std::string_view kTruncated =
    "During formatting the SQL string was inflated beyond the allocated buffer. The string was "
    "truncated.\r\n"
    "Allocate the longer buffer for SQL statement.\r\n";
inline constexpr std::string_view kTooLong =
    "The SQL string is longer than the buffer length passed.\r\n"
    "Pass the proper length of the buffer.\r\n";
}  // namespace report

}  // namespace orvalt
