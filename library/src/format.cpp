// The entry that runs the phases in their order, and the C++ interface.
#include "orvalt/format.h"

#include <algorithm>
#include <new>

#include "arena.h"
#include "engine.h"
#include "exceptions.h"

namespace orvalt::detail {

int run(std::string_view statement, std::int64_t capacity, std::pmr::memory_resource *upstream,
        OutputTarget &output, std::string_view &report) {
    report = {};
    // All working storage of the call comes from one arena, returned whole
    // when the call ends. Its first block is sized for what the tables of a
    // statement this long need, so a call takes one block at most: on the
    // stack for ordinary statements, else one from the upstream resource.
    const std::size_t need = 8 * statement.size() + 8192;
    alignas(std::max_align_t) char local[32768];
    const bool onStack = !upstream && need <= sizeof local;
    Arena arena(onStack ? local : nullptr, onStack ? sizeof local : 0, need,
                upstream ? upstream : std::pmr::new_delete_resource());
    ORVALT_TRY {
        Call c(&arena);
        prepare(c, statement);
        scan(c);
        if (!startsWithKnownKeyword(c)) {
            report = report::kUnknownToken;
            return kRefused;
        }
        analyseNesting(c);
        if (layOut(c) == LoopResult::kNoProgress) {
            report = report::kNoProgress;
            return kRefused;
        }
        const std::int64_t room = std::clamp<std::int64_t>(formattedLength(c), 0, capacity);
        const Assembled text = assemble(c, output.buffer(room), capacity);
        output.written(text.length);
        if (text.cut) {
            report = report::kTruncated;
            return kTruncated;
        }
        return kFormatted;
    }
    ORVALT_CATCH(const std::bad_alloc &) {
        report = report::kNoMemory;
        return kRefused;
    }
}

}  // namespace orvalt::detail

namespace orvalt {

namespace {

class StringTarget final : public detail::OutputTarget {
  public:
    explicit StringTarget(std::string &s) : s_(s) {}
    char *buffer(std::int64_t length) override {
        s_.resize(static_cast<std::size_t>(length) + 1);
        return s_.data();
    }
    void written(std::int64_t length) override { s_.resize(static_cast<std::size_t>(length)); }

  private:
    std::string &s_;
};

}  // namespace

std::optional<Dialect> dialectNamed(std::string_view name) {
    if (name == "standard") return Dialect::kStandard;
    if (name == "mysql") return Dialect::kMySql;
    if (name == "tsql") return Dialect::kTSql;
    return std::nullopt;
}

std::string_view dialectName(Dialect dialect) {
    switch (dialect) {
        case Dialect::kMySql:
            return "mysql";
        case Dialect::kTSql:
            return "tsql";
        case Dialect::kStandard:
            break;
    }
    return "standard";
}

Result format(std::string_view statement, const Options &options) {
    Result r;
    // A C string ends at its first NUL; so does the statement here.
    statement = statement.substr(0, statement.find('\0'));
    std::string_view report;
    if (options.capacity < 0 || statement.size() > static_cast<std::uint64_t>(options.capacity)) {
        report = report::kTooLong;
        r.code = kRefused;
    } else {
        StringTarget target(r.text);
        r.code = detail::run(statement, options.capacity, options.memory, target, report);
    }
    if (r.code == kRefused) r.text.assign(statement);
    if (!report.empty()) r.reports.emplace_back(report);
    return r;
}

Result format(std::string_view statement, int capacity, std::pmr::memory_resource *memory) {
    Options options;
    options.capacity = capacity;
    options.memory = memory;
    return format(statement, options);
}

std::optional<Location> Result::locate(std::int64_t, Unit) const {
    return std::nullopt;
}

}  // namespace orvalt
