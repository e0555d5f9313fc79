// The smallest edits that turn a text into its formatted text: formatting
// changes nothing but whitespace, so each edit replaces the part of one
// whitespace run that differs, and the client's cursor and marks stay where
// they were everywhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalt::cli::lsp {

struct Edit {
    std::int64_t begin = 0;  // bytes [begin, end) of the old text
    std::int64_t end = 0;
    std::string_view text;  // within the new text
};

// The edits in order, none overlapping, their texts within `after`; nullopt when the two texts
// differ in more than whitespace (then `at` is the old text's offset where they part), which no
// edit may hide.
std::optional<std::vector<Edit>> whitespaceEdits(std::string_view before, std::string_view after,
                                                 std::int64_t &at);

}  // namespace orvalt::cli::lsp
