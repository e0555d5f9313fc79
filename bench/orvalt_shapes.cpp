// orvalt::fingerprint over the lines of a file (statements one a line, as
// `orvalt digest` reads them), beside the same over stored tokens: MB/s of
// each, the best of several rounds taken in turn, so that a busy machine
// slows both alike. Also counts the lines on which the two disagree, which
// must be none.
//
//   taskset -c 3 build/release/bin/orvalt_shapes FILE [ROUNDS]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fingerprints.h"
#include "orvalt/digest.h"

namespace {

template <class F>
double megabytesPerSecond(const std::vector<std::string_view> &lines, std::size_t bytes, F f,
                          std::uint64_t &sum) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string_view line : lines) sum += f(line);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return static_cast<double>(bytes) / 1e6 / took.count();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: orvalt_shapes FILE [ROUNDS]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    std::vector<std::string_view> lines;
    std::size_t bytes = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t lf = text.find('\n', at);
        if (lf == std::string::npos) lf = text.size();
        lines.emplace_back(text.data() + at, lf - at);
        bytes += lf - at + 1;
        at = lf + 1;
    }
    const orvalt::Options options;
    std::size_t differ = 0;
    for (const std::string_view line : lines)
        if (orvalt::fingerprint(line, options) !=
            orvalt::detail::fingerprintOfTokens(line, options))
            ++differ;
    double quick = 0, tokens = 0;
    std::uint64_t sum = 0;
    for (int r = 0; r < rounds; ++r) {
        const double q = megabytesPerSecond(
            lines, bytes, [&](std::string_view s) { return orvalt::fingerprint(s, options); }, sum);
        const double t = megabytesPerSecond(
            lines, bytes,
            [&](std::string_view s) { return orvalt::detail::fingerprintOfTokens(s, options); },
            sum);
        quick = q > quick ? q : quick;
        tokens = t > tokens ? t : tokens;
    }
    std::printf(
        "%zu lines, %.0f MB: fingerprint %.0f MB/s, over stored tokens %.0f MB/s; "
        "%zu lines differ (%llx)\n",
        lines.size(), static_cast<double>(bytes) / 1e6, quick, tokens, differ,
        static_cast<unsigned long long>(sum & 0xff));
    return differ == 0 ? 0 : 1;
}
