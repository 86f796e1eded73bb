/*
 * Checks the table that maps a legacy font file name to its ascent, descent and leading, both as
 * shipped and as parsed from made-up text. Two tests read the shared table through Get(), the
 * other two build their own with Parse, so InsertOrReplace works on a separate table and the tests
 * can run in any order.
 */
#include "text/LegacyFontMetrics.h"

#include <gtest/gtest.h>

#include <string>

namespace zavra {
namespace legacy_font_metrics_test {

TEST(LegacyFontMetricsTable, ShippedTableIsWellFormed) {
    // The shipped resource must parse without a bad line, and its rows keep
    // to the ranges the metrics code is written for.
    const LegacyFontMetricsTable& table = LegacyFontMetricsTable::Get();
    // With an empty table the loop below would pass without having checked anything.
    ASSERT_GT(table.Size(), 0u);
    for (const auto& [name, row] : table.Rows()) {
        SCOPED_TRACE(name);
        // For a shorter name size() - 4 wraps round and substr throws, so the length is asserted
        // first.
        ASSERT_GE(name.size(), 4u);
        EXPECT_EQ(name.substr(name.size() - 4), ".swf");
        EXPECT_GT(row.ascent, 0.0);
        EXPECT_GE(row.descent, 0.0);
        EXPECT_EQ(row.leading, 0.0);
    }
}

TEST(LegacyFontMetricsTable, LookupIsExactAndCaseSensitive) {
    const LegacyFontMetricsTable& table = LegacyFontMetricsTable::Get();
    const LegacyFontMetrics* row = table.Find("LegacySans.swf");
    ASSERT_NE(row, nullptr);
    EXPECT_DOUBLE_EQ(row->ascent, 22.4);
    EXPECT_DOUBLE_EQ(row->descent, 6.95);
    EXPECT_DOUBLE_EQ(row->leading, 0.0);
    // Near misses: other case in the name or the extension, no extension, a space after or before.
    for (const char* near : {"legacysans.swf", "LegacySans.SWF", "LegacySans", "LegacySans.swf ", " LegacySans.swf"}) {
        EXPECT_EQ(table.Find(near), nullptr) << near;
    }
}

TEST(LegacyFontMetricsTable, ParseAcceptsRowsAndReportsBadLines) {
    struct Case {
        const char* text;
        size_t rows;
        std::vector<size_t> badLines;
    };
    const Case cases[] = {
        {"", 0, {}},
        {"# only a comment\n\n", 0, {}},
        {"A.swf\t22.4\t6.95\t0\n", 1, {}},
        {"A.swf\t22.4\t6.95\t0", 1, {}},                     // no final newline
        {"A.swf\t22.4\t6.95\t0\r\nB.swf\t20\t4\t0\r\n", 2, {}},  // CRLF
        {"Name with spaces.swf\t20\t4\t0\n", 1, {}},
        {"A.swf\t22.4\t6.95\n", 0, {1}},                       // missing field
        {"A.swf\t22.4\t6.95\t0\textra\n", 0, {1}},
        {"A.swf 22.4 6.95 0\n", 0, {1}},                       // spaces do not separate
        {"\t22.4\t6.95\t0\n", 0, {1}},                          // empty name
        {"A.swf\tabc\t6.95\t0\n", 0, {1}},
        {"A.swf\t22.4x\t6.95\t0\n", 0, {1}},
        {"A.swf\t-1\t6.95\t0\n", 0, {1}},
        {"A.swf\tnan\t6.95\t0\n", 0, {1}},
        {"A.swf\tinf\t6.95\t0\n", 0, {1}},
        {"ok.swf\t1\t1\t0\nbad\n#c\nbad2\t1\n", 1, {2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        LegacyFontMetricsTable::ParseResult result = LegacyFontMetricsTable::Parse(c.text);
        EXPECT_EQ(result.table.Size(), c.rows);
        EXPECT_EQ(result.badLines, c.badLines);
    }
}

TEST(LegacyFontMetricsTable, RepeatedKeyKeepsFirstRowAndInsertReplaces) {
    // Parse drops the second A.swf row, while InsertOrReplace overwrites: the ascent goes from 20
    // to 25, and only B.swf adds to the size.
    LegacyFontMetricsTable table = LegacyFontMetricsTable::Parse("A.swf\t20\t4\t0\nA.swf\t30\t8\t0\n").table;
    ASSERT_EQ(table.Size(), 1u);
    EXPECT_DOUBLE_EQ(table.Find("A.swf")->ascent, 20.0);
    table.InsertOrReplace("A.swf", {25.0, 5.0, 0.0});
    table.InsertOrReplace("B.swf", {21.0, 3.0, 0.0});
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_DOUBLE_EQ(table.Find("A.swf")->ascent, 25.0);
    EXPECT_DOUBLE_EQ(table.Find("B.swf")->descent, 3.0);
}

}  // namespace legacy_font_metrics_test
}  // namespace zavra
