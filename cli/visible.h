// Text from logs and input files as the tool shows it on a terminal or in a
// listing: every byte that a terminal would act on instead of showing is
// written visibly, so that no statement, message or file name can move the
// cursor, change the title, write the clipboard (OSC 52) or start a line
// that looks like one of the tool's own.
//
//   C0 controls other than TAB and LF    ^@ ... ^_ (ESC is ^[, CR is ^M)
//   DEL                                   ^?
//   C1 controls, U+0080 to U+009F in
//   UTF-8 or a byte 0x80 to 0x9F that
//   is no part of a UTF-8 character       \x80 ... \x9f
//
// Everything else is kept, other bytes that are not UTF-8 (Windows-1252
// letters) among them. The result holds only what it shows, so showing it
// again changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace orvalt::cli {

enum class LineEnds : bool {
    kLf,    // only LF ends a line; every CR is shown as ^M
    kCrLf,  // CR LF is a line end too (the tool's --crlf output); a lone CR is ^M
};

// Appends `text` to `out` as it is shown.
void appendVisible(std::string &out, std::string_view text, LineEnds ends = LineEnds::kLf);
std::string visible(std::string_view text, LineEnds ends = LineEnds::kLf);

// Columns that character `c` takes once shown: 2 for a control shown as ^X,
// 4 for one shown as \xHH, 0 otherwise (the caller counts it as a terminal
// does). `c` is a code point, or a byte that starts no UTF-8 character.
int visibleColumns(char32_t c);

// The same for text that arrives in pieces (standard output on a terminal):
// a character or a CR LF split between two pieces is shown whole.
class VisibleStream {
  public:
    explicit VisibleStream(LineEnds ends) : ends_(ends) {}
    // Appends what `piece` completes; keeps the rest (at most 3 bytes).
    void append(std::string &out, std::string_view piece);
    // Appends what is kept: the end of the text.
    void finish(std::string &out);

  private:
    LineEnds ends_;
    std::string held_;
};

}  // namespace orvalt::cli
