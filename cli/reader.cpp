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
std::optional<std::uint64_t> lastLineEnd(const PositionedInput &file, std::uint64_t from,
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
      longLine_(
          std::max(kBatchSize, static_cast<std::size_t>(longestUnit(options)) +
                                   (options.engine.layout == orvalt::Layout::kModern ? 1 : 2))),
      nulEnds_(options.engine.layout == orvalt::Layout::kClassic),
      learnLineEnds_(keepsLineEnds(options)) {}

// Where the first CR or LF of the input is, what follows it decides: CR LF,
// or LF for an LF or a lone CR (as orvalt::lineEndOf has it).
void Reader::learnLineEnd(std::string_view fresh) {
    if (lineEndKnown_ || fresh.empty()) return;
    if (afterCr_) {
        crlf_ = fresh.front() == '\n';
        lineEndKnown_ = true;
        return;
    }
    const std::size_t at = fresh.find_first_of("\r\n");
    if (at == std::string_view::npos) return;
    if (fresh[at] == '\r' && at + 1 == fresh.size()) {
        afterCr_ = true;
        return;
    }
    crlf_ = fresh[at] == '\r' && fresh[at + 1] == '\n';
    lineEndKnown_ = true;
}

// At the end of the input: one without a line end takes the default.
void Reader::settleLineEnd() {
    if (lineEndKnown_) return;
    crlf_ = afterCr_ ? false : asksCrlf(options_);
    lineEndKnown_ = true;
}

bool Reader::file(InputFile &in, std::size_t index, std::string &error) {
    index_ = index;
    state_ = State::kNormal;
    bomOpen_ = true;
    holding_ = false;
    crlf_ = asksCrlf(options_);
    lineEndKnown_ = !learnLineEnds_;
    afterCr_ = false;
    // A whole file known to be too long is passed through from its first
    // batch on, not held up to the limit first.
    const std::optional<InputFile::Extent> extent =
        options_.whole ? in.regularExtent() : std::nullopt;
    knownTooLong_ = extent && extent->end - extent->begin >= longLine_;
    // No bar over what a person types.
    progress_.hold(in.isTerminal());
    // With few workers the reader has time to spare and reads for them, on
    // a core of its own; with many, one thread copying the input would hold
    // them up, so they read their parts themselves.
    if (!options_.whole && options_.jobs >= kJobsThatReadThemselves) {
        switch (plan(in, error)) {
            case Planned::kDone:
                return true;
            case Planned::kCancelled:
                return false;
            case Planned::kStream:
                break;
        }
    }
    cur_ = queue_.acquire(index_);
    if (cur_ == nullptr) return false;
    for (;;) {
        std::size_t size = cur_->input.size();
        std::ptrdiff_t n = in.read(cur_->input.tail(kReadSize), kReadSize, error);
        cur_->input.resize(size + static_cast<std::size_t>(n > 0 ? n : 0));
        if (n < 0) return readError(error);
        progress_.addRead(static_cast<std::uint64_t>(n));
        const bool eof = n == 0;
        learnLineEnd(cur_->input.view().substr(size));
        if (eof) settleLineEnd();
        if (bomOpen_ && !takeBom(eof)) continue;
        // A short read means a pipe or terminal has nothing more for now:
        // format what is there rather than wait for a full batch.
        bool full = static_cast<std::size_t>(n) < kReadSize || cur_->input.size() >= kBatchSize;
        if (!eof && !full) continue;
        if (!cut()) return false;
        if (eof) return finish();
    }
}

// A regular file, line by line: the batches are cut here from a few bytes
// around each boundary, and each worker reads its own batch, so that no
// single thread copies the whole input. A line too long for a batch is left
// to the stream, which holds or passes it through: the rest of the file is
// read as a stream from that line on.
Reader::Planned Reader::plan(InputFile &in, std::string &error) {
    const std::optional<InputFile::Extent> extent = in.regularExtent();
    if (!extent) return Planned::kStream;
    std::shared_ptr<const PositionedInput> source = PositionedInput::of(in);
    if (!source) return Planned::kStream;

    std::uint64_t at = extent->begin;
    const std::uint64_t end = extent->end;
    char head[kBom.size()];
    std::string ignored;  // the stream reports what cannot be read
    const bool bom =
        source->read(head, sizeof head, at, ignored) == static_cast<std::ptrdiff_t>(sizeof head) &&
        std::string_view(head, sizeof head) == kBom;
    if (bom) at += kBom.size();

    std::vector<char> probe(kProbeSize);
    // The first line end, looked for in the first batch: a batch boundary
    // needs a line end anyway.
    const std::uint64_t firstEnd = std::min(end, at + kBatchSize);
    for (std::uint64_t from = at; !lineEndKnown_ && from < firstEnd;) {
        const auto n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kProbeSize, firstEnd - from));
        if (source->read(probe.data(), n, from, ignored) != static_cast<std::ptrdiff_t>(n)) break;
        learnLineEnd(std::string_view(probe.data(), n));
        from += n;
    }
    if (firstEnd == end) settleLineEnd();
    bool sent = false;
    // A file that holds nothing but the mark still passes it on.
    while (at < end || (bom && !sent)) {
        std::uint64_t cut = end;
        if (end - at > kBatchSize) {
            std::optional<std::uint64_t> lf = lastLineEnd(*source, at, at + kBatchSize, probe);
            if (!lf) {
                // Streamed from here; from the start (mark and all) when
                // nothing was handed on yet.
                bomOpen_ = !sent;
                afterCr_ = false;  // the stream looks again
                if (in.seek(sent ? at : extent->begin)) return Planned::kStream;
                error = in.name() + ": " + std::strerror(errno);
                return Planned::kCancelled;
            }
            cut = *lf + 1;
        }
        Batch *b = queue_.acquire(index_);
        if (b == nullptr) return Planned::kCancelled;
        b->kind = Kind::kLines;
        b->bom = bom && !sent;
        b->crlf = crlf_;
        b->source = source;
        b->offset = at;
        b->length = static_cast<std::size_t>(cut - at);
        progress_.addRead(cut - at);
        queue_.submit(b);
        sent = true;
        at = cut;
    }
    // As if it had been read: standard input is left at its end.
    in.seek(end);
    return Planned::kDone;
}

// Keeps the lines read so far; the one cut short is dropped.
bool Reader::readError(std::string &) {
    if (state_ == State::kNormal && !options_.whole) {
        auto lf = cur_->input.view().rfind('\n');
        cur_->input.resize(lf == std::string_view::npos ? 0 : lf + 1);
        if (!cur_->input.empty()) {
            cur_->kind = Kind::kLines;
            handOn(std::exchange(cur_, nullptr));
            return false;
        }
    }
    queue_.giveBack(std::exchange(cur_, nullptr));
    return false;
}

// A UTF-8 byte-order mark is kept for the output and is not part of the
// first statement. False while too few bytes have come to tell.
bool Reader::takeBom(bool eof) {
    std::string_view v = cur_->input.view();
    if (v.size() < kBom.size() && kBom.starts_with(v) && !eof) return false;
    if (v.starts_with(kBom)) {
        cur_->input.eraseFront(kBom.size());
        cur_->bom = true;
    }
    bomOpen_ = false;
    return true;
}

// A whole input is one statement: looking for a NUL byte here, on the
// reader's idle time, spares the worker a pass. Lines find theirs as they
// are split.
void Reader::handOn(Batch *b) {
    b->hasNul = nulEnds_ && b->kind == Kind::kWhole &&
                std::memchr(b->input.data(), '\0', b->input.size()) != nullptr;
    b->crlf = crlf_;
    queue_.submit(b);
}

// Hands the current batch on and starts a new one with `carry` in it.
bool Reader::emit(Kind kind, std::string_view carry) {
    cur_->kind = kind;
    Batch *next = queue_.acquire(index_);
    if (next != nullptr) next->input.assign(carry);
    handOn(cur_);
    cur_ = next;
    holding_ = false;
    return cur_ != nullptr;
}

// The batch from `from` on becomes the start of the next one.
bool Reader::emitKeeping(Kind kind, std::size_t keepSize, std::size_t from) {
    Batch *next = queue_.acquire(index_);
    if (next == nullptr) {
        queue_.giveBack(cur_);
        cur_ = nullptr;
        return false;
    }
    next->input.assign(cur_->input.view().substr(from));
    cur_->input.resize(keepSize);
    cur_->kind = kind;
    handOn(cur_);
    cur_ = next;
    holding_ = false;
    return true;
}

// A CR at the end of a piece may be the first half of a line end.
std::size_t Reader::heldBackCr() const {
    return !cur_->input.empty() && cur_->input.back() == '\r' ? 1 : 0;
}

// Before the current batch grows past the usual size: only one batch that
// large may be in flight, so that memory stays bounded.
bool Reader::holdLong() {
    if (holding_) return true;
    holding_ = true;
    return queue_.roomForOversized();
}

bool Reader::cut() {
    for (;;) {
        Step step = Step::kNeedInput;
        switch (state_) {
            case State::kNormal:
                step = options_.whole ? wholeNormal() : linesNormal();
                break;
            case State::kLong:
                step = options_.whole ? wholeLong() : linesLong();
                break;
        }
        if (step == Step::kCancelled) return false;
        if (step == Step::kNeedInput) return true;
    }
}

Reader::Step Reader::linesNormal() {
    Buffer &in = cur_->input;
    auto lf = in.view().rfind('\n');
    if (lf != std::string_view::npos)
        return emitKeeping(Kind::kLines, lf + 1, lf + 1) ? Step::kNeedInput : Step::kCancelled;
    if (in.size() < kBatchSize) return Step::kNeedInput;
    if (in.size() < longLine_) return holdLong() ? Step::kNeedInput : Step::kCancelled;
    // Too long to hold, a NUL byte in it or not: passed through, every byte.
    std::size_t cr = heldBackCr();
    state_ = State::kLong;
    return emitKeeping(Kind::kLongHead, in.size() - cr, in.size() - cr) ? Step::kAgain
                                                                        : Step::kCancelled;
}

Reader::Step Reader::linesLong() {
    Buffer &in = cur_->input;
    auto lf = in.view().find('\n');
    if (lf != std::string_view::npos) {
        std::size_t stop = lf > 0 && in[lf - 1] == '\r' ? lf - 1 : lf;
        cur_->ends = true;
        cur_->lines = 1;
        state_ = State::kNormal;
        return emitKeeping(Kind::kRaw, stop, lf + 1) ? Step::kAgain : Step::kCancelled;
    }
    if (in.size() < kBatchSize) return Step::kNeedInput;
    std::size_t cr = heldBackCr();
    return emitKeeping(Kind::kRaw, in.size() - cr, in.size() - cr) ? Step::kNeedInput
                                                                   : Step::kCancelled;
}

Reader::Step Reader::wholeNormal() {
    Buffer &in = cur_->input;
    if (in.size() < kBatchSize) return Step::kNeedInput;
    if (in.size() < longLine_ && !knownTooLong_)
        return holdLong() ? Step::kNeedInput : Step::kCancelled;
    state_ = State::kLong;
    return emit(Kind::kLongHead) ? Step::kAgain : Step::kCancelled;
}

Reader::Step Reader::wholeLong() {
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
                handOn(cur_);
            } else {
                queue_.giveBack(cur_);
            }
            break;
        case State::kLong:
            cur_->kind = Kind::kRaw;
            cur_->ends = true;
            handOn(cur_);
            break;
    }
    cur_ = nullptr;
    return true;
}

}  // namespace orvalt::cli
