#include "lsp/edits.h"

namespace orvalt::cli::lsp {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t runEnd(std::string_view text, std::size_t i) {
    while (i < text.size() && isSpace(text[i])) ++i;
    return i;
}

}  // namespace

std::optional<std::vector<Edit>> whitespaceEdits(std::string_view before, std::string_view after,
                                                 std::int64_t &at) {
    std::vector<Edit> edits;
    edits.reserve(after.size() / 16);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < before.size() || j < after.size()) {
        const std::size_t iEnd = runEnd(before, i);
        const std::size_t jEnd = runEnd(after, j);
        std::string_view a = before.substr(i, iEnd - i);
        std::string_view b = after.substr(j, jEnd - j);
        if (a != b) {
            // Only the middle that differs; never a cut between the CR and
            // the LF of a line end, where no position of the client lies.
            std::size_t head = 0;
            while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
            if (head > 0 && a[head - 1] == '\r' && head < a.size() && a[head] == '\n') --head;
            std::size_t tail = 0;
            while (tail < a.size() - head && tail < b.size() - head &&
                   a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
                ++tail;
            if (tail > 0 && a[a.size() - tail] == '\n' && a.size() - tail > head &&
                a[a.size() - tail - 1] == '\r')
                --tail;
            edits.push_back({static_cast<std::int64_t>(i + head),
                             static_cast<std::int64_t>(iEnd - tail),
                             b.substr(head, b.size() - head - tail)});
        }
        i = iEnd;
        j = jEnd;
        // The text between whitespace runs must be the same, byte for byte.
        while (i < before.size() && j < after.size() && !isSpace(before[i]) &&
               before[i] == after[j]) {
            ++i;
            ++j;
        }
        // A run of one may stand against none in the other ("a,b" and
        // "a, b"); two different bytes, or text against the end, may not.
        const bool beforeGoesOn = i < before.size() && !isSpace(before[i]);
        const bool afterGoesOn = j < after.size() && !isSpace(after[j]);
        if ((beforeGoesOn && afterGoesOn) || (beforeGoesOn && j == after.size()) ||
            (afterGoesOn && i == before.size())) {
            at = static_cast<std::int64_t>(i);
            return std::nullopt;
        }
    }
    return edits;
}

}  // namespace orvalt::cli::lsp
