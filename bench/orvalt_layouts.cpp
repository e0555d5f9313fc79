// The two layouts of orvalt::format, classic and modern, over the mixed set
// and over long statements, each streamed one statement after another as a
// batch meets them, beside a floor measured in the same run (a loop that
// only copies each statement into the output and finds its end). Both
// layouts write into the same kept buffer and take their working storage
// from the tool's kept block, so that the figures are the engine's, not the
// heap's.
//
//   orvalt_layouts [--rounds N] [--count N] [--width N] [--only NAME]
//   orvalt_layouts --dump FILE [--count N]
//
// Each figure is the best of N rounds (5 by default); run it pinned to one
// core (taskset -c 3 ...). --only runs the modern layout alone over one set,
// N rounds, for perf or callgrind. --dump writes the mixed set as one SQL
// file (each statement followed by ";" and a line end), for other programs.
// The exit status is 1 when a modern call did not format its text: the
// layout refuses nothing, so a figure of refusals would mean nothing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mixed_set.h"
#include "orvalt/format.h"
#include "streamed.h"
#include "working_storage.h"

namespace {

using orvalt::bench::loadAverage;
using orvalt::bench::Long;
using orvalt::bench::now;
using orvalt::bench::passesFor;

// The classic layout takes one statement a call: not the set as one text.
struct Set : orvalt::bench::Set {
    bool classic = true;
};

// The output buffer, kept from call to call as the tool keeps a batch's.
class Output final : public orvalt::TextSink {
  public:
    char *room(std::size_t length) override {
        if (buffer_.size() < length + 1) buffer_.resize(length + 1);
        return buffer_.data();
    }
    void commit(std::size_t length) override { written += length; }
    std::size_t written = 0;

  private:
    std::vector<char> buffer_;
};

Output output;
// Kept between calls up to 1 GB, so that a long statement's storage is taken
// from the heap once, in the warm-up.
orvalt::cli::WorkingStorage storage(std::size_t{1} << 30);
volatile std::uintptr_t sink;

struct Run {
    double seconds = 0;
    // Calls that did not format their statement completely.
    std::size_t notFormatted = 0;
};

Run formatOnce(const Set &set, const orvalt::Options &options) {
    Run run;
    const double start = now();
    for (int pass = 0; pass < set.passes; ++pass) {
        for (const std::string &s : set.statements) {
            const orvalt::Result r = orvalt::format(s, options, output);
            storage.reset();
            run.notFormatted += r.code != orvalt::Code::kFormatted;
        }
    }
    run.seconds = now() - start;
    sink = output.written;
    return run;
}

double floorOnce(const Set &set) {
    const double start = now();
    std::uintptr_t sum = 0;
    for (int pass = 0; pass < set.passes; ++pass) {
        for (const std::string &s : set.statements) {
            char *room = output.room(s.size());
            std::memcpy(room, s.data(), s.size());
            // The room escapes, so the copy cannot be left out.
            asm volatile("" : : "r"(room) : "memory");
            sum += reinterpret_cast<std::uintptr_t>(std::memchr(room, '\0', s.size()));
        }
    }
    sink = sum;
    return now() - start;
}

// The mixed set as one text, as a file of it reaches the tool.
std::string asOneText(const std::vector<std::string> &statements) {
    std::string text;
    for (const std::string &s : statements) text += s + ";\n";
    return text;
}

// The sets, or only the one named `only` when it is not empty.
std::vector<Set> sets(std::size_t count, const std::string &only) {
    std::vector<Set> out;
    if (only.empty() || only.starts_with("mixed")) {
        std::vector<std::string> mixed = orvalt::bench::mixedSet(count);
        out.push_back({{"mixed-text", {asOneText(mixed)}}, false});
        out.push_back({{"mixed", std::move(mixed)}});
    }
    const struct {
        Long shape;
        std::size_t size;
        const char *name;
    } longs[] = {{Long::kMixed, 1000000, "long-1MB"},
                 {Long::kInList, 100000, "in-list-100000"},
                 {Long::kJoins, 10000, "joins-10000"}};
    for (const auto &l : longs) {
        if (!only.empty() && only != l.name) continue;
        Set set{{l.name, {orvalt::bench::longStatement(l.shape, l.size)}}};
        set.passes = passesFor(set.statements);
        out.push_back(std::move(set));
    }
    return out;
}

struct Figures {
    double floor = 0, classic = 0, modern = 0;  // MB/s; 0 when not measured
};

void printGoal(const char *what, double value, const char *goal, bool met) {
    std::printf("  %-36s %9.2f   %-10s %s\n", what, value, goal, met ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 5;
    int width = orvalt::kDefaultWidth;
    std::size_t count = 20000;
    std::string only, dump;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--count") {
            count = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
        } else if (arg == "--width") {
            width = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--only") {
            only = argv[i + 1];
        } else if (arg == "--dump") {
            dump = argv[i + 1];
        } else {
            std::fprintf(stderr,
                         "usage: orvalt_layouts [--rounds N] [--count N] [--width N] [--only "
                         "NAME]\n       orvalt_layouts --dump FILE [--count N]\n");
            return 2;
        }
    }
    if (argc % 2 == 0) {
        std::fprintf(stderr, "orvalt_layouts: %s needs a value\n", argv[argc - 1]);
        return 2;
    }
    if (!dump.empty()) {
        std::ofstream out(dump, std::ios::binary);
        out << asOneText(orvalt::bench::mixedSet(count));
        if (!out.flush()) {
            std::fprintf(stderr, "orvalt_layouts: cannot write %s\n", dump.c_str());
            return 2;
        }
        return 0;
    }
    storage.setLimit(std::size_t{1} << 34);

    orvalt::Options classic;
    classic.layout = orvalt::Layout::kClassic;
    classic.capacity = std::int64_t{1} << 40;  // no statement here is refused for its length
    classic.lineEnd = orvalt::LineEnd::kLf;
    classic.memory = &storage;
    orvalt::Options modern = classic;
    modern.layout = orvalt::Layout::kModern;
    modern.width = width;

    bool failed = false;
    std::string notes;
    std::vector<std::pair<std::string, Figures>> figures;
    if (only.empty())
        std::printf("%-15s %6s %8s %8s %8s %8s %8s %8s %6s\n", "set", "stmts", "bytes", "floor",
                    "classic", "modern", "mod/cla", "x floor", "load");
    for (Set &set : sets(count, only)) {
        if (!only.empty()) {
            if (set.name != only) continue;
            Run run;
            for (int r = 0; r < rounds; ++r) {
                const Run one = formatOnce(set, modern);
                run.seconds += one.seconds;
                run.notFormatted += one.notFormatted;
            }
            std::printf("%s: %d rounds of %zu calls, %zu bytes, %.3f s, %.1f MB/s\n",
                        set.name.c_str(), rounds,
                        set.statements.size() * static_cast<std::size_t>(set.passes), set.bytes(),
                        run.seconds, static_cast<double>(set.bytes()) * rounds / 1e6 / run.seconds);
            return run.notFormatted ? 1 : 0;
        }
        // Warm up: the storage and the buffer grow to the set's needs.
        const Run classicWarm = set.classic ? formatOnce(set, classic) : Run{};
        const Run modernWarm = formatOnce(set, modern);
        double bestFloor = 1e9, bestClassic = 1e9, bestModern = 1e9;
        for (int r = 0; r < rounds; ++r) {
            bestFloor = std::min(bestFloor, floorOnce(set));
            if (set.classic) bestClassic = std::min(bestClassic, formatOnce(set, classic).seconds);
            bestModern = std::min(bestModern, formatOnce(set, modern).seconds);
        }
        const double mb = static_cast<double>(set.bytes()) / 1e6;
        Figures f{mb / bestFloor, set.classic ? mb / bestClassic : 0, mb / bestModern};
        // A set the classic layout refuses whole has no classic figure; one
        // it refuses in part is marked, the refusals' time included.
        char classicText[16] = "-", ratioText[16] = "-";
        const std::size_t calls = set.statements.size() * static_cast<std::size_t>(set.passes);
        if (set.classic && classicWarm.notFormatted == calls) {
            std::snprintf(classicText, sizeof classicText, "refused");
            f.classic = 0;
        } else if (set.classic) {
            std::snprintf(classicText, sizeof classicText, "%.1f%s", f.classic,
                          classicWarm.notFormatted ? "*" : "");
            std::snprintf(ratioText, sizeof ratioText, "%.2f", f.modern / f.classic);
            if (classicWarm.notFormatted)
                notes += "* " + set.name + ": the classic layout refused or cut " +
                         std::to_string(classicWarm.notFormatted) + " of " + std::to_string(calls) +
                         " calls\n";
        }
        std::printf("%-15s %6zu %8zu %8.1f %8s %8.1f %8s %8.1f %6s\n", set.name.c_str(),
                    set.statements.size(), set.bytes() / static_cast<std::size_t>(set.passes),
                    f.floor, classicText, f.modern, ratioText, bestModern / bestFloor,
                    loadAverage().c_str());
        std::fflush(stdout);
        if (modernWarm.notFormatted) {
            std::fprintf(stderr, "orvalt_layouts: %s: %zu modern calls not formatted\n",
                         set.name.c_str(), modernWarm.notFormatted);
            failed = true;
        }
        figures.emplace_back(set.name, f);
    }
    if (!only.empty()) {
        std::fprintf(stderr, "orvalt_layouts: no set named %s\n", only.c_str());
        return 2;
    }

    std::printf("%s", notes.c_str());

    // The goals, from the figures above.
    auto find = [&](const std::string &name) {
        for (const auto &[n, f] : figures)
            if (n == name) return f;
        return Figures{};
    };
    const Figures mixed = find("mixed"), big = find("long-1MB");
    std::printf("\nmodern layout, width %d, one core:\n", width);
    printGoal("mixed set, MB/s", mixed.modern, ">= 200", mixed.modern >= 200);
    if (mixed.classic > 0)
        printGoal("mixed set, modern / classic", mixed.modern / mixed.classic, ">= 0.70",
                  mixed.modern >= 0.7 * mixed.classic);
    // Cost per byte is the inverse of the speed.
    printGoal("1 MB statement, cost per byte / mixed", mixed.modern / big.modern, "<= 1.50",
              mixed.modern <= 1.5 * big.modern);
    return failed ? 1 : 0;
}
