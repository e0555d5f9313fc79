// The classes of bytes that the lexer and trimming tell apart.
#pragma once

namespace orvalt::detail {

inline bool isLineBreak(char ch) {
    return ch == '\r' || ch == '\n';
}
inline bool isRunByte(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}
// Letters, digits, "_" and 8-bit bytes continue a word: an E or a "$" right
// after one is part of that word, not the start of a quote.
inline bool isWordByte(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u >= 0x80 || ch == '_' || (ch >= '0' && ch <= '9') ||
           ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z');
}
inline bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}
inline bool isTagStart(char ch) {
    return isWordByte(ch) && !isDigit(ch);
}
// A "$" continues a name in every dialect ("v$session").
inline bool isNameByte(char ch) {
    return isWordByte(ch) || ch == '$';
}
// What may follow "--" in a dialect where a comment needs a blank after it.
inline bool isBlankOrControl(char ch) {
    const auto u = static_cast<unsigned char>(ch);
    return u <= 0x20 || u == 0x7F;
}
inline bool isHorizontalBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\f';
}

}  // namespace orvalt::detail
