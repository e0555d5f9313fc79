// The shared demo data (data/demo): the ten sample texts with the
// lengths the demo window shows, the titles, and the samples through the library in
// the call shape of the front end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "orvalt/format.h"
#include "support.h"

namespace orvalt::test {
namespace {

TEST(Demo, SampleLengthsAreTheGivenOnes) {
    const std::vector<std::size_t> lengths = {1511, 119, 199, 198, 359, 187, 311, 562, 116, 103};
    const auto demos = demoStatements();
    // This has to stop the test: the loop indexes `lengths` by sample, so an eleventh sample would
    // read past the end of the vector.
    ASSERT_EQ(demos.size(), 10u);
    for (std::size_t i = 0; i < demos.size(); ++i) {
        EXPECT_EQ(demos[i].size(), lengths[i]) << "sample " << i + 1;
        EXPECT_EQ(demos[i].find_first_of("\r\n"), std::string::npos) << "no line breaks";
        EXPECT_EQ(demos[i].find('\0'), std::string::npos);
        // The loop variable is unsigned because a plain char may be signed, and a byte such as
        // 0xC3 would then be negative and pass the check.
        for (unsigned char c : demos[i]) EXPECT_LT(c, 128u) << "sample " << i + 1;
    }
}

TEST(Demo, SampleTextsAsStored) {
    const auto d = demoStatements();
    // The size test must come first: with a shorter `s` the unsigned subtraction would wrap and
    // compare would throw.
    auto endsWith = [](const std::string &s, std::string_view end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    // The longest sample is pinned only by its start and end here; its length of 1511 is checked
    // in the test above.
    EXPECT_EQ(d[0].substr(0, 25), "select nt.purchase,nt.ord");
    EXPECT_TRUE(endsWith(d[0], "trldt.purchase = nt1.purchase and trldt.orderid = nt1.orderid) "));
    EXPECT_NE(d[1].find("or field2=\"value3\" "), std::string::npos);
    EXPECT_EQ(d[1].back(), ' ');
    // Index 3 is index 2 with the opening quote before value1 missing.
    const std::size_t at = d[3].find("value1'");
    ASSERT_NE(at, std::string::npos);
    // Putting one quote back at `at` must rebuild index 2 exactly, which fits the lengths 199 and
    // 198.
    EXPECT_EQ(d[3].substr(0, at) + "'" + d[3].substr(at), d[2]);
    EXPECT_EQ(d[5].back(), ')');  // no trailing space
    EXPECT_TRUE(endsWith(d[6], "t3.key3=t2.key3)) order by t1.field1"));
    EXPECT_TRUE(endsWith(d[9], ")  "));  // ends in two spaces
    EXPECT_EQ(d[9],
              "update table1 one set field1 = (select max(one.field1) from table2 two where "
              "one.field2 = two.field2)  ");
    EXPECT_EQ(d[8],
              "select id,sum(down),avg(sticker) from items group by id having sum(down) > 1000 "
              "and avg(sticker) < 100 and id <> 23 ");
}

TEST(Demo, Titles) {
    const std::vector<std::string> titles = {"Huge union with subselects. ",
                                             "Simple select. ",
                                             "Simple join. ",
                                             "Error in the join. ",
                                             "Union. ",
                                             "Subselect. ",
                                             "Nested subselect. ",
                                             "Union with nested subselects. ",
                                             "Group by with Having clauses. ",
                                             "Update with subselect. "};
    // Comparing whole vectors pins count, order and the trailing space of each title. Order
    // matters because "Error in the join. " at index 3 belongs to the sample with the missing
    // quote.
    EXPECT_EQ(demoTitles(), titles);
}

TEST(Demo, SamplesFormatLikeTheFrontEndCallsIt) {
    for (const std::string &s : demoStatements()) {
        SCOPED_TRACE(s.substr(0, 60));
        CCallOptions o;
        o.frontEndStyle = true;
        CCall c = callOrvalt(s, 4095, o);
        // This holds for the sample with the missing quote too: it must come back as formatted,
        // with no error text and no beep.
        EXPECT_EQ(c.code, kFormatted);
        EXPECT_EQ(c.error, "");
        EXPECT_EQ(c.beeps, 0);
        EXPECT_TRUE(c.textGuardsIntact);
        EXPECT_TRUE(c.errorGuardsIntact);
        EXPECT_EQ(ink(c.text), ink(s));
        // The bound allows a result one byte shorter than the sample: for the 103-byte one, 102
        // passes and 101 fails.
        EXPECT_GT(c.text.size(), s.size() - 2) << "breaks were inserted";
        // The C++ call gets no front end option, yet must return the same bytes as the C call.
        Result r = format(s, 4095);
        EXPECT_EQ(r.code, Code::kFormatted);
        EXPECT_TRUE(r.text == c.text);
    }
}

TEST(Demo, SamplesGiveTheWorkedOutOutputs) {
    // data/demo/formatted: worked out from the formatting rules by
    // tools/orvalt_model.py, and checked by hand.
    const auto demos = demoStatements();
    for (std::size_t i = 0; i < demos.size(); ++i) {
        char name[64];
        // File numbers start at 1 and have two digits, so index 0 reads 01.txt and index 9 reads
        // 10.txt. Reordering the samples means renaming these files.
        std::snprintf(name, sizeof name, "/formatted/%02d.txt", static_cast<int>(i + 1));
        const std::string expected = readFile(std::string(ORVALT_DEMO_DIR) + name);
        CCallOptions o;
        o.frontEndStyle = true;
        CCall c = callOrvalt(demos[i], 4095, o);
        EXPECT_EQ(c.code, kFormatted) << "sample " << i + 1;
        EXPECT_EQ(visible(c.text), visible(expected)) << "sample " << i + 1;
    }
}

}  // namespace
}  // namespace orvalt::test
