// The 8-bit text the library is handed and what comes back from it.
#include <QTest>

#include "shared/text_encoding.h"

using namespace orvalt::ui;

// QTest keeps table cells by meta type, so an enum used as a column is declared as one.
Q_DECLARE_METATYPE(orvalt::ui::LibraryEncoding)

class TextEncodingTest : public QObject {
    Q_OBJECT
  private slots:
    void choosesEncoding_data();
    void choosesEncoding();
    void everyWindows1252CodeRoundTrips();
    void cutUtf8TailIsDropped_data();
    void cutUtf8TailIsDropped();
};

void TextEncodingTest::choosesEncoding_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<LibraryEncoding>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    const auto w = LibraryEncoding::kWindows1252;
    const auto u = LibraryEncoding::kUtf8;
    QTest::newRow("empty") << QString() << w << QByteArray();
    QTest::newRow("ascii") << u"select a from t"_qs << w << QByteArray("select a from t");
    QTest::newRow("latin-1 letters") << u"é ÿ\u00A0"_qs << w << QByteArray("\xE9 \xFF\xA0");
    QTest::newRow("codes 80-9f") << u"’€…Ÿ"_qs << w << QByteArray("\x92\x80\x85\x9F");
    QTest::newRow("outside") << u"名"_qs << u << QByteArray("\xE5\x90\x8D");
    // The encoding is chosen for the whole text, not per character. é and ’ would take one byte
    // each (E9, 92), but 名 has no code there, so all three go out as UTF-8: 2 + 3 + 3 = 8 bytes.
    QTest::newRow("one outside makes all utf-8")
        << u"é’名"_qs << u << QByteArray("\xC3\xA9\xE2\x80\x99\xE5\x90\x8D");
    // Windows-1252 leaves 81, 8D, 8F, 90 and 9D unused: no code for these.
    QTest::newRow("c1 control") << u"\u0081"_qs << u << QByteArray("\xC2\x81");
    // Two UTF-16 units in the QString, but one character: it must come out as a single 4-byte
    // sequence.
    QTest::newRow("surrogate pair") << u"\U0001F600"_qs << u << QByteArray("\xF0\x9F\x98\x80");
}

void TextEncodingTest::choosesEncoding() {
    QFETCH(QString, text);
    QFETCH(LibraryEncoding, encoding);
    QFETCH(QByteArray, bytes);
    const EncodedText encoded = encodeForLibrary(text);
    QCOMPARE(encoded.encoding, encoding);
    QCOMPARE(encoded.bytes, bytes);
    // Decoding needs the encoding reported with the bytes; the bytes alone do not tell which one
    // was used.
    QCOMPARE(decodeFromLibrary(encoded.bytes, encoded.encoding), text);
}

void TextEncodingTest::everyWindows1252CodeRoundTrips() {
    for (int b = 1; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        const QString text = decodeFromLibrary(byte, LibraryEncoding::kWindows1252);
        QCOMPARE(text.size(), 1);
        const bool unused = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
        // The five unused codes still decode to one character each, but that character must not
        // count as fitting. Only the other 250 codes of 1 to 255 are encoded again and compared.
        QCOMPARE(fitsWindows1252(text), !unused);
        if (!unused) QCOMPARE(encodeForLibrary(text).bytes, byte);
    }
}

void TextEncodingTest::cutUtf8TailIsDropped_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << QByteArray("a\xE5\x90\x8D") << u"a名"_qs;
    // E5 announces three bytes and only two are there, so both go and no replacement character
    // takes their place.
    QTest::newRow("3 of 3-byte cut to 2") << QByteArray("a\xE5\x90") << u"a"_qs;
    QTest::newRow("3-byte cut to 1") << QByteArray("a\xE5") << u"a"_qs;
    QTest::newRow("2-byte cut to 1") << QByteArray("b\xC3") << u"b"_qs;
    QTest::newRow("4-byte cut to 3") << QByteArray("c\xF0\x9F\x98") << u"c"_qs;
    // The last byte is complete in itself, so nothing is dropped, although a multi-byte character
    // stands just before it.
    QTest::newRow("ends in ascii") << QByteArray("\xC3\xA9\r") << u"é\r"_qs;
}

void TextEncodingTest::cutUtf8TailIsDropped() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeFromLibrary(bytes, LibraryEncoding::kUtf8), text);
}

QTEST_APPLESS_MAIN(TextEncodingTest)
#include "tst_text_encoding.moc"
