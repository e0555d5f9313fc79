#include "modern/modern.h"

#include <cstring>

namespace orvalt::detail::modern {

void run(std::string_view text, const Options &, TextSink &output, std::vector<Piece> *pieces,
         Counts &counts) {
    // Placeholder until the phases land: the text without its surrounding
    // whitespace.
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) text = {};
    else text = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
    char *room = output.room(text.size());
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    output.commit(text.size());
    if (pieces && !text.empty())
        pieces->push_back({static_cast<std::int64_t>(first), 0, static_cast<std::int64_t>(text.size())});
    counts.statements = text.empty() ? 0 : 1;
}

}  // namespace orvalt::detail::modern
