// The library's own ceiling in several threads: ORVALT over a file of
// statements, one a line (as bench/cli_bench.sh feeds the tool), the lines
// dealt out in equal shares to N threads that start together. What the tool
// reaches with --jobs N is measured against this.
//
//   orvalt_threads [--rounds N] FILE THREADS...
//
// Prints, for each thread count, the best wall time of N rounds (3 by
// default), MB/s and the speed-up over the first count given.
#include <time.h>

#include <algorithm>
#include <barrier>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "orvalt16.h"

namespace {

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void quiet(void *) {}

// Each thread formats its lines one after another in its own buffer.
std::uint64_t formatShare(const std::vector<std::string_view> &lines, std::size_t from,
                          std::size_t to) {
    std::vector<char> buffer(32768);
    std::vector<char> error(256);
    std::uint64_t out = 0;
    for (std::size_t i = from; i < to; ++i) {
        const std::string_view s = lines[i];
        if (s.size() > 32767) continue;
        std::memcpy(buffer.data(), s.data(), s.size());
        buffer[s.size()] = '\0';
        if (ORVALT(buffer.data(), 32767, error.data(), 255, 0) >= -1)
            out += std::strlen(buffer.data());
    }
    return out;
}

double run(const std::vector<std::string_view> &lines, unsigned threads, std::uint64_t &out) {
    std::vector<std::uint64_t> written(threads);
    std::barrier start(static_cast<std::ptrdiff_t>(threads) + 1);
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            const std::size_t from = lines.size() * t / threads;
            const std::size_t to = lines.size() * (t + 1) / threads;
            start.arrive_and_wait();
            written[t] = formatShare(lines, from, to);
        });
    }
    start.arrive_and_wait();
    const double t0 = now();
    pool.clear();  // joins
    const double t1 = now();
    out = 0;
    for (std::uint64_t w : written) out += w;
    return t1 - t0;
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 3;
    int i = 1;
    if (i + 1 < argc && std::string_view(argv[i]) == "--rounds") {
        rounds = std::max(1, std::atoi(argv[i + 1]));
        i += 2;
    }
    if (argc - i < 2) {
        std::fprintf(stderr, "usage: orvalt_threads [--rounds N] FILE THREADS...\n");
        return 2;
    }
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "orvalt_threads: cannot read %s\n", argv[i]);
        return 2;
    }
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        if (lf > at) lines.emplace_back(text.data() + at, lf - at);
        at = lf + 1;
    }
    ORVALTBEEPHOOK(quiet, nullptr);

    double first = 0;
    for (int a = i + 1; a < argc; ++a) {
        const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[a])));
        double best = 1e30;
        std::uint64_t out = 0;
        for (int r = 0; r < rounds; ++r) best = std::min(best, run(lines, threads, out));
        const double mbs = static_cast<double>(text.size()) / best / 1e6;
        if (first == 0) first = mbs;
        std::printf("threads %-3u %7.3f s  %8.1f MB/s  %5.2f x  (%zu statements, %llu bytes out)\n",
                    threads, best, mbs, mbs / first, lines.size(),
                    static_cast<unsigned long long>(out));
    }
    return 0;
}
