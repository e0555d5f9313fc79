// What the structure phase hands the printer: a flat list of nodes (the
// text's tokens with the breaks and indentation the layout puts around
// them) and the groups that the printer keeps on one line when they fit.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace orvalt::detail::modern {

enum class Op : std::uint8_t {
    kToken,       // a: the token, written as it is
    kGap,         // a: the token whose whitespace before it is kept (line ends in its style)
    kSpace,       // one space before the next text
    kLine,        // a break point of the innermost group: a space when it is flat
    kHardLine,    // a line end (none while the line is still empty)
    kBlankLine,   // one empty line before the next text
    kGroupBegin,  // a: the group
    kGroupEnd,
    kAlign,   // the indentation becomes the column here
    kIndent,  // the indentation grows by a
    kPop,     // the last kAlign or kIndent ends
};

struct Node {
    Op op;
    std::uint32_t a = 0;
    bool space = false;  // kToken: one space before it, as a kSpace node would say
};

struct Group {
    std::uint32_t begin = 0;  // its kGroupBegin and kGroupEnd nodes
    std::uint32_t end = 0;
    bool broken = false;  // holds a break the layout makes anyway
    bool fill = false;    // every item is one short token: fill lines
};

struct Doc {
    explicit Doc(std::pmr::memory_resource *memory) : nodes(memory), groups(memory) {}
    std::pmr::vector<Node> nodes;
    std::pmr::vector<Group> groups;
};

}  // namespace orvalt::detail::modern
