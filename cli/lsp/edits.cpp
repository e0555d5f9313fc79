#include "lsp/edits.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>

namespace orvalt::cli::lsp {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t runEnd(std::string_view text, std::size_t i) {
    while (i < text.size() && isSpace(text[i])) ++i;
    return i;
}

// The position of the old text's offset that the pass has reached, moved
// on over the bytes the pass moves over. Lines end at LF, CR LF or a lone
// CR; the offset between a CR and its LF stays on the CR's line.
class Counter {
  public:
    Counter(std::string_view text, Encoding encoding) : text_(text), encoding_(encoding) {}

    const Position &position() const { return position_; }

    // Over whitespace: one unit a byte, line ends aside.
    void overSpace(std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const char c = text_[k];
            if (c == '\n' || (c == '\r' && (k + 1 == text_.size() || text_[k + 1] != '\n'))) {
                ++position_.line;
                position_.character = 0;
            } else {
                ++position_.character;
            }
        }
    }

    // Over text without a line end. In UTF-16 a character takes one unit,
    // two from U+10000 on: a byte counts unless it continues a character,
    // and a lead of four bytes counts twice.
    void overText(std::size_t from, std::size_t to) {
        std::int64_t units = static_cast<std::int64_t>(to - from);
        if (encoding_ == Encoding::kUtf16) {
            for (std::size_t k = from; k < to; ++k) {
                const auto c = static_cast<unsigned char>(text_[k]);
                units +=
                    static_cast<int>((c & 0xF8) == 0xF0) - static_cast<int>((c & 0xC0) == 0x80);
            }
        }
        position_.character += units;
    }

  private:
    std::string_view text_;
    Encoding encoding_;
    Position position_;
};

}  // namespace

bool whitespaceEdits(std::string_view before, std::string_view after, Encoding encoding,
                     EditSink &sink, std::int64_t &at) {
    Counter counter(before, encoding);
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
            Edit edit;
            edit.begin = static_cast<std::int64_t>(i + head);
            edit.end = static_cast<std::int64_t>(iEnd - tail);
            edit.text = b.substr(head, b.size() - head - tail);
            counter.overSpace(i, i + head);
            edit.from = counter.position();
            counter.overSpace(i + head, iEnd - tail);
            edit.to = counter.position();
            counter.overSpace(iEnd - tail, iEnd);
            sink.take(edit);
        } else {
            counter.overSpace(i, iEnd);
        }
        i = iEnd;
        j = jEnd;
        // The text between whitespace runs must be the same, byte for byte.
        const std::size_t start = i;
        while (i < before.size() && j < after.size() && !isSpace(before[i]) &&
               before[i] == after[j]) {
            ++i;
            ++j;
        }
        counter.overText(start, i);
        // A run of one may stand against none in the other ("a,b" and
        // "a, b"); two different bytes, or text against the end, may not.
        const bool beforeGoesOn = i < before.size() && !isSpace(before[i]);
        const bool afterGoesOn = j < after.size() && !isSpace(after[j]);
        if ((beforeGoesOn && afterGoesOn) || (beforeGoesOn && j == after.size()) ||
            (afterGoesOn && i == before.size())) {
            at = static_cast<std::int64_t>(i);
            return false;
        }
    }
    return true;
}

EditsJson::EditsJson(std::size_t expected) {
    room(expected + 2);
    data_.get()[size_++] = '[';
}

char *EditsJson::room(std::size_t n) {
    if (capacity_ - size_ < n) {
        const std::size_t capacity = std::max(2 * capacity_, size_ + n);
        char *grown = static_cast<char *>(std::realloc(data_.get(), capacity));
        if (grown == nullptr) throw std::bad_alloc();
        data_.release();
        data_.reset(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

void EditsJson::take(const Edit &edit) {
    // The most an edit takes: its fixed text, four numbers and each byte of
    // its text escaped to six.
    constexpr std::size_t kFixed = 96 + 4 * 20;
    char *const start = room(kFixed + 6 * edit.text.size());
    char *p = start;
    auto put = [&p](std::string_view s) {
        std::memcpy(p, s.data(), s.size());
        p += s.size();
    };
    auto number = [&p](std::int64_t n) { p = std::to_chars(p, p + 20, n).ptr; };
    put(size_ == 1 ? "{\"range\":{\"start\":{\"line\":" : ",{\"range\":{\"start\":{\"line\":");
    number(edit.from.line);
    put(",\"character\":");
    number(edit.from.character);
    put("},\"end\":{\"line\":");
    number(edit.to.line);
    put(",\"character\":");
    number(edit.to.character);
    put("}},\"newText\":\"");
    // Whitespace only: the escapes JSON needs for it.
    for (char c : edit.text) {
        switch (c) {
            case '\n':
                put("\\n");
                break;
            case '\r':
                put("\\r");
                break;
            case '\t':
                put("\\t");
                break;
            case '\f':
                put("\\f");
                break;
            case '\v':
                put("\\u000b");
                break;
            default:
                *p++ = c;
        }
    }
    put("\"}");
    size_ += static_cast<std::size_t>(p - start);
}

std::string_view EditsJson::text() {
    *room(1) = ']';
    return {data_.get(), size_ + 1};
}

}  // namespace orvalt::cli::lsp
