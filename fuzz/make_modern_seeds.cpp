// Writes the seed corpus of orvalt_modern_fuzz: the layout examples of the
// test data and generated statements of every kind, each behind a header
// byte of orvalt_modern_fuzz.cpp's format.
//   orvalt_modern_fuzz_seeds <tests/data/layout> <corpus dir>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sql_generator.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvalt_modern_fuzz_seeds <layout dir> <corpus dir>\n");
        return 2;
    }
    const std::string examples = argv[1], out = argv[2];
    // Each text behind its header byte.
    std::vector<std::string> texts;
    for (int i = 1;; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "/%02d.in.sql", i);
        std::ifstream in(examples + name, std::ios::binary);
        if (!in) break;
        std::ostringstream s;
        s << in.rdbuf();
        texts.push_back('\0' + s.str());
    }
    if (texts.empty()) {
        std::fprintf(stderr, "no examples in %s\n", examples.c_str());
        return 1;
    }
    using orvalt::Dialect;
    using orvalt::test::layout::TextKind;
    const Dialect dialects[] = {Dialect::kStandard, Dialect::kMySql, Dialect::kTSql,
                                Dialect::kSqlite};
    for (unsigned d = 0; d < 4; ++d)
        for (const TextKind k : {TextKind::kStatements, TextKind::kBroken, TextKind::kByteSoup})
            for (unsigned seed = 1; seed <= 30; ++seed) {
                // The text's dialect, CR LF for every other seed, widths from 5 to 155.
                const auto header = static_cast<char>(d | (seed % 2) << 2 | (seed * 7 % 32) << 3);
                texts.push_back(header + orvalt::test::layout::generateText(seed, dialects[d], k));
            }
    int n = 0;
    for (const std::string &t : texts) {
        char name[64];
        std::snprintf(name, sizeof name, "/seed-%04d", n++);
        std::ofstream f(out + name, std::ios::binary);
        f.write(t.data(), static_cast<std::streamsize>(t.size()));
    }
    std::printf("wrote %d seeds to %s\n", n, out.c_str());
    return 0;
}
