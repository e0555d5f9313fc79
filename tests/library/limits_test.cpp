// The limit cases of the project, with guard bytes around both buffers: more than
// ten counting occurrences of one key word, more than 16000 literals, more
// than 4096 breaks, statements longer than liSQLLen, error buffers of 0, 1 and
// 20 characters, a negative liErrorLen, null buffers, liSQLLen of 0, 1 and 2.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvalt/format.h"
#include "orvalt16.h"
#include "support.h"

namespace orvalt::test {
namespace {

// Runs one statement through ORVALT (guarded buffers, liSQLLen = 32767) and
// orvalt::format and checks both against the expected result.
void expectFormatted(const std::string &statement, int code, const std::string &text,
                     int capacity = kMaxCapacity) {
    CCall c = callOrvalt(statement, static_cast<int16_t>(capacity));
    EXPECT_EQ(c.code, code);
    EXPECT_TRUE(c.text == text)
        << "ORVALT text differs; first difference at "
        << std::mismatch(c.text.begin(), c.text.end(), text.begin(), text.end()).first -
               c.text.begin()
        << " (got " << c.text.size() << " chars, expected " << text.size() << ")";
    EXPECT_EQ(c.error, code == kTruncated ? std::string(report::kTruncated) : std::string());
    EXPECT_EQ(c.beeps, code == kFormatted ? 0 : 1);
    EXPECT_TRUE(c.textGuardsIntact);
    EXPECT_TRUE(c.errorGuardsIntact);

    Result r = format(statement, capacity);
    EXPECT_EQ(codeOf(r.code), code);
    EXPECT_TRUE(r.text == text) << "format text differs";
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// ---- key-word slots --------------------------------------------------------------

TEST(Limits, EleventhSelectIsPlainText) {
    std::string s = "select 1";
    std::vector<std::string> out = {"select 1 "};
    for (int i = 2; i <= 11; ++i) {
        s += " union select " + std::to_string(i);
        if (i <= 10) {
            out.push_back("union ");
            out.push_back("select " + std::to_string(i) + " ");
        }
    }
    // The tenth union is a key word, the eleventh select is not: it stays
    // on the union's line.
    out.push_back("union select 11");
    expectFormatted(s, kFormatted, lines(out));
}

TEST(Limits, TenSelectsAllCountWhenOthersDoNotCount) {
    // "xselect " and the one in the literal take no slot.
    std::string s = "select a,xselect b,'select c' ";
    std::vector<std::string> out = {"select a,", "       xselect b,", "       'select c'  "};
    for (int i = 2; i <= 10; ++i) {
        s += " union select " + std::to_string(i);
        out.push_back("union ");
        out.push_back("select " + std::to_string(i) + (i < 10 ? " " : ""));
    }
    expectFormatted(s, kFormatted, lines(out));
}

TEST(Limits, EleventhWhereIsPlainText) {
    // Eleven where key words in one statement (the formatter does not check
    // syntax): the eleventh stays in the tenth where clause, whose " and "
    // still breaks.
    std::string s = "select a from t";
    std::vector<std::string> out = {"select a ", "from t "};
    for (int i = 1; i <= 11; ++i) s += " where b=" + std::to_string(i);
    s += " and c=1";
    for (int i = 1; i <= 9; ++i) out.push_back("where b=" + std::to_string(i) + " ");
    out.push_back("where b=10 where b=11 ");
    out.push_back("      and c=1");
    expectFormatted(s, kFormatted, lines(out));
}

// ---- literal table ---------------------------------------------------------------

// 2 characters per literal: '' and "" alternate, so no quote is doubled.
std::string literals(int n) {
    std::string s = repeat("''\"\"", n / 2);
    if (n % 2) s += "''";
    return s;
}

TEST(Limits, SixteenThousandLiteralsAreRecordedWhole) {
    // The 16000th literal protects its comma.
    const std::string lits = literals(15999);
    const std::string s = "select " + lits + "'x,y' from t";
    expectFormatted(s, kFormatted, lines({"select " + lits + "'x,y' ", "from t"}));
}

TEST(Limits, The16001stOpeningQuoteEndsTheScan) {
    // The 16001st region finds no place in the table: from its opening
    // quote on the statement stays as it is, its comma and key word too.
    const std::string lits = literals(16000);
    const std::string s = "select " + lits + "'x,y' from t";
    ASSERT_EQ(s.size(), 32019u);
    expectFormatted(s, kFormatted, s);
}

TEST(Limits, TextFromThe16001stRegionOnStaysAsItIs) {
    // What comes before the first region without a place is formatted;
    // the rest keeps every byte: the quote's key words, the line breaks
    // and blanks (none collapsed, so the comment still ends where it did)
    // and the commas after the comment.
    const std::string lits = literals(16000);
    const std::string rest = "'x from t where a=1 and b=2' \r\n  and c = 1 -- d, e\r\n, f from t";
    const std::string s = "select a, b, " + lits + rest;
    expectFormatted(s, kFormatted, lines({"select a,", "        b,", "        " + lits + rest}));
}

// ---- break table -----------------------------------------------------------------

// "update t set ,,,, where a=1 and b=2": one break at set, one per comma,
// then where and " and ".
std::string manyCommas(int commas) {
    return "update t set " + repeat(",", commas) + " where a=1 and b=2";
}

TEST(Limits, TheBreakTableHolds4096Breaks) {
    // Each case: commas after set, the comma lines that get a break, and
    // what stays on the last line once the table is full (set, the commas,
    // where and " and " take one break each).
    struct BreakCase {
        int commas;
        int brokenCommas;
        std::vector<std::string> tail;
    };
    const std::vector<BreakCase> table = {
        {4093, 4092, {"     ", "where a=1 ", "      and b=2"}},  // exactly 4096
        {4094, 4093, {"     ", "where a=1 and b=2"}},            // the 4097th is not inserted
        {4200, 4094, {"    " + repeat(",", 105) + " where a=1 and b=2"}},  // the rest stays
    };
    for (const BreakCase &b : table) {
        SCOPED_TRACE(std::to_string(b.commas) + " commas");
        std::vector<std::string> out = {"update t ", "set ,"};
        for (int i = 0; i < b.brokenCommas; ++i) out.push_back("    ,");
        out.insert(out.end(), b.tail.begin(), b.tail.end());
        expectFormatted(manyCommas(b.commas), kFormatted, lines(out));
    }
}

// ---- statements longer than liSQLLen ----------------------------------------------

// A text buffer of exactly liSQLLen + 1 bytes, with no NUL in it, that ends
// where an unreadable page begins.
void expectTooLong(std::string_view statement, int16_t liSQLLen) {
    SCOPED_TRACE("liSQLLen " + std::to_string(liSQLLen));
    FencedBuffer text(static_cast<std::size_t>(liSQLLen) + 1);
    std::string bytes(statement.substr(0, text.size()));
    ASSERT_EQ(bytes.find('\0'), std::string::npos);
    ASSERT_EQ(bytes.size(), text.size());
    text.put(bytes);
    GuardedBuffer error(1024, 'E');
    error.arm();
    const long beeps = BeepCounter::now();
    const int16_t code = ORVALT(text.data(), liSQLLen, error.data(), 1023, 0);
    const long beeped = BeepCounter::now() - beeps;
    error.disarm();
    EXPECT_EQ(code, kRefused);
    EXPECT_EQ(text.contents(), bytes) << "the caller's text must stay untouched";
    EXPECT_EQ(error.cString(), report::kTooLong);
    EXPECT_EQ(beeped, 1);
    EXPECT_TRUE(error.guardsIntact());

    // The same through the guarded buffers of callOrvalt (no NUL within
    // liSQLLen + 1 bytes, the guard right after them).
    CCall c = callOrvalt(statement, liSQLLen);
    EXPECT_EQ(c.code, kRefused);
    EXPECT_TRUE(c.textUnchanged);
    EXPECT_TRUE(c.textGuardsIntact);
    EXPECT_EQ(c.error, report::kTooLong);
    EXPECT_EQ(c.beeps, 1);

    Result r = format(statement, liSQLLen);
    EXPECT_EQ(r.code, Code::kRefused);
    EXPECT_EQ(r.text, statement);
    EXPECT_EQ(r.reports, std::vector<std::string>{std::string(report::kTooLong)});
}

TEST(Limits, LongerThanLiSQLLen) {
    const std::string s = "select a from t where b=1";  // 25 characters
    for (int16_t k : {0, 1, 2, 7, 10, 23, 24}) expectTooLong(s, k);
}

TEST(Limits, LongerThanLiSQLLenBig) {
    std::string s = "select a from t where b in (" + repeat("'x', ", 7000) + "'y')";
    ASSERT_GT(s.size(), 32767u);
    expectTooLong(s, 32766);
    expectTooLong(s.substr(0, 5000), 4095);
}

TEST(Limits, LengthExactlyLiSQLLenIsAccepted) {
    // "select a from t" is 15 characters; the NUL is the last byte of the
    // buffer, right before the unreadable page.
    const std::string s = "select a from t";
    struct {
        int16_t k;
        int code;
        const char *text;
    } cases[] = {{15, kTruncated, "select a \r\nfrom"},
                 {16, kTruncated, "select a \r\nfrom "},
                 {17, kTruncated, "select a \r\nfrom t"},
                 {18, kTruncated, "select a \r\nfrom t"},
                 {19, kFormatted, "select a \r\nfrom t"}};
    for (const auto &c : cases) {
        SCOPED_TRACE("liSQLLen " + std::to_string(c.k));
        FencedBuffer text(static_cast<std::size_t>(c.k) + 1);
        std::memset(text.data(), ' ', text.size());
        text.put(s);
        text.data()[c.k] = '\0';  // front-end style: filled up with spaces
        GuardedBuffer error(1024, 'E');
        error.arm();
        const long beeps = BeepCounter::now();
        const int16_t code = ORVALT(text.data(), c.k, error.data(), 1023, 0);
        const long beeped = BeepCounter::now() - beeps;
        error.disarm();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(std::string(text.data(), strnlen(text.data(), text.size())), c.text);
        EXPECT_EQ(error.cString(),
                  c.code == kTruncated ? std::string(report::kTruncated) : std::string());
        EXPECT_EQ(beeped, c.code == kTruncated ? 1 : 0);
        EXPECT_TRUE(error.guardsIntact());
    }
}

TEST(Limits, NegativeLiSQLLen) {
    // Nothing may be read: the pointer is right at an unreadable page.
    FencedBuffer none(0);
    GuardedBuffer error(1024, 'E');
    error.arm();
    long beeps = BeepCounter::now();
    EXPECT_EQ(ORVALT(none.data(), -1, error.data(), 1023, 0), kRefused);
    EXPECT_EQ(BeepCounter::now() - beeps, 1);
    error.disarm();
    EXPECT_EQ(error.cString(), report::kTooLong);
    EXPECT_TRUE(error.guardsIntact());

    // A valid statement in a real buffer, with a negative length.
    for (int16_t k : {int16_t(-2), int16_t(-100), int16_t(-32768)}) {
        SCOPED_TRACE("liSQLLen " + std::to_string(k));
        GuardedBuffer text(64);
        text.put(std::string_view("select a from t", 16));
        const std::string before = text.contents();
        GuardedBuffer err(1024, 'E');
        text.arm();
        err.arm();
        beeps = BeepCounter::now();
        EXPECT_EQ(ORVALT(text.data(), k, err.data(), 1023, 0), kRefused);
        EXPECT_EQ(BeepCounter::now() - beeps, 1);
        text.disarm();
        err.disarm();
        EXPECT_EQ(text.contents(), before);
        EXPECT_EQ(err.cString(), report::kTooLong);
        EXPECT_TRUE(text.guardsIntact());
        EXPECT_TRUE(err.guardsIntact());
        Result r = format("select a from t", k);
        EXPECT_EQ(r.code, Code::kRefused);
        EXPECT_EQ(r.reports, std::vector<std::string>{std::string(report::kTooLong)});
    }
}

TEST(Limits, LiSQLLenZeroOneTwo) {
    struct {
        int16_t k;
        std::string bytes;  // exactly k + 1 bytes
        std::string_view report;
    } cases[] = {
        {0, std::string("\0", 1), report::kUnknownToken},  // empty statement
        {0, "s", report::kTooLong},
        {0, " ", report::kTooLong},
        {1, std::string("s\0", 2), report::kUnknownToken},
        {1, std::string(" \0", 2), report::kUnknownToken},
        {1, std::string("\0s", 2), report::kUnknownToken},
        {1, "se", report::kTooLong},
        {2, std::string("se\0", 3), report::kUnknownToken},
        {2, std::string("  \0", 3), report::kUnknownToken},
        {2, std::string("(\0\0", 3), report::kUnknownToken},
        {2, "sel", report::kTooLong},
        {2, "   ", report::kTooLong},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("liSQLLen " + std::to_string(c.k) + " bytes " + visible(c.bytes));
        ASSERT_EQ(c.bytes.size(), static_cast<std::size_t>(c.k) + 1);
        FencedBuffer text(c.bytes.size());
        text.put(c.bytes);
        GuardedBuffer error(1024, 'E');
        error.arm();
        const long beeps = BeepCounter::now();
        EXPECT_EQ(ORVALT(text.data(), c.k, error.data(), 1023, 0), kRefused);
        EXPECT_EQ(BeepCounter::now() - beeps, 1);
        error.disarm();
        EXPECT_EQ(text.contents(), c.bytes);
        EXPECT_EQ(error.cString(), c.report);
        EXPECT_TRUE(error.guardsIntact());

        Result r = format(c.bytes, c.k);
        EXPECT_EQ(r.code, Code::kRefused);
        EXPECT_EQ(r.reports, std::vector<std::string>{std::string(c.report)});
    }
}

TEST(Limits, SmallestCapacitiesThatFormat) {
    // "select a" (8 characters, no breaks): the capacity rule of output
    // assembly gives -1 up to liSQLLen 9, although nothing is cut off.
    expectFormatted("select a", kTruncated, "select a", 8);
    expectFormatted("select a", kTruncated, "select a", 9);
    expectFormatted("select a", kFormatted, "select a", 10);
}

// ---- the error buffer --------------------------------------------------------------

struct ErrorCase {
    const char *statement;
    int16_t capacity;
    int code;
    std::string_view report;
};

const ErrorCase kErrorCases[] = {
    {"drop table t", 100, kRefused, report::kUnknownToken},
    {"select a,b from t", 20, kTruncated, report::kTruncated},
    {"select a from t where b=1", 10, kRefused, report::kTooLong},
    {"select a,b from t", 30, kFormatted, {}},
};

TEST(Limits, ErrorBufferOf0_1_20AndExactCharacters) {
    for (const ErrorCase &e : kErrorCases) {
        std::vector<int16_t> lens = {0, 1, 20, 38, 39, 40};
        if (!e.report.empty()) {
            lens.push_back(static_cast<int16_t>(e.report.size() - 1));
            lens.push_back(static_cast<int16_t>(e.report.size()));
            lens.push_back(static_cast<int16_t>(e.report.size() + 1));
        }
        for (int16_t len : lens) {
            SCOPED_TRACE(std::string(e.statement) + " liErrorLen " + std::to_string(len));
            CCallOptions o;
            o.errorLen = len;
            CCall c = callOrvalt(e.statement, e.capacity, o);
            EXPECT_EQ(c.code, e.code);
            // cut at liErrorLen characters, then the NUL; the guard right
            // after liErrorLen + 1 bytes
            EXPECT_EQ(c.error, e.report.substr(0, static_cast<std::size_t>(len)));
            EXPECT_TRUE(c.errorGuardsIntact);
            EXPECT_TRUE(c.textGuardsIntact);
            EXPECT_EQ(c.beeps, e.report.empty() ? 0 : 1);
        }
    }
}

TEST(Limits, NegativeLiErrorLenWritesNothing) {
    for (const ErrorCase &e : kErrorCases) {
        for (int16_t len : {int16_t(-1), int16_t(-20), int16_t(-32768)}) {
            SCOPED_TRACE(std::string(e.statement) + " liErrorLen " + std::to_string(len));
            CCallOptions o;
            o.errorLen = len;
            CCall c = callOrvalt(e.statement, e.capacity, o);
            EXPECT_EQ(c.code, e.code);
            EXPECT_TRUE(c.errorGuardsIntact) << "the error buffer was written";
            // The report is not written, but it is still made: one beep.
            EXPECT_EQ(c.beeps, e.report.empty() ? 0 : 1);
            CCall plain = callOrvalt(e.statement, e.capacity);
            EXPECT_EQ(c.text, plain.text);
        }
    }
}

TEST(Limits, NullErrorBufferDropsReportsButBeeps) {
    for (const ErrorCase &e : kErrorCases) {
        for (int16_t len : {int16_t(1023), int16_t(0), int16_t(-1)}) {
            SCOPED_TRACE(std::string(e.statement) + " liErrorLen " + std::to_string(len));
            CCallOptions o;
            o.errorLen = len;
            o.nullError = true;
            CCall c = callOrvalt(e.statement, e.capacity, o);
            EXPECT_EQ(c.code, e.code);
            EXPECT_EQ(c.beeps, e.report.empty() ? 0 : 1);
            CCall plain = callOrvalt(e.statement, e.capacity);
            EXPECT_EQ(c.text, plain.text);
            EXPECT_TRUE(c.textGuardsIntact);
        }
    }
}

TEST(Limits, NullTextBufferWritesNothing) {
    for (int16_t k : {int16_t(0), int16_t(1), int16_t(100), int16_t(4095), int16_t(32767)}) {
        SCOPED_TRACE("liSQLLen " + std::to_string(k));
        GuardedBuffer error(1024, 'E');
        const std::string before = error.contents();
        error.arm();
        const long beeps = BeepCounter::now();
        EXPECT_EQ(ORVALT(nullptr, k, error.data(), 1023, 0), kRefused);
        // No report is written, so none is made and nothing beeps.
        EXPECT_EQ(BeepCounter::now() - beeps, 0);
        error.disarm();
        EXPECT_EQ(error.contents(), before) << "the error buffer was written";
        EXPECT_TRUE(error.guardsIntact());
        EXPECT_EQ(ORVALT(nullptr, k, nullptr, 1023, 0), kRefused);
    }
}

}  // namespace
}  // namespace orvalt::test
