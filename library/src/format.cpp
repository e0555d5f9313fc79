// The entry that runs the phases in their order, and the C++ interface.
#include "orvalt/format.h"

#include <algorithm>
#include <memory>
#include <new>

#include "arena.h"
#include "dialect.h"
#include "engine.h"
#include "exceptions.h"
#include "modern/modern.h"
#include "orvalt/utf8.h"
#include "position_map.h"

namespace orvalt::detail {

namespace {

#if !defined(_WIN32)
// Per thread, the block that served the biggest call so far, kept for the
// next calls: a statement whose tables outgrow the stack buffer would
// otherwise take a block from the heap and give it back on every call, and
// the allocator then grows and trims its heap each time.
class ThreadBlock {
  public:
    // Blocks above this are not kept: only format() with a large capacity
    // gets there.
    static constexpr std::size_t kMaxKept = std::size_t(8) << 20;

    char *data() const { return block_.get(); }
    std::size_t size() const { return size_; }
    // Keeps a block of at least `size` bytes, when that is allowed and the
    // heap gives it; the old block goes.
    void growTo(std::size_t size) {
        if (size <= size_ || size > kMaxKept) return;
        size = (size + 4095) & ~std::size_t(4095);
        char *p =
            static_cast<char *>(::operator new (size, std::align_val_t{kAlign}, std::nothrow));
        if (!p) return;
        block_.reset(p);
        size_ = size;
    }

  private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    struct Free {
        void operator()(char *p) const { ::operator delete (p, std::align_val_t{kAlign}); }
    };
    std::unique_ptr<char, Free> block_;
    std::size_t size_ = 0;
};
#endif

Code runPhases(Call &c, std::string_view statement, std::int64_t capacity, TextSink &output,
               std::string_view &report, std::vector<Piece> *pieces) {
    prepare(c, statement);
    scan(c);
    if (!startsWithKnownKeyword(c)) {
        report = report::kUnknownToken;
        return Code::kRefused;
    }
    analyseNesting(c);
    if (layOut(c) == LoopResult::kNoProgress) {
        report = report::kNoProgress;
        return Code::kRefused;
    }
    const std::int64_t length = formattedLength(c);
    const std::int64_t room = std::clamp<std::int64_t>(length, 0, capacity);
    const Assembled text =
        assemble(c, output.room(static_cast<std::size_t>(room)), capacity, length);
    output.commit(static_cast<std::size_t>(text.length));
    if (c.keepPositions) mapPositions(c, *pieces);
    if (text.cut) {
        report = report::kTruncated;
        return Code::kTruncated;
    }
    return Code::kFormatted;
}

Code runIn(Arena &arena, std::string_view statement, const Options &options, TextSink &output,
           std::string_view &report, std::vector<Piece> *pieces) {
    ORVALT_TRY {
        Call c(&arena);
        // A value outside the enumeration reads as the standard dialect.
        c.dialect = static_cast<std::size_t>(options.dialect) < detail::kDialectCount
                        ? options.dialect
                        : Dialect::kStandard;
        c.lineEnd = options.lineEnd;
        c.cutLikeCrLf = options.cutLikeCrLf && options.lineEnd == LineEnd::kLf;
        c.keepPositions = options.keepPositions && pieces;
        return runPhases(c, statement, options.capacity, output, report, pieces);
    }
    ORVALT_CATCH(const std::bad_alloc &) {
        report = report::kNoMemory;
        return Code::kRefused;
    }
}

}  // namespace

Code run(std::string_view statement, const Options &options, TextSink &output,
         std::string_view &report, std::vector<Piece> *pieces) {
    report = {};
    // All working storage of the call comes from one arena, returned whole
    // when the call ends. Its first block is sized for what the tables of a
    // statement this long usually need.
    const std::size_t need = 8 * statement.size() + 8192;
    if (std::pmr::memory_resource *upstream = options.memory) {
        Arena arena(nullptr, 0, need, upstream);
        return runIn(arena, statement, options, output, report, pieces);
    }
    // On the default heap: ordinary statements on the stack, others in the
    // thread's kept block; a call that outgrows both makes the kept block as
    // big as that call needed.
    alignas(std::max_align_t) char local[32768];
#if defined(_WIN32)
    // No kept block on Windows: MinGW's thread_local (emulated, with a
    // destructor run at thread exit) crashed threads of a program that
    // called the DLL from several, and the Windows heap serves blocks of
    // these sizes from its own free lists without going to the system on
    // every call.
    Arena arena(local, sizeof local, need, std::pmr::new_delete_resource());
    return runIn(arena, statement, options, output, report, pieces);
#else
#if defined(__wasm__)
    // WebAssembly here has one thread and no thread-exit hooks: one block
    // serves the module.
    static ThreadBlock kept;
#else
    thread_local ThreadBlock kept;
#endif
    const bool onStack = need <= sizeof local && kept.size() <= sizeof local;
    Arena arena(onStack ? local : kept.data(), onStack ? sizeof local : kept.size(), need,
                std::pmr::new_delete_resource());
    const Code code = runIn(arena, statement, options, output, report, pieces);
    if (arena.grew()) kept.growTo(arena.reserved());
    return code;
#endif
}

}  // namespace orvalt::detail

namespace orvalt {

namespace {

class StringTarget final : public TextSink {
  public:
    explicit StringTarget(std::string &s) : s_(s) {}
    char *room(std::size_t length) override {
        s_.resize(length + 1);
        return s_.data();
    }
    void commit(std::size_t length) override { s_.resize(length); }

  private:
    std::string &s_;
};

}  // namespace

std::optional<Dialect> dialectNamed(std::string_view name) {
    for (const detail::DialectForms &row : detail::kDialectForms)
        if (row.name == name) return row.dialect;
    return std::nullopt;
}

std::string_view dialectName(Dialect dialect) {
    const auto i = static_cast<std::size_t>(dialect);
    return detail::kDialectForms[i < detail::kDialectCount ? i : 0].name;
}

std::optional<Layout> layoutNamed(std::string_view name) {
    if (name == "modern") return Layout::kModern;
    if (name == "classic") return Layout::kClassic;
    return std::nullopt;
}

std::string_view layoutName(Layout layout) {
    return layout == Layout::kClassic ? "classic" : "modern";
}

LineEnd lineEndOf(std::string_view text, LineEnd otherwise) {
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos) return otherwise;
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? LineEnd::kCrLf
                                                                            : LineEnd::kLf;
}

namespace {

// The modern layout refuses nothing: only running out of memory stops it.
Code formatModern(std::string_view text, const Options &options, TextSink &sink,
                  std::string_view &report, std::vector<detail::Piece> *pieces, Result &r) {
    ORVALT_TRY {
        detail::modern::Counts counts;
        detail::modern::run(text, options, sink, pieces, counts);
        r.statements = counts.statements;
        r.unchanged = counts.unchanged;
        return Code::kFormatted;
    }
    ORVALT_CATCH(const std::bad_alloc &) {
        report = report::kNoMemory;
        if (pieces) pieces->clear();
        return Code::kRefused;
    }
}

// The statement ends at its first NUL, as a C string does; one longer than
// the capacity is refused before any work.
Code formatChecked(std::string_view &statement, const Options &options, TextSink &sink,
                   std::string_view &report, std::vector<detail::Piece> *pieces, Result &r) {
    if (options.layout == Layout::kModern)
        return formatModern(statement, options, sink, report, pieces, r);
    statement = statement.substr(0, statement.find('\0'));
    if (options.capacity < 0 || statement.size() > static_cast<std::uint64_t>(options.capacity)) {
        report = report::kTooLong;
        return Code::kRefused;
    }
    return detail::run(statement, options, sink, report, pieces);
}

}  // namespace

Result format(std::string_view statement, const Options &options) {
    Result r;
    StringTarget target(r.text);
    std::string_view report;
    std::vector<detail::Piece> pieces;
    r.code = formatChecked(statement, options, target, report,
                           options.keepPositions ? &pieces : nullptr, r);
    if (r.code == Code::kRefused) {
        r.text.assign(statement);
        pieces.clear();
        if (options.keepPositions && !statement.empty())
            pieces.push_back({0, 0, static_cast<std::int64_t>(statement.size())});
    }
    if (options.keepPositions)
        detail::ResultAccess::keepPositions(r, std::make_shared<const detail::PositionMap>(
                                                   std::string(statement), std::move(pieces)));
    if (!report.empty()) r.reports.emplace_back(report);
    return r;
}

Result format(std::string_view statement, const Options &options, TextSink &sink) {
    Result r;
    std::string_view report;
    r.code = formatChecked(statement, options, sink, report, nullptr, r);
    if (!report.empty()) r.reports.emplace_back(report);
    return r;
}

Result format(std::string_view statement, int capacity, std::pmr::memory_resource *memory) {
    Options options;
    options.layout = Layout::kClassic;
    options.capacity = capacity;
    options.memory = memory;
    return format(statement, options);
}

namespace {

// The byte offset of the 1-based character `n` of UTF-8 text; the length
// for the character just past the end.
std::optional<std::int64_t> byteOfCharacter(std::string_view text, std::int64_t n) {
    if (n < 1) return std::nullopt;
    std::int64_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (utf8::isContinuation(text[i])) continue;
        if (++seen == n) return static_cast<std::int64_t>(i);
    }
    if (seen + 1 == n) return static_cast<std::int64_t>(text.size());
    return std::nullopt;
}

}  // namespace

std::optional<Location> Result::locate(std::int64_t position, Unit unit) const {
    if (!positions_) return std::nullopt;
    return positions_->locate(position, unit, text, code == Code::kTruncated);
}

namespace detail {

std::optional<Location> PositionMap::locate(std::int64_t position, Unit unit, std::string_view text,
                                            bool cut) const {
    const std::string_view statement = statement_;
    const std::vector<Piece> &pieces = pieces_;
    std::optional<std::int64_t> byte;
    if (unit == Unit::kChar) {
        byte = byteOfCharacter(statement, position);
    } else if (position >= 0 && position <= static_cast<std::int64_t>(statement.size())) {
        byte = position;
    }
    if (!byte) return std::nullopt;

    // The first piece that ends after the byte holds it, or follows the
    // whitespace it lies in; past every piece lies the end of the text.
    auto piece = std::upper_bound(
        pieces.begin(), pieces.end(), *byte,
        [](std::int64_t b, const detail::Piece &p) { return b < p.from + p.length; });
    std::int64_t offset = static_cast<std::int64_t>(text.size());
    bool cutOff = false;
    if (piece != pieces.end()) {
        offset = piece->to + std::max<std::int64_t>(0, *byte - piece->from);
        if (offset >= static_cast<std::int64_t>(text.size()) && cut) {
            cutOff = true;
            offset = static_cast<std::int64_t>(text.size());
        }
    } else if (cut) {
        cutOff = true;
    }

    Location at;
    at.offset = offset;
    at.cutOff = cutOff;
    const std::string_view before(text.data(), static_cast<std::size_t>(offset));
    const std::size_t lastLf = before.rfind('\n');
    const std::size_t lineStart = lastLf == std::string_view::npos ? 0 : lastLf + 1;
    at.line = 1 + std::count(before.begin(), before.end(), '\n');
    const std::string_view head = before.substr(lineStart);
    at.column = 1 + static_cast<std::int64_t>(unit == Unit::kByte ? head.size()
                                                                  : utf8::countCharacters(head));
    return at;
}

}  // namespace detail

}  // namespace orvalt
