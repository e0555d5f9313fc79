/*
 * Turns each unit's result into counts in the shared Tally and a message, and at the end of the
 * run turns the Tally into one summary line. countResult settles what is particular to the modern
 * layout and passes the remaining results to countReport, so a call adds one to units whichever
 * path it takes. A formatted unit gives an empty message. The summaries only read the Tally,
 * including changed and nul, which neither counting function touches.
 */
#include "messages.h"

#include "orvalt/format.h"

namespace orvalt::cli {

namespace {

// Raising --capacity is advised only where it can help: 4095 gives "--capacity 4095: raise
// --capacity", while a given 16777216 already equals kMaxToolCapacity and falls through to the
// plain byte limit.
std::string capacityWords(const Options &options) {
    if (options.capacityGiven && options.engine.capacity < kMaxToolCapacity)
        return "--capacity " + std::to_string(options.engine.capacity) + ": raise --capacity";
    return std::to_string(longestUnit(options)) + " bytes, the most orvalt takes";
}

std::string count(std::uint64_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

}  // namespace

std::string countReport(orvalt::Code code, std::string_view report, const Options &options,
                        Tally &tally) {
    ++tally.units;
    if (code == orvalt::Code::kFormatted) {
        ++tally.formatted;
        return {};
    }
    if (code == orvalt::Code::kTruncated) {
        ++tally.cut;
        return "cut at " + capacityWords(options) + "\r\n";
    }
    if (report == orvalt::report::kTooLong) {
        ++tally.tooLong;
        return "longer than " + capacityWords(options) + "\r\n";
    }
    if (report == orvalt::report::kNoMemory) {
        ++tally.noMemory;
        // The shift by 20 turns bytes into whole MiB: 24 << 20 comes out as 24.
        return "needs more than " + std::to_string(kStatementMemory >> 20) +
               " MiB of working memory, the most orvalt gives one statement\r\n";
    }
    // Apart from an unknown token, whatever the tests above did not name counts as given up, an
    // empty report included. The library's text goes out unaltered.
    if (report == orvalt::report::kUnknownToken)
        ++tally.unknown;
    else
        ++tally.gaveUp;
    return std::string(report);
}

std::string countResult(const orvalt::Result &result, std::size_t memory, const Options &options,
                        Tally &tally) {
    if (options.engine.layout == orvalt::Layout::kModern) {
        if (result.code == orvalt::Code::kFormatted) {
            ++tally.units;
            // A modern unit can hold many statements, so units and statements are counted apart: 5
            // statements with 2 unchanged add 1 to units, 2 to unchanged and 3 to formatted. The
            // subtraction relies on unchanged not exceeding statements; otherwise the count would
            // wrap to a huge number.
            tally.unchanged += static_cast<std::uint64_t>(result.unchanged);
            tally.formatted += static_cast<std::uint64_t>(result.statements - result.unchanged);
            return {};
        }
        // The modern layout refuses nothing; only its memory can run out,
        // and it grows with the text.
        if (!result.reports.empty() && result.reports.front() == orvalt::report::kNoMemory) {
            ++tally.units;
            ++tally.noMemory;
            // The limit named is the one passed in for this unit, not the fixed kStatementMemory
            // that countReport names.
            return "needs more than " + std::to_string(memory >> 20) +
                   " MiB of working memory, the most orvalt gives it\r\n";
        }
    }
    // Only the first report decides the count and the wording. The test for an empty list must
    // stay, since front() on one is undefined.
    return countReport(result.code,
                       result.reports.empty() ? std::string_view() : result.reports.front(),
                       options, tally);
}

namespace {

// What a unit is in the summary of the modern layout.
std::string units(const Tally &t, const Options &options) {
    return options.whole ? count(t.units, "file", "files") : count(t.units, "line", "lines");
}

std::string modernSummary(const Tally &t, const Options &options) {
    std::string line = "orvalt: " + units(t, options);
    if (options.check) return line + ", " + std::to_string(t.changed) + " would be reformatted\n";
    line += ", " + count(t.statements(), "statement", "statements") + ", " +
            std::to_string(t.formatted) + " formatted, " + std::to_string(t.unchanged) +
            " passed through unchanged (a kind the modern layout leaves as it is)";
    // The clauses from here on appear only with a count above zero.
    if (t.tooLong > 0)
        line += ", " + std::to_string(t.tooLong) + " left as they were (longer than " +
                std::to_string(longestUnit(options)) + " bytes)";
    if (t.noMemory > 0)
        line += ", " + std::to_string(t.noMemory) + " left as they were (out of working memory)";
    return line + '\n';
}

}  // namespace

std::string summary(const Tally &t, const Options &options) {
    if (options.engine.layout == orvalt::Layout::kModern) return modernSummary(t, options);
    std::string line = "orvalt: " + count(t.statements(), "statement", "statements");
    if (options.check) return line + ", " + std::to_string(t.changed) + " would be reformatted\n";
    line += ", " + std::to_string(t.formatted) + " formatted, " + std::to_string(t.unknown) +
            " left as they were (not SELECT, INSERT, UPDATE, DELETE or CREATE), " +
            std::to_string(t.cut) + " cut";
    if (t.tooLong > 0)
        line += ", " + std::to_string(t.tooLong) + " left as they were (longer than " +
                (options.capacityGiven ? "--capacity " + std::to_string(options.engine.capacity)
                                       : std::to_string(options.engine.capacity) + " bytes") +
                ")";
    if (t.noMemory > 0)
        line += ", " + std::to_string(t.noMemory) + " left as they were (more than " +
                std::to_string(kStatementMemory >> 20) + " MiB of working memory)";
    if (t.gaveUp > 0)
        line += ", " + std::to_string(t.gaveUp) + " left as they were (the formatter gave up)";
    if (t.nul > 0)
        line += ", " + count(t.nul, "ended early by a NUL byte", "ended early by NUL bytes");
    return line + '\n';
}

}  // namespace orvalt::cli
