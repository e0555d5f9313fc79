// The second phase: statements, blocks, clauses, items and groups over the
// tokens, written out as the nodes the printer lays out.
#pragma once

#include <string_view>

#include "modern/doc.h"
#include "modern/modern.h"
#include "modern/tokens.h"

namespace orvalt::detail::modern {

class Builder;

// Statement by statement, so that the nodes of one statement at a time are
// held however long the text.
class Structure {
  public:
    Structure(std::string_view text, const Tokens &tokens, Dialect dialect, Doc &doc,
              Counts &counts);
    ~Structure();
    Structure(const Structure &) = delete;
    Structure &operator=(const Structure &) = delete;

    // Replaces the document's nodes and groups with those of the next
    // statement, and the comments before it; the comments after the last
    // statement come last. False when nothing is left.
    bool next();

  private:
    std::pmr::memory_resource *memory_;
    Builder *builder_;
};

}  // namespace orvalt::detail::modern
