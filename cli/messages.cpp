#include "messages.h"

#include "orvalt/format.h"

namespace orvalt::cli {

namespace {

std::string capacity_words(const Options &options) {
    if (options.capacity_given && options.capacity < kMaxToolCapacity)
        return "--capacity " + std::to_string(options.capacity) + ": raise --capacity";
    return std::to_string(options.capacity) + " bytes, the most orvalt takes";
}

std::string count(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

}  // namespace

std::string count_report(int code, std::string_view report, const Options &options, Tally &tally) {
    if (code == orvalt::kFormatted) {
        ++tally.formatted;
        return {};
    }
    if (code == orvalt::kTruncated) {
        ++tally.cut;
        return "cut at " + capacity_words(options) + "\r\n";
    }
    if (report == orvalt::report::kTooLong) {
        ++tally.too_long;
        return "longer than " + capacity_words(options) + "\r\n";
    }
    if (report == orvalt::report::kNoMemory) {
        ++tally.no_memory;
        return "needs more than " + std::to_string(kStatementMemory >> 20) +
               " MiB of working memory, the most orvalt gives one statement\r\n";
    }
    if (report == orvalt::report::kUnknownToken)
        ++tally.unknown;
    else
        ++tally.gave_up;
    return std::string(report);
}

std::string summary(const Tally &t, const Options &options) {
    std::string line = "orvalt: " + count(t.statements(), "statement", "statements");
    if (options.check) return line + ", " + std::to_string(t.changed) + " would be reformatted\n";
    line += ", " + std::to_string(t.formatted) + " formatted, " + std::to_string(t.unknown) +
            " left as they were (not SELECT, INSERT, UPDATE, DELETE or CREATE), " +
            std::to_string(t.cut) + " cut";
    if (t.too_long > 0)
        line += ", " + std::to_string(t.too_long) + " left as they were (longer than " +
                (options.capacity_given ? "--capacity " + std::to_string(options.capacity)
                                        : std::to_string(options.capacity) + " bytes") +
                ")";
    if (t.no_memory > 0)
        line += ", " + std::to_string(t.no_memory) + " left as they were (more than " +
                std::to_string(kStatementMemory >> 20) + " MiB of working memory)";
    if (t.gave_up > 0)
        line += ", " + std::to_string(t.gave_up) + " left as they were (the formatter gave up)";
    if (t.nul > 0)
        line += ", " + count(t.nul, "ended early by a NUL byte", "ended early by NUL bytes");
    return line + '\n';
}

}  // namespace orvalt::cli
