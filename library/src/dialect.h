// What each dialect reads as quoted text and as comments: one row per
// dialect, in the order of the Dialect enumeration. The lexer reads only
// this table, so that a dialect differs from another in its row and
// nowhere else; the dialects' names come from it too.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "orvalt/format.h"

namespace orvalt::detail {

struct DialectForms {
    Dialect dialect;
    std::string_view name;
    // A backslash escapes the next byte in '...' and "...".
    bool backslashEscapes;
    // "..." is a string constant, not a name.
    bool doubleQuotedStrings;
    // E'...' with backslash escapes.
    bool escapeStrings;
    // $tag$ ... $tag$.
    bool dollarQuotes;
    // /* */ inside /* */ opens a further level.
    bool nestingComments;
    // # starts a comment to the end of the line.
    bool hashComments;
    // "--" starts a comment only when a blank, a control byte or the end
    // follows it.
    bool dashNeedsBlank;
    // A lone CR ends a "--" comment, as an LF does; otherwise only an LF does.
    bool crEndsComments;
    // `names`, a doubled ` standing for itself.
    bool backtickNames;
    // [names]; with bracketDoubling, "]]" stands for a "]" inside them.
    bool bracketNames;
    bool bracketDoubling;
    // What the modern layout also reads, as the dialect's clients do:
    // @name and @@name are parameters (variables);
    bool atNames;
    // #temp and ##temp are names;
    bool hashNames;
    // a line holding only "go" ends a batch (sqlcmd);
    bool goBatches;
    // "delimiter X" changes the statement end (the mysql client);
    bool delimiterCommand;
    // the BEGIN ... END body of CREATE FUNCTION, PROCEDURE or TRIGGER holds
    // statements, whose ";" ends none.
    bool routineBodies;
};

// clang-format off
inline constexpr DialectForms kDialectForms[] = {
    //  dialect            name        \esc   "str   E''    $$     nest   #      "-- "  CR     `      [      ]]     @      #name  go     delim  bodies
    {Dialect::kStandard, "standard", false, false, true,  true,  true,  false, false, true,  false, false, false, false, false, false, false, false},
    {Dialect::kMySql,    "mysql",    true,  true,  false, false, false, true,  true,  false, true,  false, false, true,  false, false, true,  true},
    {Dialect::kTSql,     "tsql",     false, false, false, false, true,  false, false, true,  false, true,  true,  true,  true,  true,  false, true},
    {Dialect::kSqlite,   "sqlite",   false, false, false, false, false, false, false, false, true,  true,  false, true,  false, false, false, false},
};
// clang-format on
inline constexpr std::size_t kDialectCount = std::size(kDialectForms);

constexpr bool rowsFollowTheEnumeration() {
    for (std::size_t i = 0; i < kDialectCount; ++i)
        if (static_cast<std::size_t>(kDialectForms[i].dialect) != i) return false;
    return true;
}
static_assert(rowsFollowTheEnumeration(), "one row per dialect, in the enumeration's order");

inline constexpr const DialectForms &formsOf(Dialect d) {
    return kDialectForms[static_cast<std::size_t>(d)];
}

// The names joined by ", ", as the public header spells them for messages.
constexpr bool namesListedAs(std::string_view list) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < kDialectCount; ++i) {
        const std::string_view name = kDialectForms[i].name;
        if (i > 0) {
            if (list.substr(at, 2) != ", ") return false;
            at += 2;
        }
        if (list.substr(at, name.size()) != name) return false;
        at += name.size();
    }
    return at == list.size();
}
static_assert(namesListedAs(kDialectNames), "kDialectNames lists the rows' names in order");

}  // namespace orvalt::detail
