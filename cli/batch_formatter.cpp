#include "batch_formatter.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

#include "input.h"
#include "messages.h"

namespace orvalt::cli {

namespace {

// Most statements are formatted in the worker's own time with these
// limits. One that is longer, or whose text outgrows the quick capacity,
// waits for its batch's turn to be written and is formatted with the full
// capacity then: one such statement at a time, whatever the number of jobs,
// so that memory stays bounded however much a statement inflates.
constexpr std::size_t kQuickInput = 128 * 1024;
constexpr std::int64_t kQuickCapacity = 512 * 1024;
constexpr std::size_t kQuickMemory = 2 << 20;
// A batch whose output grows past this waits for its turn and writes it.
// Real statements grow by two or three times when formatted, so a batch of
// them never waits; only inflating ones do. With twice as many batches in
// flight as jobs, each holding at most a batch of input, this and one
// statement's quick text, memory stays under the 8 MB per job that the tool
// promises.
constexpr std::size_t kOutputChunk = 5 << 19;
// The modern layout's working storage grows with its text: about six bytes
// per byte of a file of usual statements (one statement's structure is held
// at a time; a single statement of megabytes needs more, and may not get
// it). A whole input gets this much per byte, and
// never less than a classic statement gets. One of up to a batch's size is
// formatted in the worker's own time, with at most kModernQuickMemory, so
// that a folder of SQL files keeps every job busy; a longer one, or one
// that needs more, waits for its turn and is formatted alone.
constexpr std::size_t kModernMemoryPerByte = 16;
constexpr std::size_t kModernQuickMemory = 16 << 20;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// How much of a file's part is read at a time: small enough to stay in the
// core's cache with the working storage of its statements.
constexpr std::size_t kWindow = 64 * 1024;

// The classic layout's --whole takes a file as an editor holds it: the
// line ends after the statement are not part of it, and the output ends
// with exactly one.
std::string_view withoutFinalLineEnds(std::string_view text) {
    while (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
    }
    return text;
}

// The engine writes the text straight into the batch's output.
class OutputSink final : public orvalt::TextSink {
  public:
    explicit OutputSink(Buffer &out) : out_(out) {}
    char *room(std::size_t length) override { return out_.tail(length + 1); }
    void commit(std::size_t length) override { out_.resize(out_.size() + length); }

  private:
    Buffer &out_;
};

// The first LF in [p, end), or end; `nul` is set when a NUL byte comes
// before it. One pass finds both, 16 bytes at a time where SSE2 is there.
const char *lineEnd(const char *p, const char *end, bool &nul) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
        const auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        if (lfs != 0) {
            const int at = std::countr_zero(lfs);
            if ((nuls & ((1u << at) - 1)) != 0) nul = true;
            return p + at;
        }
        if (nuls != 0) nul = true;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n') return p;
        if (*p == '\0') nul = true;
    }
    return end;
}

}  // namespace

BatchFormatter::BatchFormatter(const Options &options, Queue &queue, OrderedWriter &writer)
    : options_(options),
      modern_(options.engine.layout == orvalt::Layout::kModern),
      queue_(queue),
      writer_(writer),
      storage_(kQuickMemory) {}

std::string_view BatchFormatter::terminator(const Batch &b) const {
    const std::string_view ends = b.crlf ? "\r\n\r\n" : "\n\n";
    return options_.whole ? ends.substr(0, ends.size() / 2) : ends;
}

bool BatchFormatter::process(Batch &b) {
    // Room for what formatting usually makes of a batch, taken once and the
    // same for every batch: growing by doubling would copy the text, and a
    // buffer that grows a little from batch to batch touches fresh memory
    // each time.
    if (b.kind == Kind::kLines || b.kind == Kind::kWhole)
        b.output.reserve(b.output.size() + 3 * std::max({b.input.size(), b.length, kBatchSize}));
    if (b.bom) b.output.append(kBom);
    bool ok = true;
    switch (b.kind) {
        case Kind::kLines:
            ok = b.source ? partLines(b) : lines(b);
            break;
        case Kind::kWhole:
            // The modern layout takes the text as it is: its engine drops
            // the whitespace around it.
            ok = statement(b, modern_ ? b.input.view() : withoutFinalLineEnds(b.input.view()), 0,
                           b.input.view(), b.hasNul);
            break;
        case Kind::kLongHead:
            longHead(b);
            break;
        case Kind::kRaw:
            raw(b);
            break;
    }
    if (options_.check) b.output.clear();
    return ok;
}

// A part of a regular file is read a window at a time by the worker that
// formats it: the window is still in the cache while its statements are
// formatted, where a whole batch copied first would have gone to memory and
// come back.
bool BatchFormatter::partLines(Batch &b) {
    const std::shared_ptr<const PositionedInput> source = std::move(b.source);
    Buffer &window = b.input;
    window.clear();
    std::uint64_t at = b.offset;
    std::uint64_t end = b.offset + b.length;
    std::uint64_t line = 0;
    std::string error;
    for (;;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, end - at));
        if (want > 0) {
            const std::size_t had = window.size();
            const std::ptrdiff_t n = source->read(window.tail(want), want, at, error);
            if (n < 0) throw std::runtime_error(error);
            window.resize(had + static_cast<std::size_t>(n));
            at += static_cast<std::uint64_t>(n);
            // The file ended early (it shrank): what was read is all.
            if (static_cast<std::size_t>(n) < want) end = at;
        }
        const bool last = at == end;
        std::size_t taken = 0;
        if (!lines(b, window.view(), last, line, taken)) return false;
        if (last) break;
        // A line cut by the window's end waits for the rest.
        window.eraseFront(taken);
    }
    b.lines = line;
    return true;
}

bool BatchFormatter::lines(Batch &b) {
    std::uint64_t line = 0;
    std::size_t taken = 0;
    if (!lines(b, b.input.view(), true, line, taken)) return false;
    b.lines = line;
    return true;
}

// The lines of `text`: every one when `last`, else those whose line end is
// in it. `taken` tells how much of it they were; `line` counts line ends.
bool BatchFormatter::lines(Batch &b, std::string_view text, bool last, std::uint64_t &line,
                           std::size_t &taken) {
    const char *begin = text.data();
    const char *p = begin;
    const char *end = p + text.size();
    while (p < end) {
        bool nul = false;
        const char *lf = lineEnd(p, end, nul);
        if (lf == end && !last) break;
        const char *stop = lf;
        // CR LF line ends of a Windows log: the CR is not part of the statement.
        if (lf != end && stop > p && stop[-1] == '\r') --stop;
        if (stop > p) {
            std::string_view statementText(p, static_cast<std::size_t>(stop - p));
            if (!statement(b, statementText, line, statementText, nul)) return false;
        }
        if (lf == end) {
            p = end;
            break;
        }
        ++line;
        p = lf + 1;
    }
    taken = static_cast<std::size_t>(p - begin);
    return true;
}

orvalt::Result BatchFormatter::call(Batch &b, std::string_view text, std::int64_t capacity,
                                    std::size_t memory) {
    orvalt::Options o = options_.engine;
    o.capacity = capacity;
    o.lineEnd = b.crlf ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    o.memory = &storage_;
    storage_.setLimit(memory);
    OutputSink sink(b.output);
    orvalt::Result r = orvalt::format(text, o, sink);
    storage_.reset();
    return r;
}

std::size_t BatchFormatter::memoryFor(std::size_t size, std::size_t classic) const {
    // Line by line, a statement gets what a classic one gets, whatever the
    // layout: that is what keeps a job under its 8 MB.
    return modern_ && options_.whole ? std::max(classic, kModernMemoryPerByte * size) : classic;
}

bool BatchFormatter::takeTurn(Batch &b) {
    return queue_.waitTurn(b) && writer_.emit(b);
}

bool BatchFormatter::statement(Batch &b, std::string_view text, std::uint64_t line,
                               std::string_view original, bool mayHoldNul) {
    const void *z = mayHoldNul && !modern_ ? std::memchr(text.data(), '\0', text.size()) : nullptr;
    // The C interface sees the statement end at a NUL byte, and so is it
    // formatted; the NUL and what follows it are kept as they came.
    std::string_view afterNul;
    if (z != nullptr) {
        const auto at = static_cast<std::size_t>(static_cast<const char *>(z) - text.data());
        afterNul = text.substr(at);
        text = text.substr(0, at);
        ++b.tally.nul;
        note(b, line, kNulReport);
    }

    orvalt::Result r;
    std::size_t mark = b.output.size();
    bool late = text.size() > (modern_ && options_.whole ? kBatchSize : kQuickInput);
    if (!late) {
        r = call(b, text, std::min(options_.engine.capacity, kQuickCapacity),
                 std::min(memoryFor(text.size(), kQuickMemory), kModernQuickMemory));
        // Cut only by the quick capacity, or short of the quick working
        // storage: the full limits decide.
        late = (r.code == orvalt::Code::kTruncated && options_.engine.capacity > kQuickCapacity) ||
               (r.code == orvalt::Code::kRefused && !r.reports.empty() &&
                r.reports.front() == orvalt::report::kNoMemory);
        if (late) b.output.resize(mark);
    }
    const std::size_t memory = memoryFor(text.size(), kStatementMemory);
    if (late) {
        r = {};
        if (!takeTurn(b)) return false;
        mark = b.output.size();
        r = call(b, text, options_.engine.capacity, memory);
    }
    // Nothing but whitespace on a line: no statement, as an empty line.
    if (modern_ && !options_.whole && r.code == orvalt::Code::kFormatted && r.statements == 0 &&
        b.output.size() == mark)
        return true;
    std::string words = countResult(r, memory, options_, b.tally);
    if (!words.empty()) note(b, line, words);

    // The engine wrote a formatted or cut text, with the line ends asked
    // for; a refused statement goes out unchanged, byte for byte: with the
    // modern layout, a whole input exactly as it came.
    const bool asItCame = r.code == orvalt::Code::kRefused && modern_ && options_.whole;
    if (r.code == orvalt::Code::kRefused) b.output.append(asItCame ? original : text);
    if (!asItCame) b.output.append(afterNul);
    // The modern layout's text of an empty input is empty, and stays so.
    const bool ends = !asItCame && !(modern_ && options_.whole && b.output.size() == mark);
    r = {};
    if (options_.check) {
        // What -i would write, against what the file holds.
        if (options_.whole && ends) b.output.append(terminator(b));
        const bool same = b.output.view().substr(mark) == original;
        b.output.resize(mark);
        if (!same) {
            ++b.tally.changed;
            if (options_.reports != Reports::kNone)
                b.notes.push_back({line, std::string(kChangedReport)});
        }
        return true;
    }
    if (ends) b.output.append(terminator(b));
    if (late || b.output.size() >= kOutputChunk) return takeTurn(b);
    return true;
}

void BatchFormatter::longHead(Batch &b) {
    // The library would refuse it for its length without looking further.
    note(b, 0, countReport(orvalt::Code::kRefused, orvalt::report::kTooLong, options_, b.tally));
    passThrough(b, b.input.size());
}

void BatchFormatter::raw(Batch &b) {
    std::string_view text = b.input.view();
    if (b.ends && options_.whole && !modern_) text = withoutFinalLineEnds(text);
    passThrough(b, text.size());
}

// The first `size` bytes of the input become the output; a swap spares
// copying what can be megabytes.
void BatchFormatter::passThrough(Batch &b, std::size_t size) {
    if (b.output.empty()) {
        b.output.swap(b.input);
        b.output.resize(size);
    } else {
        b.output.append(b.input.view().substr(0, size));
    }
    // The modern layout leaves a whole input it cannot hold exactly as it was.
    if (b.ends && !(modern_ && options_.whole)) b.output.append(terminator(b));
}

void BatchFormatter::note(Batch &b, std::uint64_t line, std::string_view text) const {
    if (options_.reports == Reports::kEvery) b.notes.push_back({line, std::string(text)});
}

}  // namespace orvalt::cli
