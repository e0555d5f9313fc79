#include "json_object.h"

#include <charconv>

#if defined(ORVALT_HAVE_SIMDJSON)
#include <simdjson.h>

#include <utility>
#include <vector>
#endif

#include "lines.h"

namespace orvalt::cli {

namespace {

void appendUtf8(std::string &out, std::uint32_t c) {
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

#if defined(ORVALT_HAVE_SIMDJSON)
static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

namespace {

// A parser for each thread, kept from line to line: it allocates once for
// the longest line so far. Its views of keys and strings stay valid until
// it reads the next line.
struct LibraryReader {
    simdjson::ondemand::parser parser;
    std::string copy;  // a line that came without room after it
    std::vector<std::pair<std::string_view, std::string_view>> members;
};

// Past this, a parser's buffers (several bytes per byte of the line) are
// given back after the line, so that one long line does not hold them.
constexpr std::size_t kKeptLine = 1 << 20;

std::string_view withoutTrailingSpace(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// The members are gathered first and handed on only once the whole line has
// been read, so that a line left to the lenient reader is not seen twice.
bool JsonObject::library(void *f, Member member) {
    namespace od = simdjson::ondemand;
    thread_local LibraryReader r;
    simdjson::padded_string_view input;
    if (readable_ >= simdjson::SIMDJSON_PADDING) {
        input = simdjson::padded_string_view(s_.data(), s_.size(), s_.size() + readable_);
    } else {
        r.copy.assign(s_);
        r.copy.append(simdjson::SIMDJSON_PADDING, ' ');
        input = simdjson::padded_string_view(r.copy.data(), s_.size(), r.copy.size());
    }
    r.members.clear();
    bool ok = [&] {
        od::document doc;
        od::object object;
        if (r.parser.iterate(input).get(doc) || doc.get_object().get(object)) return false;
        for (auto field : object) {
            std::string_view key, value;
            od::value v;
            od::json_type type;
            if (field.unescaped_key().get(key) || field.value().get(v) || v.type().get(type))
                return false;
            if (type == od::json_type::object || type == od::json_type::array) continue;
            if (type == od::json_type::string) {
                if (v.get_string().get(value)) return false;
            } else {
                value = withoutTrailingSpace(v.raw_json_token());
            }
            r.members.emplace_back(key, value);
        }
        return true;
    }();
    if (ok)
        for (const auto &[key, value] : r.members) member(f, key, value);
    if (s_.size() > kKeptLine) {
        r.parser = od::parser();
        r.copy = std::string();
    }
    return ok;
}
#endif

bool JsonObject::each(void *f, Member member) {
#if defined(ORVALT_HAVE_SIMDJSON)
    if (library(f, member)) return true;
#endif
    return lenient(f, member);
}

// It takes what simdjson refuses and a log may still hold: bytes that are
// not UTF-8, lone surrogate escapes (each written as the three bytes that
// UTF-8 would make of it), an unknown escape (the character itself), an
// unescaped control character, and anything after the object.
bool JsonObject::lenient(void *f, Member member) {
    i_ = 0;
    if (!skipTo('{')) return false;
    space();
    if (peek() == '}') return true;
    for (;;) {
        space();
        if (!string(key_)) return false;
        if (!skipTo(':')) return false;
        space();
        if (peek() == '"') {
            if (!string(value_)) return false;
        } else {
            const std::size_t start = i_;
            while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ') ++i_;
            value_.assign(s_.substr(start, i_ - start));
        }
        member(f, key_, value_);
        space();
        if (peek() == '}') return true;
        if (peek() != ',') return false;
        ++i_;
    }
}

void JsonObject::space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r')) ++i_;
}

bool JsonObject::skipTo(char c) {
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
                    if (low >= 0xDC00 && low < 0xE000)
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    else
                        i_ -= 6;  // a lone high surrogate: the next escape is read on its own
                }
                appendUtf8(out, c);
                break;
            }
            default:
                out += e;
                break;  // " \ /
        }
    }
}

}  // namespace orvalt::cli
