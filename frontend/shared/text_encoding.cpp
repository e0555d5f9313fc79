#include "text_encoding.h"

#include <array>
#include <string_view>

#include "orvalt/utf8.h"

namespace orvalt::ui {

namespace {

// Windows-1252 codes 0x80..0x9F; 0 marks the five codes it leaves unused.
// Every other code is the Latin-1 character of the same number.
constexpr std::array<char16_t, 32> kHighCodes = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88..8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98..9F
};

// The Windows-1252 code of c, or -1 when it has none.
int windows1252Code(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (std::size_t i = 0; i < kHighCodes.size(); ++i)
        if (kHighCodes[i] != 0 && kHighCodes[i] == c) return int(0x80 + i);
    return -1;
}

char16_t decodeByte(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && kHighCodes[b - 0x80] != 0) return kHighCodes[b - 0x80];
    // The unused codes map to the C1 control of the same number, as
    // Windows itself does, so that no byte is lost.
    return b;
}

// Length of bytes without an incomplete UTF-8 sequence at its end.
qsizetype withoutCutTail(const QByteArray &bytes) {
    return static_cast<qsizetype>(orvalt::utf8::completeLength(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

}  // namespace

bool fitsWindows1252(const QString &text) {
    for (QChar c : text)
        if (windows1252Code(c.unicode()) < 0) return false;
    return true;
}

EncodedText encodeForLibrary(const QString &text) {
    if (!fitsWindows1252(text)) return {text.toUtf8(), LibraryEncoding::kUtf8};
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        bytes[i] = static_cast<char>(windows1252Code(text[i].unicode()));
    return {bytes, LibraryEncoding::kWindows1252};
}

QString decodeFromLibrary(const QByteArray &bytes, LibraryEncoding encoding) {
    if (encoding == LibraryEncoding::kUtf8)
        return QString::fromUtf8(bytes.constData(), withoutCutTail(bytes));
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(decodeByte(static_cast<unsigned char>(bytes[i])));
    return text;
}

QString fromWindows1252(const char *text) {
    return decodeFromLibrary(QByteArray(text), LibraryEncoding::kWindows1252);
}

}  // namespace orvalt::ui
