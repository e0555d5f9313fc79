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
// close "--" comments or join string constants, and the breaks. A break
// right after such a line end writes no second one, so no empty line
// appears there. A line end is a lone CR where the verbatim copy holds one.
template <class Sink>
void walk(const Call &c, Sink &sink) {
    Pos from = 0;
    auto lineEnd = c.lineEnds.begin();
    Pos lastLineEnd = kNone;
    for (const Break &b : c.breaks) {
        for (; lineEnd != c.lineEnds.end() && *lineEnd < b.at; ++lineEnd) {
            if (!sink.text(from, *lineEnd - from) ||
                !sink.lineEnd(*lineEnd, c.verbatim[*lineEnd] == '\r'))
                return;
            lastLineEnd = *lineEnd;
            from = *lineEnd + 1;
        }
        const bool lineBreak = b.lineBreak && lastLineEnd != b.at - 1;
        if (!sink.text(from, b.at - from) || !sink.gap(lineBreak, std::max(b.spaces, 0))) return;
        from = b.at;
    }
    for (; lineEnd != c.lineEnds.end(); ++lineEnd) {
        if (!sink.text(from, *lineEnd - from) ||
            !sink.lineEnd(*lineEnd, c.verbatim[*lineEnd] == '\r'))
            return;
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
    bool lineEnd(Pos, bool loneCr) {
        n += loneCr ? 1 : eol;
        return true;
    }
    bool gap(bool lineBreak, int spaces) {
        n += (lineBreak ? eol : 0) + spaces;
        return true;
    }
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
    bool lineEnd(Pos at, bool loneCr) {
        runs.push_back({at, n, 1});
        n += loneCr ? 1 : eol;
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

// Appends under the capacity rule: a fragment that would bring the text to
// capacity - 1 characters or more is the last one, cut to what fits in the
// capacity. Fragments before it go in with one compare: short runs and gaps
// sixteen bytes at a time while the buffer has room for the whole block
// (later fragments overwrite what a block writes past its own). A text
// known to be shorter than capacity - 1 goes in without the compare.
template <bool kMayCut>
class Output {
  public:
    // dst holds room + 1 bytes, room = min(capacity, formattedLength()).
    Output(const Call &c, char *dst, std::int64_t room, std::int64_t capacity)
        : v_(c.verbatim),
          vEnd_(c.search + c.end + 1 + kScanPadding),
          eol_(c.lineEnd == LineEnd::kCrLf ? std::string_view("\r\n") : std::string_view("\n")),
          // With cutLikeCrLf an LF line end takes two bytes of the
          // capacity, as CR LF would.
          eolCharge_(c.cutLikeCrLf ? 2 : eol_.size()),
          dst_(dst),
          out_(dst),
          end_(dst + room + 1),
          capacity_(capacity) {}

    // The verbatim copy is followed by the search copy and its padding, so
    // blocks may be read past the end of a run.
    bool text(Pos from, Pos n) {
        const auto m = static_cast<std::size_t>(n);
        if (!fits(n)) {
            const std::size_t take = cut(n);
            std::memcpy(out_, v_ + from, take);
            out_ += take;
            return false;
        }
        if (m <= 32 && end_ - out_ >= 32 && vEnd_ - (v_ + from) >= 32) {
            std::memcpy(out_, v_ + from, 16);
            if (m > 16) std::memcpy(out_ + 16, v_ + from + 16, 16);
        } else {
            std::memcpy(out_, v_ + from, m);
        }
        out_ += m;
        return true;
    }
    // A lone CR is the statement's own byte, and counts as one.
    bool lineEnd(Pos at, bool loneCr) { return loneCr ? text(at, 1) : gap(true, 0); }
    bool gap(bool lineBreak, int spaces) {
        const std::size_t eol = lineBreak ? eol_.size() : 0;
        const std::size_t charge = lineBreak ? eolCharge_ : 0;
        if (!fits(static_cast<std::int64_t>(charge) + spaces)) {
            const std::size_t take = cut(static_cast<std::int64_t>(charge) + spaces);
            const std::size_t chargedEol = std::min(take, charge);
            // A line end cut in two keeps the bytes that fit; one written
            // shorter than it is charged goes whole or not at all.
            const std::size_t head = charge == eol ? chargedEol : (chargedEol == charge ? eol : 0);
            std::memcpy(out_, eol_.data(), head);
            std::memset(out_ + head, ' ', take - chargedEol);
            out_ += head + (take - chargedEol);
            return false;
        }
        if (lineBreak) {
            if (eol == 2) *out_++ = '\r';
            *out_++ = '\n';
            extra_ += static_cast<std::int64_t>(charge - eol);
        }
        static constexpr char kSpaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        auto left = static_cast<std::size_t>(spaces);
        for (; left > 16; left -= 16, out_ += 16) std::memcpy(out_, kSpaces, 16);
        if (end_ - out_ >= 16) {
            std::memcpy(out_, kSpaces, 16);
        } else {
            std::memset(out_, ' ', left);
        }
        out_ += left;
        return true;
    }

    std::int64_t length() const { return out_ - dst_; }
    bool cut() const { return cut_; }

  private:
    // What counts against the capacity: the bytes written, and the CR of
    // each LF line end with cutLikeCrLf.
    std::int64_t charged() const { return length() + extra_; }
    bool fits(std::int64_t m) const { return !kMayCut || charged() + m < capacity_ - 1; }
    // The part of the last fragment that fits, in bytes of the capacity;
    // the text ends with it.
    std::size_t cut(std::int64_t m) {
        cut_ = true;
        return static_cast<std::size_t>(std::clamp<std::int64_t>(capacity_ - charged(), 0, m));
    }

    const char *v_;
    const char *vEnd_;  // the end of what may be read from v_
    std::string_view eol_;
    std::size_t eolCharge_;
    char *dst_;
    char *out_;
    char *const end_;
    std::int64_t capacity_;
    std::int64_t extra_ = 0;
    bool cut_ = false;
};

template <bool kMayCut>
Assembled assembleInto(const Call &c, char *dst, std::int64_t capacity, std::int64_t length) {
    Output<kMayCut> out(c, dst, std::clamp<std::int64_t>(length, 0, capacity), capacity);
    walk(c, out);
    assert(out.cut() || out.length() == length);
    dst[out.length()] = '\0';
    return {out.length(), out.cut()};
}

}  // namespace

Assembled assemble(const Call &c, char *dst, std::int64_t capacity, std::int64_t length) {
    // Every fragment brings the text to at most its whole length (which,
    // with cutLikeCrLf, is not what the capacity counts).
    return length < capacity - 1 && !c.cutLikeCrLf ? assembleInto<false>(c, dst, capacity, length)
                                                   : assembleInto<true>(c, dst, capacity, length);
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
