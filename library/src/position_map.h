// The map from a statement's positions to the formatted text's, kept behind
// Result (Options::keepPositions), so that its form can change without
// touching the callers of orvalt/format.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvalt/format.h"

namespace orvalt::detail {

// Pieces of the formatted text that are bytes of the statement, in order.
struct Piece {
    std::int64_t from;  // offset in the statement
    std::int64_t to;    // offset in the formatted text
    std::int64_t length;
};

class PositionMap {
  public:
    PositionMap(std::string statement, std::vector<Piece> pieces)
        : statement_(std::move(statement)), pieces_(std::move(pieces)) {}

    // Where `position` of the statement lies in `text`, the formatted text
    // the pieces were taken from; `cut` says whether that text was cut.
    std::optional<Location> locate(std::int64_t position, Unit unit, std::string_view text,
                                   bool cut) const;

  private:
    std::string statement_;
    std::vector<Piece> pieces_;
};

// The one way into a Result's position map, for format.cpp.
struct ResultAccess {
    static void keepPositions(Result &r, std::shared_ptr<const PositionMap> positions) {
        r.positions_ = std::move(positions);
    }
};

}  // namespace orvalt::detail
