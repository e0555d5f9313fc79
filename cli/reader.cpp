#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace orvalt::cli {

namespace {

constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kProbeSize = 16 * 1024;
constexpr int kJobsThatReadThemselves = 4;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The offset of the last LF in [from, to) of the file, read backwards a
// little at a time: lines are short, so one small read usually finds it.
// Nothing when there is none, or the file cannot be read there.
std::optional<std::uint64_t> last_line_end(const PositionedInput &file, std::uint64_t from,
                                           std::uint64_t to, std::vector<char> &probe) {
    std::string error;
    while (to > from) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(probe.size(), to - from));
        if (file.read(probe.data(), n, to - n, error) != static_cast<std::ptrdiff_t>(n))
            return std::nullopt;
        const std::size_t lf = std::string_view(probe.data(), n).rfind('\n');
        if (lf != std::string_view::npos) return to - n + lf;
        to -= n;
    }
    return std::nullopt;
}

}  // namespace

Reader::Reader(const Options &options, Queue &queue, Progress &progress)
    : options_(options),
      queue_(queue),
      progress_(progress),
      // A classic statement of the capacity may have a CR LF after it.
      long_line_(std::max(kBatchSize, static_cast<std::size_t>(longest_unit(options)) +
                                          (options.layout == orvalt::Layout::kModern ? 1 : 2))),
      nul_ends_(options.layout == orvalt::Layout::kClassic),
      learn_line_ends_(keeps_line_ends(options)) {}

// Where the first CR or LF of the input is, what follows it decides: CR LF,
// or LF for an LF or a lone CR (as orvalt::lineEndOf has it).
void Reader::learn_line_end(std::string_view fresh) {
    if (line_end_known_ || fresh.empty()) return;
    if (after_cr_) {
        crlf_ = fresh.front() == '\n';
        line_end_known_ = true;
        return;
    }
    const std::size_t at = fresh.find_first_of("\r\n");
    if (at == std::string_view::npos) return;
    if (fresh[at] == '\r' && at + 1 == fresh.size()) {
        after_cr_ = true;
        return;
    }
    crlf_ = fresh[at] == '\r' && fresh[at + 1] == '\n';
    line_end_known_ = true;
}

// At the end of the input: one without a line end takes the default.
void Reader::settle_line_end() {
    if (line_end_known_) return;
    crlf_ = after_cr_ ? false : options_.crlf;
    line_end_known_ = true;
}

bool Reader::file(InputFile &in, std::size_t index, std::string &error) {
    begin(in, index);
    for (;;) {
        switch (step(error)) {
            case Read::kMore:
                break;
            case Read::kDone:
                return true;
            case Read::kStopped:
                return false;
        }
    }
}

void Reader::begin(InputFile &in, std::size_t index) {
    in_ = &in;
    index_ = index;
    state_ = State::kNormal;
    bom_open_ = true;
    holding_ = false;
    crlf_ = options_.crlf;
    line_end_known_ = !learn_line_ends_;
    after_cr_ = false;
    // A whole file known to be too long is passed through from its first
    // batch on, not held up to the limit first.
    const std::optional<InputFile::Extent> extent =
        options_.whole ? in.regular_extent() : std::nullopt;
    known_too_long_ = extent && extent->end - extent->begin >= long_line_;
    // No bar over what a person types.
    progress_.hold(in.is_terminal());
    // With few workers the reader has time to spare and reads for them, on
    // a core of its own; with many, one thread copying the input would hold
    // them up, so they read their parts themselves.
    phase_ = !options_.whole && options_.jobs >= kJobsThatReadThemselves ? Phase::kPlan
                                                                         : Phase::kStreamStart;
    plan_.source.reset();
}

Reader::Read Reader::step(std::string &error) {
    switch (phase_) {
        case Phase::kPlan:
            switch (plan(error)) {
                case Planned::kMore:
                    return Read::kMore;
                case Planned::kDone:
                    return Read::kDone;
                case Planned::kCancelled:
                    return Read::kStopped;
                case Planned::kStream:
                    break;
            }
            [[fallthrough]];
        case Phase::kStreamStart:
            plan_.source.reset();
            cur_ = queue_.acquire(index_);
            if (cur_ == nullptr) return Read::kStopped;
            phase_ = Phase::kStream;
            return Read::kMore;
        case Phase::kStream:
            break;
    }
    InputFile &in = *in_;
    std::size_t size = cur_->input.size();
    std::ptrdiff_t n = in.read(cur_->input.tail(kReadSize), kReadSize, error);
    cur_->input.resize(size + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0) {
        read_error(error);
        return Read::kStopped;
    }
    progress_.add_read(static_cast<std::uint64_t>(n));
    const bool eof = n == 0;
    learn_line_end(cur_->input.view().substr(size));
    if (eof) settle_line_end();
    if (bom_open_ && !take_bom(eof)) return Read::kMore;
    // A short read means a pipe or terminal has nothing more for now:
    // format what is there rather than wait for a full batch.
    bool full = static_cast<std::size_t>(n) < kReadSize || cur_->input.size() >= kBatchSize;
    if (!eof && !full) return Read::kMore;
    if (!cut()) return Read::kStopped;
    if (eof) return finish() ? Read::kDone : Read::kStopped;
    return Read::kMore;
}

// A regular file, line by line: the batches are cut here from a few bytes
// around each boundary, and each worker reads its own batch, so that no
// single thread copies the whole input. A line too long for a batch is left
// to the stream, which holds or passes it through: the rest of the file is
// read as a stream from that line on. One batch a call.
Reader::Planned Reader::plan(std::string &error) {
    InputFile &in = *in_;
    Plan &p = plan_;
    if (!p.source) {
        const std::optional<InputFile::Extent> extent = in.regular_extent();
        if (!extent) return Planned::kStream;
        p.source = PositionedInput::of(in);
        if (!p.source) return Planned::kStream;
        p.begin = p.at = extent->begin;
        p.end = extent->end;
        char head[kBom.size()];
        std::string ignored;  // the stream reports what cannot be read
        p.bom = p.source->read(head, sizeof head, p.at, ignored) ==
                    static_cast<std::ptrdiff_t>(sizeof head) &&
                std::string_view(head, sizeof head) == kBom;
        if (p.bom) p.at += kBom.size();
        p.sent = false;
        p.probe.resize(kProbeSize);
        // The first line end, looked for in the first batch: a batch
        // boundary needs a line end anyway.
        const std::uint64_t first_end = std::min(p.end, p.at + kBatchSize);
        for (std::uint64_t from = p.at; !line_end_known_ && from < first_end;) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kProbeSize, first_end - from));
            if (p.source->read(p.probe.data(), n, from, ignored) != static_cast<std::ptrdiff_t>(n))
                break;
            learn_line_end(std::string_view(p.probe.data(), n));
            from += n;
        }
        if (first_end == p.end) settle_line_end();
    }
    // A file that holds nothing but the mark still passes it on.
    if (p.at >= p.end && !(p.bom && !p.sent)) {
        // As if it had been read: standard input is left at its end.
        in.seek(p.end);
        return Planned::kDone;
    }
    std::uint64_t cut = p.end;
    if (p.end - p.at > kBatchSize) {
        std::optional<std::uint64_t> lf =
            last_line_end(*p.source, p.at, p.at + kBatchSize, p.probe);
        if (!lf) {
            // Streamed from here; from the start (mark and all) when
            // nothing was handed on yet.
            bom_open_ = !p.sent;
            after_cr_ = false;  // the stream looks again
            if (in.seek(p.sent ? p.at : p.begin)) return Planned::kStream;
            error = in.name() + ": " + std::strerror(errno);
            return Planned::kCancelled;
        }
        cut = *lf + 1;
    }
    Batch *b = queue_.acquire(index_);
    if (b == nullptr) return Planned::kCancelled;
    b->kind = Kind::kLines;
    b->bom = p.bom && !p.sent;
    b->crlf = crlf_;
    b->source = p.source;
    b->offset = p.at;
    b->length = static_cast<std::size_t>(cut - p.at);
    progress_.add_read(cut - p.at);
    queue_.submit(b);
    p.sent = true;
    p.at = cut;
    return Planned::kMore;
}

// Keeps the lines read so far; the one cut short is dropped.
void Reader::read_error(std::string &) {
    if (state_ == State::kNormal && !options_.whole) {
        auto lf = cur_->input.view().rfind('\n');
        cur_->input.resize(lf == std::string_view::npos ? 0 : lf + 1);
        if (!cur_->input.empty()) {
            cur_->kind = Kind::kLines;
            hand_on(std::exchange(cur_, nullptr));
            return;
        }
    }
    queue_.give_back(std::exchange(cur_, nullptr));
}

// A UTF-8 byte-order mark is kept for the output and is not part of the
// first statement. False while too few bytes have come to tell.
bool Reader::take_bom(bool eof) {
    std::string_view v = cur_->input.view();
    if (v.size() < kBom.size() && kBom.starts_with(v) && !eof) return false;
    if (v.starts_with(kBom)) {
        cur_->input.erase_front(kBom.size());
        cur_->bom = true;
    }
    bom_open_ = false;
    return true;
}

// A whole input is one statement: looking for a NUL byte here, on the
// reader's idle time, spares the worker a pass. Lines find theirs as they
// are split.
void Reader::hand_on(Batch *b) {
    b->has_nul = nul_ends_ && b->kind == Kind::kWhole &&
                 std::memchr(b->input.data(), '\0', b->input.size()) != nullptr;
    b->crlf = crlf_;
    queue_.submit(b);
}

// Hands the current batch on and starts a new one with `carry` in it.
bool Reader::emit(Kind kind, std::string_view carry) {
    cur_->kind = kind;
    Batch *next = queue_.acquire(index_);
    if (next != nullptr) next->input.assign(carry);
    hand_on(cur_);
    cur_ = next;
    holding_ = false;
    return cur_ != nullptr;
}

// The batch from `from` on becomes the start of the next one.
bool Reader::emit_keeping(Kind kind, std::size_t keep_size, std::size_t from) {
    Batch *next = queue_.acquire(index_);
    if (next == nullptr) {
        queue_.give_back(cur_);
        cur_ = nullptr;
        return false;
    }
    next->input.assign(cur_->input.view().substr(from));
    cur_->input.resize(keep_size);
    cur_->kind = kind;
    hand_on(cur_);
    cur_ = next;
    holding_ = false;
    return true;
}

// A CR at the end of a piece may be the first half of a line end.
std::size_t Reader::held_back_cr() const {
    return !cur_->input.empty() && cur_->input.back() == '\r' ? 1 : 0;
}

// Before the current batch grows past the usual size: only one batch that
// large may be in flight, so that memory stays bounded.
bool Reader::hold_long() {
    if (holding_) return true;
    holding_ = true;
    return queue_.room_for_oversized();
}

bool Reader::cut() {
    for (;;) {
        Step step = Step::kNeedInput;
        switch (state_) {
            case State::kNormal:
                step = options_.whole ? whole_normal() : lines_normal();
                break;
            case State::kLong:
                step = options_.whole ? whole_long() : lines_long();
                break;
        }
        if (step == Step::kCancelled) return false;
        if (step == Step::kNeedInput) return true;
    }
}

Reader::Step Reader::lines_normal() {
    Buffer &in = cur_->input;
    auto lf = in.view().rfind('\n');
    if (lf != std::string_view::npos)
        return emit_keeping(Kind::kLines, lf + 1, lf + 1) ? Step::kNeedInput : Step::kCancelled;
    if (in.size() < kBatchSize) return Step::kNeedInput;
    if (in.size() < long_line_) return hold_long() ? Step::kNeedInput : Step::kCancelled;
    // Too long to hold, a NUL byte in it or not: passed through, every byte.
    std::size_t cr = held_back_cr();
    state_ = State::kLong;
    return emit_keeping(Kind::kLongHead, in.size() - cr, in.size() - cr) ? Step::kAgain
                                                                         : Step::kCancelled;
}

Reader::Step Reader::lines_long() {
    Buffer &in = cur_->input;
    auto lf = in.view().find('\n');
    if (lf != std::string_view::npos) {
        std::size_t stop = lf > 0 && in[lf - 1] == '\r' ? lf - 1 : lf;
        cur_->ends = true;
        cur_->lines = 1;
        state_ = State::kNormal;
        return emit_keeping(Kind::kRaw, stop, lf + 1) ? Step::kAgain : Step::kCancelled;
    }
    if (in.size() < kBatchSize) return Step::kNeedInput;
    std::size_t cr = held_back_cr();
    return emit_keeping(Kind::kRaw, in.size() - cr, in.size() - cr) ? Step::kNeedInput
                                                                    : Step::kCancelled;
}

Reader::Step Reader::whole_normal() {
    Buffer &in = cur_->input;
    if (in.size() < kBatchSize) return Step::kNeedInput;
    if (in.size() < long_line_ && !known_too_long_)
        return hold_long() ? Step::kNeedInput : Step::kCancelled;
    state_ = State::kLong;
    return emit(Kind::kLongHead) ? Step::kAgain : Step::kCancelled;
}

Reader::Step Reader::whole_long() {
    Buffer &in = cur_->input;
    if (in.size() < kBatchSize) return Step::kNeedInput;
    return emit(Kind::kRaw) ? Step::kNeedInput : Step::kCancelled;
}

// At the end of the input: hand on what is left.
bool Reader::finish() {
    switch (state_) {
        case State::kNormal:
            // An empty input is one (empty) statement in whole mode; a batch
            // with nothing but the byte-order mark still carries it.
            if (options_.whole || !cur_->input.empty() || cur_->bom) {
                cur_->kind = options_.whole ? Kind::kWhole : Kind::kLines;
                hand_on(cur_);
            } else {
                queue_.give_back(cur_);
            }
            break;
        case State::kLong:
            cur_->kind = Kind::kRaw;
            cur_->ends = true;
            hand_on(cur_);
            break;
    }
    cur_ = nullptr;
    return true;
}

}  // namespace orvalt::cli
