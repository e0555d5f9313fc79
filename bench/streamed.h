// What the streamed benchmarks share: a set of statements that a round
// streams a number of times, the clock they are timed by and the load
// average printed beside each figure.
#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace orvalt::bench {

struct Set {
    std::string name;
    std::vector<std::string> statements;
    int passes = 1;  // the set is streamed this many times per round
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const std::string &s : statements) n += s.size();
        return n * static_cast<std::size_t>(passes);
    }
};

inline double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

inline std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

// About 40 ms of work per round at 100 MB/s.
inline int passesFor(const std::vector<std::string> &statements) {
    std::size_t n = 0;
    for (const std::string &s : statements) n += s.size();
    return static_cast<int>(std::max<std::size_t>(1, 4000000 / std::max<std::size_t>(n, 1)));
}

}  // namespace orvalt::bench
