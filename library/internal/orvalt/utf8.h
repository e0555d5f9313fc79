// The few facts about UTF-8 that the engine's surfaces need: which bytes
// continue a character, how long a sequence is by its first byte, how many
// characters a text holds, its characters one by one, and where a text cut inside a character ends
// whole. Internal (not installed): the tool, the extensions, the Python and
// web modules and the desktop program include it through orvalt::utf8.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvalt::utf8 {

constexpr bool isContinuation(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// The bytes of the sequence that `lead` starts; 1 for ASCII and for a byte
// that starts none.
constexpr std::size_t sequenceLength(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// Characters in `text`: the bytes that continue none.
constexpr std::size_t countCharacters(std::string_view text) {
    std::size_t n = 0;
    for (const char ch : text) n += !isContinuation(ch);
    return n;
}

// The first character of `text` (not empty), taken off it; a byte that
// starts no complete character stands for itself.
constexpr char32_t takeCharacter(std::string_view &text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : sequenceLength(text[0]);
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    std::size_t n = 1;
    for (; n < length && n < text.size() && isContinuation(text[n]); ++n)
        c = (c << 6) | (static_cast<unsigned char>(text[n]) & 0x3F);
    if (n < length) c = lead;
    text.remove_prefix(n);
    return c;
}

// The length of `text` without an incomplete sequence at its end, as a cut
// at a byte count may leave one. Only the last four bytes are looked at: a
// longer run of continuation bytes is no sequence a cut made.
constexpr std::size_t completeLength(std::string_view text) {
    std::size_t start = text.size();
    for (int back = 0; back < 4 && start > 0; ++back) {
        const char ch = text[--start];
        if (isContinuation(ch)) continue;
        return text.size() - start >= sequenceLength(ch) ? text.size() : start;
    }
    return text.size();
}

}  // namespace orvalt::utf8
