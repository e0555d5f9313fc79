// ORVALT over sets of statements streamed one after another, as a batch
// meets them (one statement repeated trains the branch predictor and
// flatters the figure), beside a floor measured in the same run: a loop that
// only copies each statement into the buffer and finds its NUL once.
//
//   orvalt_stream [--rounds N] [--only NAME] [--count N]
//
// Each figure is the best of N rounds (5 by default); run it pinned to one
// core (taskset -c 3 ...). --only runs one round of one set, for callgrind
// or strace.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mixed_set.h"
#include "orvalt16.h"
#include "streamed.h"

namespace {

// The streamed benchmarks' own helpers and sets.
using namespace orvalt::bench;

void quiet(void *) {}

// The buffer holds 32767 + 1 bytes, as the biggest statement needs.
std::vector<char> buffer(32768);
std::vector<char> error(256);
volatile std::uintptr_t sink;

double formatOnce(const Set &set) {
    const double start = now();
    int codes = 0;
    for (int pass = 0; pass < set.passes; ++pass) {
        for (const std::string &s : set.statements) {
            std::memcpy(buffer.data(), s.c_str(), s.size() + 1);
            codes += ORVALT(buffer.data(), 32767, error.data(), 255, 0);
        }
    }
    sink = static_cast<std::uintptr_t>(codes);
    return now() - start;
}

double floorOnce(const Set &set) {
    const double start = now();
    std::uintptr_t sum = 0;
    for (int pass = 0; pass < set.passes; ++pass) {
        for (const std::string &s : set.statements) {
            std::memcpy(buffer.data(), s.c_str(), s.size() + 1);
            // The buffer escapes, so the copy cannot be left out.
            asm volatile("" : : "r"(buffer.data()) : "memory");
            sum += reinterpret_cast<std::uintptr_t>(std::memchr(buffer.data(), '\0', s.size() + 1));
        }
    }
    sink = sum;
    return now() - start;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Set> sets(std::size_t count) {
    std::vector<Set> out;
    out.push_back({"mixed", orvalt::bench::mixedSet(count)});

    Set shortSet{"short<50", {}};
    for (std::string &s : orvalt::bench::mixedSet(4 * count, 7))
        if (s.size() < 50 && shortSet.statements.size() < count)
            shortSet.statements.push_back(std::move(s));
    shortSet.passes = passesFor(shortSet.statements);
    out.push_back(std::move(shortSet));

    Set demo{"demo", {}};
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.sql", i);
        std::string text = readFile(std::string(ORVALT_DEMO_DIR) + name);
        if (!text.empty()) demo.statements.push_back(std::move(text));
    }
    demo.passes = passesFor(demo.statements);
    out.push_back(std::move(demo));

    for (const Dense shape : {Dense::kCommas, Dense::kParens, Dense::kLiterals}) {
        for (const std::size_t length : {2048, 8192, 32767}) {
            Set dense{std::string(orvalt::bench::denseName(shape)) + "-" + std::to_string(length),
                      {orvalt::bench::denseStatement(shape, length)}};
            dense.passes = passesFor(dense.statements);
            out.push_back(std::move(dense));
        }
    }
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 5;
    std::size_t count = 20000;
    std::string only;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--only") {
            only = argv[i + 1];
        } else if (arg == "--count") {
            count = static_cast<std::size_t>(std::max(1, std::atoi(argv[i + 1])));
        } else {
            std::fprintf(stderr, "usage: orvalt_stream [--rounds N] [--only NAME] [--count N]\n");
            return 2;
        }
    }
    ORVALTBEEPHOOK(&quiet, nullptr);  // truncation reports must not ring

    std::printf("%-16s %7s %10s %9s %9s %7s %6s\n", "set", "stmts", "bytes", "MB/s", "floor",
                "x floor", "load");
    for (Set &set : sets(count)) {
        if (!only.empty() && set.name != only) continue;
        if (!only.empty()) {
            formatOnce(set);
            std::printf("%s: %zu calls, %zu bytes\n", set.name.c_str(),
                        set.statements.size() * static_cast<std::size_t>(set.passes), set.bytes());
            continue;
        }
        formatOnce(set);  // warm up
        double best = 1e9, bestFloor = 1e9;
        for (int r = 0; r < rounds; ++r) {
            best = std::min(best, formatOnce(set));
            bestFloor = std::min(bestFloor, floorOnce(set));
        }
        const double mb = static_cast<double>(set.bytes()) / 1e6;
        std::printf("%-16s %7zu %10zu %9.1f %9.1f %7.1f %6s\n", set.name.c_str(),
                    set.statements.size(), set.bytes() / static_cast<std::size_t>(set.passes),
                    mb / best, mb / bestFloor, bestFloor > 0 ? best / bestFloor : 0.0,
                    loadAverage().c_str());
        std::fflush(stdout);
    }
    return 0;
}
