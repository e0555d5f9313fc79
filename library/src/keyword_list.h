// The thirteen clause key words, in the order of their kind codes: the one
// list that the engine's Kind enum, its key-word table and the names that
// tests and tools print are all made from.
//
// X(name, text, breaksAtComma, mayStart)
//   text           what is searched for; every text but "values" ends in a
//                  space, which is part of the match
//   breaksAtComma  the clause's items start lines at commas; otherwise at
//                  " and " and " or "
//   mayStart       the key word may be the statement's first
#pragma once

#define ORVALT_KEYWORDS(X)               \
    X(Select, "select ", true, true)     \
    X(From, "from ", true, false)        \
    X(Where, "where ", false, false)     \
    X(GroupBy, "group by ", true, false) \
    X(Having, "having ", false, false)   \
    X(Union, "union ", true, false)      \
    X(Insert, "insert ", true, true)     \
    X(Update, "update ", true, true)     \
    X(Set, "set ", true, false)          \
    X(Delete, "delete ", true, true)     \
    X(Create, "create ", true, true)     \
    X(OrderBy, "order by ", true, false) \
    X(Values, "values", false, false)
