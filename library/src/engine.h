// The engine's working state for one call, and the phases that fill it.
//
// Every position is an offset into the prepared statement; the search copy
// (letters folded to lower case) and the verbatim copy name the same
// characters at the same offsets. Each phase reads what the earlier ones
// left in the Call and adds its own tables; nothing outlives the call.
#pragma once

#include <array>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "arena.h"
#include "keywords.h"
#include "orvalt/format.h"
#include "position_map.h"

namespace orvalt::detail {

using Pos = std::int32_t;
inline constexpr Pos kNone = -1;

// Limits of the tables; past them the statement is formatted as far as the
// tables reach. kMaxLiterals counts every protected region.
inline constexpr int kMaxLiterals = 16000;
inline constexpr int kMaxPerKeyword = 10;
inline constexpr int kMaxBreaks = 4096;

// Zero bytes after the search copy, so that the scan may read whole blocks.
inline constexpr std::size_t kScanPadding = 16;

// A row's place in Call::rows; kNoRow where a query finds none.
using RowIndex = int;
inline constexpr RowIndex kNoRow = -1;

// One recognised key word.
struct Row {
    Pos pos;
    Kind kind;
    int depth = -1;         // nesting depth of its select scope
    Pos scopeEnd = kNone;   // as stored by depth marking
    int indent = 0;         // column of the key word's line, set while formatting
    Pos freshScopeEnd = 0;  // the scope end computed from the text at pos
    RowIndex runStart = 0;  // first row of the block of rows sharing scopeEnd
};

// Text that formatting leaves exactly as it is: a quoted literal or name, a
// dollar quote, a comment, or (kRest) everything from the first region that
// the full table has no place for. open and close are its first and last
// bytes.
enum class RegionKind : std::uint8_t { kQuoted, kComment, kRest };
struct Region {
    Pos open;
    Pos close;
    RegionKind kind;
};

struct Break {
    Pos at;          // insertion point
    bool lineBreak;  // CR LF before the spaces
    int spaces;
};

struct Call {
    explicit Call(Arena *mem)
        : memory(mem),
          regions(mem),
          lineEnds(mem),
          pieces(mem),
          commas(mem),
          connectives(mem),
          parens(mem),
          parenAnswer(mem),
          rows(mem),
          breaks(mem) {}

    Arena *memory;
    Dialect dialect = Dialect::kStandard;
    LineEnd lineEnd = LineEnd::kCrLf;
    bool cutLikeCrLf = false;
    bool keepPositions = false;
    bool scanned = false;  // preparation also did the scan

    // Both copies hold end + 1 characters, the last one a NUL, so that a
    // look ahead stops at the end by itself.
    const char *search = "";    // lower-case copy, all searches run on it
    const char *verbatim = "";  // the caller's letter case; the output is cut from it
    Pos end = 0;                // position of the terminating NUL

    Table<Region> regions;  // in text order
    // Line ends that close a "--" comment or join two string constants: a
    // space in the search copy; "\n" in the verbatim copy, written as the
    // call's line end, or "\r", written as that lone CR.
    Table<Pos> lineEnds;
    // With keepPositions: which bytes of the statement each run of the
    // copies holds (`to` is the position in the copies).
    Table<Piece> pieces;
    Table<Pos> commas;       // "," outside regions
    Table<Pos> connectives;  // " and " and " or " outside regions (the space)
    Table<Pos> parens;       // "(" and ")" outside regions
    Table<Pos> parenAnswer;  // per paren: the scope end a scan from it reaches
    Table<Row> rows;
    int perKeyword[kKindCount] = {};  // occurrences seen of each key word
    Table<Break> breaks;
};

// Preparation: the two copies with the protected regions, then one pass
// over the search copy that records the punctuation outside them and the
// key words.
void prepare(Call &c, std::string_view statement);
void scan(Call &c);
bool insideRegion(const Call &c, Pos p);

// Key words (keywords.h has the lookup): records the one starting at p,
// when there is one and it still has a free slot; p follows a space or "(",
// or is the start.
void noteKeyword(Call &c, Pos p);
bool startsWithKnownKeyword(const Call &c);

// Nesting analysis and its queries.
void analyseNesting(Call &c);
Pos scopeEndAt(const Call &c, Pos p);
// Rows are in text order: the row at or before p, or kNoRow.
RowIndex lastRowAtOrBefore(const Call &c, Pos p);
// The first row after q, or kNoRow.
RowIndex nextRow(const Call &c, Pos q);
// The row of the clause that p belongs to, or kNoRow.
RowIndex governingClause(const Call &c, Pos p);
// The same, given last == lastRowAtOrBefore(c, p).
RowIndex governingClauseFrom(const Call &c, RowIndex last, Pos p);

// The formatting loop fills c.breaks.
enum class LoopResult { kFinished, kNoProgress };
LoopResult layOut(Call &c);

// Output assembly into dst (room for min(capacity, length) + 1 bytes, where
// length is formattedLength()). Returns the number of characters written
// and whether it was cut.
std::int64_t formattedLength(const Call &c);
struct Assembled {
    std::int64_t length;
    bool cut;
};
Assembled assemble(const Call &c, char *dst, std::int64_t capacity, std::int64_t length);
// The pieces of the statement in the assembled text (uncut offsets).
void mapPositions(const Call &c, std::vector<Piece> &out);

// Runs every phase. On kFormatted / kTruncated the text has been written
// into `output`. `report` receives the one report of the call, if any; with
// options.keepPositions, `pieces` receives the position map.
Code run(std::string_view statement, const Options &options, TextSink &output,
         std::string_view &report, std::vector<Piece> *pieces = nullptr);

}  // namespace orvalt::detail
