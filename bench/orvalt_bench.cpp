// Bytes per second of the formatter: each of the ten demo statements of
// the demo window, a 4095-character and a 32767-character statement full of
// literals, commas, " and " and nested sub-selects, through orvalt::format
// and through ORVALT.
//
// Goals of the project: at least 200 MB/s on the demo statements on one core,
// and the 32767-character statement costing no more than 10 times the
// 4095-character one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "orvalt/format.h"
#include "orvalt16.h"

namespace {

std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A deterministic statement of exactly `length` characters: a select whose
// lists and conditions are full of literals (with doubled quotes and quoted
// commas and " and "), commas, " and " / " or " and sub-selects nested
// three deep, repeated until the length is reached.
std::string generated(std::size_t length) {
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    const char *items[] = {"t.a",          "'x, y'",   "u.b",   "'it''s'",       "count(*)",
                           "\"q, and r\"", "max(c.d)", "'and'", "substr(e,1,2)", "f"};
    const char *conditions[] = {"a=1",       "b='x and y'", "c in (1,2,3)",
                                "d<>\"or\"", "e is null",   "f like 'a,b%'"};
    std::string s = "select ";
    int depth = 0;
    while (s.size() < length) {
        const std::uint32_t r = next(20);
        if (r < 10) {
            s += items[next(10)];
            s += ',';
        } else if (r < 15) {
            s += conditions[next(6)];
            s += next(2) ? " and " : " or ";
        } else if (r < 17 && depth < 3) {
            s += "(select ";
            s += items[next(10)];
            s += ",";
            s += items[next(10)];
            s += " from v where ";
            ++depth;
        } else if (r < 19 && depth > 0) {
            s += "z=1) and ";
            --depth;
        } else {
            s += " from t where ";
        }
    }
    s.resize(length);
    s.back() = 'x';  // no trailing space to trim
    return s;
}

struct Statement {
    std::string name;
    std::string text;
};

std::vector<Statement> statements() {
    std::vector<Statement> out;
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/%02d.sql", i);
        char label[16];
        std::snprintf(label, sizeof label, "demo%02d", i);
        out.push_back({label, readFile(std::string(ORVALT_DEMO_DIR) + name)});
    }
    out.push_back({"gen4095", generated(4095)});
    out.push_back({"gen32767", generated(32767)});
    return out;
}

void quiet(void *) {}

void viaFormat(benchmark::State &state, const std::string &text) {
    int code = 0;
    for (auto _ : state) {
        orvalt::Result r = orvalt::format(text, orvalt::kMaxCapacity);
        code = static_cast<int>(r.code);
        benchmark::DoNotOptimize(r.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["code"] = code;
    state.counters["chars"] = static_cast<double>(text.size());
}

void viaOrvalt(benchmark::State &state, const std::string &text) {
    // The buffer holds 32767 + 1 bytes, so both generated statements fit;
    // the statement is copied in before every call (the call formats in
    // place), which costs little beside the formatting.
    std::vector<char> buffer(32768);
    std::vector<char> error(1024);
    int code = 0;
    for (auto _ : state) {
        std::memcpy(buffer.data(), text.data(), text.size());
        buffer[text.size()] = '\0';
        code = ORVALT(buffer.data(), 32767, error.data(), 1023, 0);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["code"] = code;
    state.counters["chars"] = static_cast<double>(text.size());
}

}  // namespace

int main(int argc, char **argv) {
    ORVALTBEEPHOOK(&quiet, nullptr);  // truncation reports must not ring
    static const std::vector<Statement> kAll = statements();
    for (const Statement &s : kAll) {
        benchmark::RegisterBenchmark(("format/" + s.name).c_str(),
                                     [&s](benchmark::State &st) { viaFormat(st, s.text); });
    }
    for (const Statement &s : kAll) {
        benchmark::RegisterBenchmark(("ORVALT/" + s.name).c_str(),
                                     [&s](benchmark::State &st) { viaOrvalt(st, s.text); });
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
