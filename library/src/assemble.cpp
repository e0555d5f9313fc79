// Output assembly: the verbatim copy with the breaks spliced in, cut to the
// caller's capacity.
#include <algorithm>
#include <cstring>

#include "engine.h"

namespace orvalt::detail {

namespace {

std::int64_t breakLength(const Break &b) {
    return (b.lineBreak ? 2 : 0) + std::max(b.spaces, 0);
}

// Appends fragments under the capacity rule: a fragment that would bring
// the text to capacity - 1 characters or more is the last one, cut to what
// fits in the capacity.
class BoundedText {
  public:
    BoundedText(char *dst, std::int64_t capacity) : dst_(dst), capacity_(capacity) {}

    // Returns false once the limit is reached.
    bool append(const char *text, std::int64_t m) {
        const std::int64_t take = admit(m);
        std::memcpy(dst_ + length_, text, static_cast<std::size_t>(take));
        length_ += take;
        return !cut_;
    }

    bool appendBreak(const Break &b) {
        const std::int64_t take = admit(breakLength(b));
        char *out = dst_ + length_;
        std::int64_t left = take;
        if (b.lineBreak && left > 0) {
            *out++ = '\r';
            --left;
            if (left > 0) {
                *out++ = '\n';
                --left;
            }
        }
        std::memset(out, ' ', static_cast<std::size_t>(left));
        length_ += take;
        return !cut_;
    }

    std::int64_t length() const { return length_; }
    bool cut() const { return cut_; }

  private:
    std::int64_t admit(std::int64_t m) {
        if (length_ + m < capacity_ - 1) return m;
        cut_ = true;
        return std::clamp<std::int64_t>(capacity_ - length_, 0, m);
    }

    char *dst_;
    std::int64_t capacity_;
    std::int64_t length_ = 0;
    bool cut_ = false;
};

}  // namespace

std::int64_t formattedLength(const Call &c) {
    std::int64_t n = c.end;
    for (const Break &b : c.breaks) n += breakLength(b);
    return n;
}

Assembled assemble(const Call &c, char *dst, std::int64_t capacity) {
    BoundedText out(dst, capacity);
    const char *v = c.verbatim;
    Pos from = 0;
    bool more = true;
    for (const Break &b : c.breaks) {
        more = out.append(v + from, b.at - from) && out.appendBreak(b);
        if (!more) break;
        from = b.at;
    }
    if (more) out.append(v + from, c.end - from);
    dst[out.length()] = '\0';
    return {out.length(), out.cut()};
}

}  // namespace orvalt::detail
