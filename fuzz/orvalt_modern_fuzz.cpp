// libFuzzer target over the modern layout: every text keeps the properties
// that layout_properties.h checks (only whitespace changes, protected
// regions byte for byte, no whitespace inside a token, string
// continuations, a second pass changes nothing, no trailing blanks,
// positions), in each dialect, at the width and line end the first byte
// chooses.
//   byte 0, bits 0-1: dialect: 0 standard, 1 mysql, 2 tsql, 3 sqlite
//           bit 2:    CR LF line ends, else LF
//           bits 3-7: width: 0 is the default width, n is 5 * n (5 to 155)
// The rest is the text, NUL bytes and all.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "layout_properties.h"
#include "orvalt/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    orvalt::Options options;
    options.layout = orvalt::Layout::kModern;
    constexpr orvalt::Dialect kDialects[] = {orvalt::Dialect::kStandard, orvalt::Dialect::kMySql,
                                             orvalt::Dialect::kTSql, orvalt::Dialect::kSqlite};
    options.dialect = kDialects[data[0] & 3];
    options.lineEnd = (data[0] & 4) ? orvalt::LineEnd::kCrLf : orvalt::LineEnd::kLf;
    options.width = (data[0] >> 3) == 0 ? orvalt::kDefaultWidth : 5 * (data[0] >> 3);
    const std::string_view text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (orvalt::test::layout::checkProperties(text, options)) {
        std::fprintf(stderr, "orvalt_modern_fuzz: %s\n",
                     orvalt::test::layout::describeFailure(text, options).c_str());
        std::abort();
    }
    return 0;
}
