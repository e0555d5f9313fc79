// Output assembly: the verbatim copy with the breaks spliced in, cut to the
// caller's capacity.
#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>

#include "engine.h"

namespace orvalt::detail {

namespace {

// Walks the output in order: runs of the verbatim copy, the line ends that
// close "--" comments, and the breaks. A break right after such a line end
// writes no second one, so no empty line appears there.
template <class Sink>
void walk(const Call &c, Sink &sink) {
    Pos from = 0;
    auto lineEnd = c.lineEnds.begin();
    Pos lastLineEnd = kNone;
    for (const Break &b : c.breaks) {
        for (; lineEnd != c.lineEnds.end() && *lineEnd < b.at; ++lineEnd) {
            if (!sink.text(from, *lineEnd - from) || !sink.lineEnd(*lineEnd)) return;
            lastLineEnd = *lineEnd;
            from = *lineEnd + 1;
        }
        const bool lineBreak = b.lineBreak && lastLineEnd != b.at - 1;
        if (!sink.text(from, b.at - from) || !sink.gap(lineBreak, std::max(b.spaces, 0))) return;
        from = b.at;
    }
    for (; lineEnd != c.lineEnds.end(); ++lineEnd) {
        if (!sink.text(from, *lineEnd - from) || !sink.lineEnd(*lineEnd)) return;
        from = *lineEnd + 1;
    }
    sink.text(from, c.end - from);
}

std::int64_t lineEndLength(const Call &c) {
    return c.lineEnd == LineEnd::kCrLf ? 2 : 1;
}

struct Length {
    std::int64_t eol;
    std::int64_t n = 0;
    bool text(Pos, Pos m) {
        n += m;
        return true;
    }
    bool lineEnd(Pos) {
        n += eol;
        return true;
    }
    bool gap(bool lineBreak, int spaces) {
        n += (lineBreak ? eol : 0) + spaces;
        return true;
    }
};

// Appends under the capacity rule: a fragment that would bring the text to
// capacity - 1 characters or more is the last one, cut to what fits in the
// capacity.
class BoundedText {
  public:
    BoundedText(const Call &c, char *dst, std::int64_t capacity)
        : v_(c.verbatim),
          eol_(c.lineEnd == LineEnd::kCrLf ? std::string_view("\r\n") : std::string_view("\n")),
          dst_(dst),
          capacity_(capacity) {}

    bool text(Pos from, Pos m) {
        const std::int64_t take = admit(m);
        std::memcpy(dst_ + length_, v_ + from, static_cast<std::size_t>(take));
        length_ += take;
        return !cut_;
    }
    bool lineEnd(Pos) { return gap(true, 0); }
    bool gap(bool lineBreak, int spaces) {
        const auto eol = static_cast<std::int64_t>(lineBreak ? eol_.size() : 0);
        const std::int64_t take = admit(eol + spaces);
        char *out = dst_ + length_;
        const std::int64_t head = std::min(take, eol);
        if (head > 0) out[0] = eol_[0];
        if (head > 1) out[1] = eol_[1];
        std::memset(out + head, ' ', static_cast<std::size_t>(take - head));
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

    const char *v_;
    std::string_view eol_;
    char *dst_;
    std::int64_t capacity_;
    std::int64_t length_ = 0;
    bool cut_ = false;
};

// Where each run of the copies lands in the output.
struct Segments {
    std::int64_t eol;
    std::vector<Piece> &runs;  // from: position in the copies, to: in the output
    std::int64_t n = 0;
    bool text(Pos from, Pos m) {
        if (m > 0) runs.push_back({from, n, m});
        n += m;
        return true;
    }
    bool lineEnd(Pos at) {
        runs.push_back({at, n, 1});
        n += eol;
        return true;
    }
    bool gap(bool lineBreak, int spaces) {
        n += (lineBreak ? eol : 0) + spaces;
        return true;
    }
};

}  // namespace

std::int64_t formattedLength(const Call &c) {
    const std::int64_t eol = lineEndLength(c);
    if (!c.lineEnds.empty()) {
        Length length{eol};
        walk(c, length);
        return length.n;
    }
    std::int64_t n = c.end;
    for (const Break &b : c.breaks) n += (b.lineBreak ? eol : 0) + std::max(b.spaces, 0);
    return n;
}

namespace {

// Writes a text whose length is known and that is not cut: runs of the
// verbatim copy and gaps go in without checks, short ones sixteen bytes at
// a time while the buffer has room for the whole block (later pieces
// overwrite what a block writes past its piece).
class KnownText {
  public:
    KnownText(const Call &c, char *dst, std::int64_t length)
        : v_(c.verbatim),
          vEnd_(c.search + c.end + 1 + kScanPadding),
          crlf_(c.lineEnd == LineEnd::kCrLf),
          out_(dst),
          end_(dst + length + 1) {}

    // The verbatim copy is followed by the search copy and its padding, so
    // blocks may be read past the end of a run.
    bool text(Pos from, Pos m) {
        copy(v_ + from, static_cast<std::size_t>(m));
        return true;
    }
    bool lineEnd(Pos) { return gap(true, 0); }
    bool gap(bool lineBreak, int spaces) {
        if (lineBreak) {
            if (crlf_) *out_++ = '\r';
            *out_++ = '\n';
        }
        static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        auto left = static_cast<std::size_t>(spaces);
        while (left > 16) {
            std::memcpy(out_, kSpaces, 16);
            out_ += 16;
            left -= 16;
        }
        if (end_ - out_ >= 16) {
            std::memcpy(out_, kSpaces, 16);
        } else {
            std::memset(out_, ' ', left);
        }
        out_ += left;
        return true;
    }
    char *end() const { return out_; }

  private:
    void copy(const char *from, std::size_t m) {
        if (m <= 32 && end_ - out_ >= 32 && vEnd_ - from >= 32) {
            std::memcpy(out_, from, 16);
            if (m > 16) std::memcpy(out_ + 16, from + 16, 16);
        } else {
            std::memcpy(out_, from, m);
        }
        out_ += m;
    }

    const char *v_;
    const char *vEnd_;  // the end of what may be read from v_
    bool crlf_;
    char *out_;
    char *const end_;
};

}  // namespace

Assembled assemble(const Call &c, char *dst, std::int64_t capacity, std::int64_t length) {
    // Only a text of capacity - 1 characters or more is cut.
    if (length < capacity - 1) {
        KnownText out(c, dst, length);
        walk(c, out);
        assert(out.end() == dst + length);
        dst[length] = '\0';
        return {length, false};
    }
    BoundedText out(c, dst, capacity);
    walk(c, out);
    dst[out.length()] = '\0';
    return {out.length(), out.cut()};
}

void mapPositions(const Call &c, std::vector<Piece> &out) {
    std::vector<Piece> runs;
    Segments segments{lineEndLength(c), runs};
    walk(c, segments);
    // Both lists are in the order of the copies: intersect them.
    out.clear();
    auto run = runs.begin();
    for (const Piece &p : c.pieces) {
        const std::int64_t lo = p.to, hi = p.to + p.length;
        while (run != runs.end() && run->from + run->length <= lo) ++run;
        for (auto r = run; r != runs.end() && r->from < hi; ++r) {
            const std::int64_t a = std::max(lo, r->from), b = std::min(hi, r->from + r->length);
            if (a < b) out.push_back({p.from + (a - lo), r->to + (a - r->from), b - a});
        }
    }
}

}  // namespace orvalt::detail
