#include "json_object.h"

#include <charconv>

namespace orvalt::cli {

namespace {

void append_utf8(std::string &out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

void JsonObject::space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
}

bool JsonObject::skip_to(char c) {
    space();
    if (peek() != c) return false;
    ++i_;
    return true;
}

bool JsonObject::hex4(std::uint32_t &c) {
    if (i_ + 4 > s_.size()) return false;
    auto [end, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, c, 16);
    if (ec != std::errc() || end != s_.data() + i_ + 4) return false;
    i_ += 4;
    return true;
}

bool JsonObject::string(std::string &out) {
    out.clear();
    if (peek() != '"') return false;
    ++i_;
    // find_first_of with a set of two calls memchr over the set for every
    // byte of the text; two searches for one byte each run at memchr's
    // speed. The quote found is kept until an escape passes it, so that a
    // string of many escapes is still read once.
    std::size_t quote = 0;
    for (;;) {
        if (quote < i_) quote = s_.find('"', i_);
        if (quote == std::string_view::npos) return false;
        const std::size_t backslash = s_.substr(i_, quote - i_).find('\\');
        const std::size_t stop = backslash == std::string_view::npos ? quote : i_ + backslash;
        out.append(s_.substr(i_, stop - i_));
        i_ = stop + 1;
        if (s_[stop] == '"') return true;
        if (i_ >= s_.size()) return false;
        const char e = s_[i_++];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                std::uint32_t c = 0;
                if (!hex4(c)) return false;
                if (c >= 0xD800 && c < 0xDC00 && s_.substr(i_, 2) == "\\u") {
                    i_ += 2;
                    std::uint32_t low = 0;
                    if (!hex4(low)) return false;
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, c);
                break;
            }
            default:
                out += e;
                break;  // " \ /
        }
    }
}

}  // namespace orvalt::cli
