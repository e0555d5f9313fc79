// The last phase: the nodes as text. A group stays on one line when the
// text from the start of its line to its end, and on to the next line
// break after it, fits the width; an outer group is decided before the
// groups inside it.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "modern/doc.h"
#include "modern/tokens.h"
#include "orvalt/format.h"
#include "position_map.h"

namespace orvalt::detail::modern {

class Printer;

// Writes the text into `out`, a statement's document at a time; with
// `pieces`, where each token's bytes went.
class Print {
  public:
    Print(std::string_view text, const Tokens &tokens, int width, LineEnd lineEnd,
          std::pmr::string &out, std::vector<Piece> *pieces);
    ~Print();
    Print(const Print &) = delete;
    Print &operator=(const Print &) = delete;

    void add(const Doc &doc);
    // No whitespace at the end, even inside a quote or comment the text
    // leaves open.
    void finish();

  private:
    std::pmr::memory_resource *memory_;
    Printer *printer_;
};

}  // namespace orvalt::detail::modern
