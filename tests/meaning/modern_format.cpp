// Lays out standard input with the modern layout, keeping its line ends, as
// `orvalt --layout modern` does; run.sh builds it while the tool has no
// such option. Usage: modern_format [--width N]
#include <iostream>
#include <iterator>
#include <string>

#include "orvalt/format.h"

int main(int argc, char **argv) {
    orvalt::Options options;
    options.layout = orvalt::Layout::kModern;
    if (argc == 3 && std::string(argv[1]) == "--width") options.width = std::stoi(argv[2]);
    const std::string text(std::istreambuf_iterator<char>(std::cin), {});
    options.lineEnd = orvalt::lineEndOf(text, orvalt::LineEnd::kLf);
    const orvalt::Result r = orvalt::format(text, options);
    std::cout << r.text << (options.lineEnd == orvalt::LineEnd::kCrLf ? "\r\n" : "\n");
    return r.code == orvalt::kFormatted ? 0 : 1;
}
