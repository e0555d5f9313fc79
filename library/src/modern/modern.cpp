// The modern layout's phases in their order, over one arena per call.
#include "modern/modern.h"

#include <cstring>
#include <limits>
#include <memory_resource>

#include "modern/doc.h"
#include "modern/printer.h"
#include "modern/structure.h"
#include "modern/tokens.h"

namespace orvalt::detail::modern {

void run(std::string_view text, const Options &options, TextSink &output,
         std::vector<Piece> *pieces, Counts &counts) {
    if (pieces) pieces->clear();
    if (text.size() >= std::numeric_limits<Pos>::max()) {
        // Past what a token's position can name: the text as it is.
        char *room = output.room(text.size());
        std::memcpy(room, text.data(), text.size());
        output.commit(text.size());
        if (pieces) pieces->push_back({0, 0, static_cast<std::int64_t>(text.size())});
        counts.statements = counts.unchanged = 1;
        return;
    }
    std::pmr::memory_resource *upstream =
        options.memory ? options.memory : std::pmr::new_delete_resource();
    // Most statements are short: their tables fit on the stack.
    alignas(std::max_align_t) char local[24576];
    std::pmr::monotonic_buffer_resource arena(local, sizeof local, upstream);
    Tokens tokens(&arena);
    tokenize(text, options.dialect, tokens);
    // One statement's structure at a time: the nodes of a long text's
    // statements are never all held at once.
    Doc doc(&arena);
    std::pmr::string out(&arena);
    Structure statements(text, tokens, options.dialect, doc, counts);
    Print print(text, tokens, options.width > 0 ? options.width : kDefaultWidth, options.lineEnd,
                out, pieces);
    while (statements.next()) print.add(doc);
    print.finish();
    char *room = output.room(out.size());
    if (!out.empty()) std::memcpy(room, out.data(), out.size());
    output.commit(out.size());
}

}  // namespace orvalt::detail::modern
