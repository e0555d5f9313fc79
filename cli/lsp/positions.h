// Positions of the protocol (a line and a character offset within it) and
// byte offsets into a document's UTF-8 text, in either of the encodings a
// client can count characters in.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvalt::cli::lsp {

enum class Encoding : std::uint8_t {
    kUtf16,  // the protocol's default: UTF-16 code units
    kUtf8,   // bytes, when the client offers "utf-8"
};

struct Position {
    std::int64_t line = 0;
    std::int64_t character = 0;
};

// The line starts of a text, for turning positions into offsets. Lines end
// at LF, CR LF or a lone CR, as the protocol counts them.
class LineIndex {
  public:
    explicit LineIndex(std::string_view text);

    // The byte offset of `p`; a character past the end of its line names
    // the line's end, a line past the last names the text's end, and a
    // position inside a character names the character's start.
    std::int64_t offset(Position p, Encoding encoding) const;

  private:
    std::string_view text_;
    std::vector<std::int64_t> starts_;
};

// Turns increasing byte offsets into positions, in one pass over the text
// however many offsets are asked for.
class PositionWalker {
  public:
    PositionWalker(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {}

    // `offset` must not be less than the one asked for before.
    Position at(std::int64_t offset);

  private:
    std::string_view text_;
    Encoding encoding_;
    std::int64_t offset_ = 0;
    Position position_;
};

// The length of a UTF-8 character that starts with `lead` (1 for a byte that
// starts none), and the code units UTF-16 needs for it.
inline int utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    return 1;
}

}  // namespace orvalt::cli::lsp
