// One Format: the two buffers handed to the library, built afresh for each
// call and dropped after it.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>

#include "formatter.h"
#include "shared/text_encoding.h"

namespace orvalt::ui {

inline constexpr int kTextCapacity = 4095;   // liSQLLen
inline constexpr int kErrorCapacity = 1023;  // liErrorLen

// "This version of the executable ... bytes long. " and two line breaks.
QString tooLongMessage(const QString &crLf);
QString tooLongTitle();

struct FormatResult {
    QString text;   // the text buffer up to its first NUL
    QString error;  // the error buffer up to its first NUL
    int code = 0;   // what the library returned
};

class FormatRequest {
  public:
    // statement: the input box's text, lines separated by CR LF.
    explicit FormatRequest(const QString &statement);

    // The length the limit applies to: the bytes that would be passed.
    qsizetype length() const { return encoded_.bytes.size(); }
    bool isEmpty() const { return length() == 0; }
    bool isTooLong() const { return length() > kTextCapacity; }
    LibraryEncoding encoding() const { return encoded_.encoding; }

    // Calls the library once and reads both buffers back. Only for a
    // statement that is neither empty nor too long.
    FormatResult run(Formatter &formatter);

  private:
    EncodedText encoded_;
    std::array<char, kTextCapacity + 1> text_{};
    std::array<char, kErrorCapacity + 1> error_{};
};

}  // namespace orvalt::ui
