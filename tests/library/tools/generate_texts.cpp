// Prints generated texts (sql_generator.h) for tests outside the library's,
// each followed by a NUL byte: orvalt_generate_texts KIND DIALECT FIRST COUNT
// with KIND statements, broken or soup, seeds FIRST to FIRST + COUNT - 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "orvalt/format.h"
#include "sql_generator.h"

int main(int argc, char **argv) {
    using orvalt::test::layout::TextKind;
    const std::string kind = argc == 5 ? argv[1] : "";
    const auto dialect = orvalt::dialectNamed(argc == 5 ? argv[2] : "");
    if ((kind != "statements" && kind != "broken" && kind != "soup") || !dialect) {
        std::fprintf(stderr,
                     "usage: orvalt_generate_texts statements|broken|soup DIALECT FIRST COUNT\n");
        return 2;
    }
    const TextKind k = kind == "statements" ? TextKind::kStatements
                       : kind == "broken"   ? TextKind::kBroken
                                            : TextKind::kByteSoup;
    const unsigned long first = std::strtoul(argv[3], nullptr, 10);
    const unsigned long count = std::strtoul(argv[4], nullptr, 10);
    for (unsigned long seed = first; seed < first + count; ++seed) {
        const std::string text = orvalt::test::layout::generateText(seed, *dialect, k);
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\0', stdout);
    }
    return 0;
}
