// Printing: widths are summed once, forwards for the groups and backwards
// for the text that follows a group up to the next line break, so that
// every decision costs the same however long the statement is.
#include "modern/printer.h"

#include <algorithm>
#include <cassert>

namespace orvalt::detail::modern {

namespace {

bool isContinuationByte(char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) == 0x80;
}

// Columns that the bytes take on a line: one per character.
std::int64_t columnsOf(const char *s, std::size_t n) {
    std::int64_t c = static_cast<std::int64_t>(n);
    for (std::size_t i = 0; i < n; ++i) c -= isContinuationByte(s[i]);
    return c;
}

bool isAscii(std::string_view text) {
    unsigned char any = 0;
    for (const char ch : text) any |= static_cast<unsigned char>(ch);
    return any < 0x80;
}

bool isLineBreak(char ch) {
    return ch == '\r' || ch == '\n';
}

}  // namespace

class Printer {
  public:
    Printer(std::string_view text, const Tokens &tokens, int width, LineEnd lineEnd,
            std::pmr::string &out, std::vector<Piece> *pieces)
        : text_(text),
          t_(tokens),
          width_(width),
          lineEnd_(lineEnd == LineEnd::kCrLf ? "\r\n" : "\n"),
          ascii_(isAscii(text)),
          out_(out),
          pieces_(pieces),
          flat_(out.get_allocator().resource()),
          rest_(out.get_allocator().resource()),
          indents_(out.get_allocator().resource()),
          modes_(out.get_allocator().resource()) {}

    void add(const Doc &doc) {
        doc_ = &doc;
        measure();
        if (out_.capacity() < text_.size()) out_.reserve(text_.size() + text_.size() / 4 + 16);
        // Every statement closes what it opened; start from the base anyway.
        indents_.assign(1, 0);
        modes_.assign(1, Mode::kBroken);
        const auto &nodes = doc.nodes;
        for (std::size_t i = 0; i < nodes.size(); ++i) step(i, nodes[i]);
    }

    // No whitespace at the end, even inside a quote or comment the text
    // leaves open: the line end that follows is the caller's.
    void finish() {
        std::size_t n = out_.size();
        while (n > 0 && (out_[n - 1] == ' ' || out_[n - 1] == '\t' || out_[n - 1] == '\r' ||
                         out_[n - 1] == '\n' || out_[n - 1] == '\f' || out_[n - 1] == '\v'))
            --n;
        out_.resize(n);
        if (!pieces_) return;
        const auto end = static_cast<std::int64_t>(n);
        while (!pieces_->empty() && pieces_->back().to >= end && end > 0 && pieces_->back().to > 0)
            pieces_->pop_back();
        if (!pieces_->empty()) {
            Piece &last = pieces_->back();
            last.length = std::min(last.length, end - last.to);
        }
    }

  private:
    enum class Mode : std::uint8_t { kFlat, kBroken, kFill };

    // A node's width on one line, and whether the line ends at it (for the
    // text after a group: a break, a -- comment, a token of several lines).
    struct Width {
        std::int64_t columns;
        bool ends;
    };

    Width widthOf(const Node &n) const {
        switch (n.op) {
            case Op::kToken: {
                const Token &t = t_[n.a];
                if (t.kind == TokenKind::kLineComment) return {n.space, true};
                const char *s = text_.data() + t.begin;
                std::size_t len = t.end - t.begin;
                if (t.multiline) {
                    const char *stop = std::find_if(s, s + len, isLineBreak);
                    return {n.space + columns(s, static_cast<std::size_t>(stop - s)), true};
                }
                return {n.space + columns(s, len), false};
            }
            case Op::kGap: {
                const Token &t = t_[n.a];
                const Pos from = t_[n.a - 1].end;
                const char *s = text_.data() + from;
                const std::size_t len = t.begin - from;
                const char *stop = std::find_if(s, s + len, isLineBreak);
                return {static_cast<std::int64_t>(stop - s), stop != s + len};
            }
            case Op::kSpace:
            case Op::kLine:
                return {1, n.op == Op::kLine};
            case Op::kHardLine:
            case Op::kBlankLine:
                return {0, true};
            default:
                return {0, false};
        }
    }

    // Widths matter only to groups: a text without any is written straight.
    void measure() {
        const auto &nodes = doc_->nodes;
        if (doc_->groups.empty()) return;
        flat_.resize(nodes.size() + 1);
        rest_.resize(nodes.size() + 1);
        flat_[0] = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Width w = widthOf(nodes[i]);
            flat_[i + 1] = flat_[i] + w.columns;
            // The text up to the next line break, for now only this node's.
            rest_[i] = w.ends ? -1 - w.columns : w.columns;
        }
        rest_[nodes.size()] = 0;
        for (std::size_t i = nodes.size(); i-- > 0;) {
            const Op op = nodes[i].op;
            if (op == Op::kLine || op == Op::kHardLine || op == Op::kBlankLine) {
                rest_[i] = 0;
            } else {
                rest_[i] = rest_[i] < 0 ? -1 - rest_[i] : rest_[i] + rest_[i + 1];
            }
        }
    }

    // Past this column the indentation stops growing: nesting as deep as
    // the text is long would otherwise make the output grow with the
    // square of its length.
    static constexpr std::int64_t kMaxIndent = 1000;

    std::int64_t columns(const char *s, std::size_t n) const {
        return ascii_ ? static_cast<std::int64_t>(n) : columnsOf(s, n);
    }

    std::int64_t startColumn() const {
        if (newline_) return indents_.back();
        return column_ + (space_ ? 1 : 0);
    }

    void step(std::size_t i, const Node &n) {
        switch (n.op) {
            case Op::kToken:
                if (n.space && !newline_ && wrote_) space_ = true;
                writeToken(n.a);
                return;
            case Op::kGap:
                writeGap(n.a);
                return;
            case Op::kSpace:
                if (!newline_ && wrote_) space_ = true;
                return;
            case Op::kLine:
                switch (modes_.back()) {
                    case Mode::kFlat:
                        if (!newline_) space_ = true;
                        return;
                    case Mode::kBroken:
                        lineBreak();
                        return;
                    case Mode::kFill:
                        if (!newline_ && column_ + 1 + rest_[i + 1] <= width_) {
                            space_ = true;
                        } else {
                            lineBreak();
                        }
                        return;
                }
                return;
            case Op::kHardLine:
                lineBreak();
                return;
            case Op::kBlankLine:
                if (wrote_) blank_ = true;
                return;
            case Op::kGroupBegin: {
                const Group &g = doc_->groups[n.a];
                Mode mode = Mode::kFlat;
                if (modes_.back() != Mode::kFlat) {
                    const std::int64_t need =
                        startColumn() + (flat_[g.end] - flat_[g.begin]) + rest_[g.end + 1];
                    if (g.broken || need > width_) mode = g.fill ? Mode::kFill : Mode::kBroken;
                }
                modes_.push_back(mode);
                return;
            }
            case Op::kGroupEnd:
                if (modes_.size() > 1) modes_.pop_back();
                return;
            case Op::kAlign:
                indents_.push_back(std::min(startColumn(), kMaxIndent));
                return;
            case Op::kIndent:
                indents_.push_back(std::min(indents_.back() + n.a, kMaxIndent));
                return;
            case Op::kPop:
                if (indents_.size() > 1) indents_.pop_back();
                return;
        }
    }

    void lineBreak() {
        if (!wrote_) return;
        newline_ = true;
        space_ = false;
    }

    // What waits before the next text: a line end and the indentation, or
    // one space.
    void settle(std::int64_t extra = 0) {
        if (newline_) {
            // After a lone CR, an LF would join it into one CR LF line end.
            const std::string_view end = loneCr_ ? std::string_view("\r") : lineEnd_;
            out_.append(crInside_ ? std::string_view("\r\n") : end);
            // No empty line after a lone CR: its line end would be one CR LF.
            if (blank_ && !loneCr_) out_.append(end);
            crInside_ = false;
            out_.append(static_cast<std::size_t>(indents_.back() + extra), ' ');
            column_ = indents_.back() + extra;
            newline_ = blank_ = space_ = false;
        } else if (space_) {
            out_.push_back(' ');
            ++column_;
            space_ = false;
        }
    }

    void writeToken(std::uint32_t k) {
        const Token &t = t_[k];
        // At column 0 the client would take this word for its directive.
        settle(t.directiveLike && indents_.back() == 0 ? 1 : 0);
        const char *s = text_.data() + t.begin;
        const std::size_t len = t.end - t.begin;
        note(t.begin, len);
        out_.append(s, len);
        if (t.multiline) {
            const char *last = s + len;
            while (last > s && !isLineBreak(last[-1])) --last;
            column_ = columns(last, static_cast<std::size_t>(s + len - last));
        } else {
            column_ += columns(s, len);
        }
        loneCr_ = t.kind == TokenKind::kLineComment && t.loneCr;
        // A comment that holds a CR at its end (where only LF ends one) is
        // followed by CR LF, so that the CR stays its own.
        crInside_ = t.kind == TokenKind::kLineComment && !t.loneCr && len > 0 && s[len - 1] == '\r';
        wrote_ = true;
    }

    // The whitespace before token k as it was, its line ends in the text's
    // style (a lone CR that ends a -- comment stays one), without blanks at
    // the ends of lines.
    void writeGap(std::uint32_t k) {
        settle();
        const Pos from = t_[k - 1].end;
        const Pos to = t_[k].begin;
        Pos blanks = from;
        // After a lone CR, an LF would join it into one CR LF line end.
        const std::string_view end = loneCr_ ? std::string_view("\r") : lineEnd_;
        bool first = true;
        for (Pos p = from; p < to; ++p) {
            const char ch = text_[p];
            if (!isLineBreak(ch)) continue;
            if (ch == '\r' && p + 1 < to && text_[p + 1] == '\n') ++p;
            // After a lone CR, a further line end would join it as CR LF.
            if (first || !loneCr_) out_.append(crInside_ ? std::string_view("\r\n") : end);
            first = false;
            crInside_ = false;
            column_ = 0;
            blanks = p + 1;
        }
        loneCr_ = false;
        out_.append(text_.data() + blanks, to - blanks);
        column_ += to - blanks;
    }

    void note(Pos from, std::size_t len) {
        if (!pieces_ || len == 0) return;
        const auto to = static_cast<std::int64_t>(out_.size());
        const auto length = static_cast<std::int64_t>(len);
        if (!pieces_->empty()) {
            Piece &last = pieces_->back();
            if (last.from + last.length == from && last.to + last.length == to) {
                last.length += length;
                return;
            }
        }
        pieces_->push_back({static_cast<std::int64_t>(from), to, length});
    }

    std::string_view text_;
    const Tokens &t_;
    const Doc *doc_ = nullptr;
    std::int64_t width_;
    std::string_view lineEnd_;
    bool ascii_;  // every character is one byte
    std::pmr::string &out_;
    std::vector<Piece> *pieces_;
    std::pmr::vector<std::int64_t> flat_;  // width of the nodes before each one, flat
    std::pmr::vector<std::int64_t> rest_;  // width from each node to the next line break
    std::pmr::vector<std::int64_t> indents_;
    std::pmr::vector<Mode> modes_;
    std::int64_t column_ = 0;
    bool wrote_ = false;     // a token has been written
    bool newline_ = false;   // a line end waits
    bool blank_ = false;     // and an empty line with it
    bool space_ = false;     // a space waits
    bool loneCr_ = false;    // the last token is a -- comment that a lone CR ended
    bool crInside_ = false;  // the last token is a -- comment whose last byte is a CR
};

Print::Print(std::string_view text, const Tokens &tokens, int width, LineEnd lineEnd,
             std::pmr::string &out, std::vector<Piece> *pieces)
    : memory_(out.get_allocator().resource()) {
    void *at = memory_->allocate(sizeof(Printer), alignof(Printer));
    printer_ = new (at) Printer(text, tokens, width, lineEnd, out, pieces);
}

Print::~Print() {
    printer_->~Printer();
    memory_->deallocate(printer_, sizeof(Printer), alignof(Printer));
}

void Print::add(const Doc &doc) {
    printer_->add(doc);
}

void Print::finish() {
    printer_->finish();
}

}  // namespace orvalt::detail::modern
