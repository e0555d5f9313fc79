/*
 * Converts both ways between byte offsets and line/character positions, with both directions
 * measuring characters by the same two helpers so that they agree on malformed bytes too.
 * LineIndex scans the text once for line starts, then walks just the one line a position names.
 * PositionWalker keeps its place between calls and goes only forward. Both hold views, so the text
 * must outlive them unchanged.
 */
#include "lsp/positions.h"

#include <algorithm>

namespace orvalt::cli::lsp {
namespace {

// The length of the character at `i`, no longer than what is left; a
// malformed sequence counts byte by byte.
std::int64_t characterAt(std::string_view text, std::int64_t i) {
    const auto lead = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    const std::int64_t n = utf8Length(lead);
    // Checked before the loop so that it never reads past the end of the text.
    if (i + n > static_cast<std::int64_t>(text.size())) return 1;
    for (std::int64_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[static_cast<std::size_t>(i + k)]) & 0xC0) != 0x80)
            return 1;
    return n;
}

std::int64_t unitsOf(std::int64_t bytes, Encoding encoding) {
    if (encoding == Encoding::kUtf8) return bytes;
    // Four-byte characters lie above U+FFFF and take a surrogate pair in UTF-16.
    return bytes == 4 ? 2 : 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In CR LF only the LF adds a start: "a\r\nb" gives 0 and 3. A final line end adds an
        // empty last line.
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts_.push_back(static_cast<std::int64_t>(i + 1));
    }
}

std::int64_t LineIndex::offset(Position p, Encoding encoding) const {
    const auto size = static_cast<std::int64_t>(text_.size());
    if (p.line < 0) return 0;
    if (p.line >= static_cast<std::int64_t>(starts_.size())) return size;
    std::int64_t i = starts_[static_cast<std::size_t>(p.line)];
    std::int64_t end = p.line + 1 < static_cast<std::int64_t>(starts_.size())
                           ? starts_[static_cast<std::size_t>(p.line + 1)]
                           : size;
    // The line end is not part of the line's characters.
    while (end > i && (text_[static_cast<std::size_t>(end - 1)] == '\n' ||
                       text_[static_cast<std::size_t>(end - 1)] == '\r'))
        --end;
    for (std::int64_t units = 0; i < end;) {
        const std::int64_t n = characterAt(text_, i);
        const std::int64_t u = unitsOf(n, encoding);
        // Stops before a character that would overshoot: character 1 at a surrogate pair gives 0 +
        // 2 > 1, so its start.
        if (units + u > p.character) break;
        units += u;
        i += n;
    }
    return i;
}

Position PositionWalker::at(std::int64_t offset) {
    offset = std::min(offset, static_cast<std::int64_t>(text_.size()));
    while (offset_ < offset) {
        const char c = text_[static_cast<std::size_t>(offset_)];
        if (c == '\n' || c == '\r') {
            // CR LF is one line end; the offset between them stays on the
            // CR's line.
            if (c == '\r' && offset_ + 1 < static_cast<std::int64_t>(text_.size()) &&
                text_[static_cast<std::size_t>(offset_ + 1)] == '\n') {
                // The next call resumes at the LF, which then ends the line.
                if (offset_ + 1 == offset) {
                    ++position_.character;
                    ++offset_;
                    break;
                }
                ++offset_;
            }
            ++offset_;
            ++position_.line;
            position_.character = 0;
            continue;
        }
        const std::int64_t n = characterAt(text_, offset_);
        position_.character += unitsOf(n, encoding_);
        offset_ += n;
    }
    return position_;
}

}  // namespace orvalt::cli::lsp
