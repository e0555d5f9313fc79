#include "visible.h"

namespace orvalt::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Bytes of the UTF-8 character that starts `s` (at least 2 bytes, lead
// 0xC2 to 0xF4), 0 when it is none (overlong, surrogate, past U+10FFFF,
// a missing continuation), -1 when `s` ends before it could.
int characterLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const int length = lead < 0xC2 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 0;
    if (length == 0) return 0;
    // The second byte's range rules out overlong forms, surrogates and code
    // points past U+10FFFF.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
        if (i == 1 ? b < low || b > high : !continuation(b)) return 0;
    }
    return length;
}

void appendHex(std::string &out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

// Appends `text`; with `whole` false, returns the bytes at its end that a
// later piece may complete (a character's start, a CR before LF), unshown.
std::size_t appendSome(std::string &out, std::string_view text, LineEnds ends, bool whole) {
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Printable ASCII, TAB and LF, in runs.
        std::size_t run = i;
        while (run < text.size()) {
            const auto b = static_cast<unsigned char>(text[run]);
            if ((b < 0x20 && b != '\t' && b != '\n') || b >= 0x7F) break;
            ++run;
        }
        out.append(text, i, run - i);
        i = run;
        if (i == text.size()) break;
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\r' && ends == LineEnds::kCrLf) {
            if (i + 1 == text.size() && !whole) return 1;
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                out += "\r\n";
                i += 2;
                continue;
            }
        }
        if (b < 0x20 || b == 0x7F) {
            out += '^';
            out += static_cast<char>(b == 0x7F ? '?' : b + 0x40);
            ++i;
            continue;
        }
        const int length = characterLength(text.substr(i));
        if (length < 0) {
            if (!whole) return text.size() - i;
            // The text ends inside the character: its bytes stand alone.
        }
        if (length > 0) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            if (b == 0xC2 && second < 0xA0)
                appendHex(out, second);  // U+0080 to U+009F
            else
                out.append(text, i, static_cast<std::size_t>(length));
            i += static_cast<std::size_t>(length);
            continue;
        }
        // A byte that starts no character: a C1 control in an 8-bit
        // encoding is shown, any other byte kept.
        if (b < 0xA0)
            appendHex(out, b);
        else
            out += static_cast<char>(b);
        ++i;
    }
    return 0;
}

}  // namespace

void appendVisible(std::string &out, std::string_view text, LineEnds ends) {
    appendSome(out, text, ends, true);
}

std::string visible(std::string_view text, LineEnds ends) {
    std::string out;
    appendVisible(out, text, ends);
    return out;
}

int visibleColumns(char32_t c) {
    if (c < 0x20 || c == 0x7F) return 2;
    if (c >= 0x80 && c <= 0x9F) return 4;
    return 0;
}

void VisibleStream::append(std::string &out, std::string_view piece) {
    // Terminal output only, which is slow anyway: the few bytes held from
    // the last piece are simply put in front of this one.
    std::string joined;
    if (!held_.empty()) {
        joined = std::move(held_);
        joined.append(piece);
        piece = joined;
    }
    const std::size_t kept = appendSome(out, piece, ends_, false);
    held_.assign(piece.substr(piece.size() - kept));
}

void VisibleStream::finish(std::string &out) {
    appendSome(out, held_, ends_, true);
    held_.clear();
}

}  // namespace orvalt::cli
