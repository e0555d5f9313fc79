// The formatting library works on 8-bit text; the boxes hold Unicode. A
// statement goes over in Windows-1252 when every character has a code
// there, and in UTF-8 otherwise (the library leaves every byte outside
// ASCII alone, so UTF-8 comes back intact around the inserted breaks).
#pragma once

#include <QByteArray>
#include <QString>

namespace orvalt::ui {

enum class LibraryEncoding { kWindows1252, kUtf8 };

struct EncodedText {
    QByteArray bytes;
    LibraryEncoding encoding = LibraryEncoding::kWindows1252;
};

// True when every character of text has a code in Windows-1252.
bool fitsWindows1252(const QString &text);

// Picks the encoding for text and converts it; nothing is lost either way.
EncodedText encodeForLibrary(const QString &text);

// Converts bytes the library left in a buffer back. In UTF-8 a sequence cut
// short at the very end (the library cuts an over-long result at the
// buffer's capacity) is dropped rather than turned into a replacement mark.
QString decodeFromLibrary(const QByteArray &bytes, LibraryEncoding encoding);

// Decodes a NUL-terminated Windows-1252 text, the character set the
// program's own texts were written in (0x92 is the apostrophe U+2019).
QString fromWindows1252(const char *text);

}  // namespace orvalt::ui
