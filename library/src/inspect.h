// A look inside one call, for tests and tools: the statement prepared as
// ORVALT prepares it, its key words, and the answers of the nesting queries.
// Not part of the installed interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvalt::inspect {

struct RowInfo {
    int position;  // offset in the prepared statement
    int kind;      // 0 select, 1 from, 2 where, 3 group by, 4 having, 5 union,
                   // 6 insert, 7 update, 8 set, 9 delete, 10 create,
                   // 11 order by, 12 values
    int depth;     // -1 outside every select scope
    int scopeEnd;  // -1 when the row has none
};

class Analysis {
  public:
    // Prepares the statement (trimming, CR LF removal, case folding), finds
    // literals and key words, and marks depths and scope ends.
    explicit Analysis(std::string_view statement);
    ~Analysis();
    Analysis(const Analysis &) = delete;
    Analysis &operator=(const Analysis &) = delete;

    const std::string &prepared() const;  // the verbatim copy
    int endOfText() const;
    const std::vector<RowInfo> &rows() const;
    bool insideLiteral(int position) const;  // inside any protected region
    // Protected regions: first and last position in the prepared statement.
    std::vector<std::pair<int, int>> regions() const;
    int scopeEnd(int row) const;  // computed afresh from the text
    int runStart(int row) const;
    int nextRow(int position) const;          // -1 when none
    int governingClause(int position) const;  // -1 when no row is at or before

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace orvalt::inspect
