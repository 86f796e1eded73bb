/*
 * Pins down the byte-level behaviour of the string helpers, mostly through tables of inputs and
 * expected results. The cases concentrate on limits: buffers that are too small, empty strings,
 * bytes outside ASCII and ranges with no or one element. Helpers that edit in place get a fresh or
 * copied string, so no case sees the result of another.
 */
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace zavra {
namespace string_utils_test {

TEST(StringUtils, StrCopyAlwaysTerminatesAndZeroFills) {
    struct Case {
        const char* src;
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"hello", 10, "hello"}, {"hello", 6, "hello"}, {"hello", 5, "hell"},
        {"hello", 1, ""},       {"", 4, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Filling with x first makes each byte that StrCopy writes, or leaves alone, recognisable
        // afterwards.
        std::memset(buffer, 'x', sizeof buffer);
        StrCopy(buffer, c.src, c.size);
        EXPECT_EQ(std::string(buffer), c.expected) << c.src << " " << c.size;
        // For "hello" with size 10 this checks bytes 5 to 9. When the text does not fit, the loop
        // does not run and the comparison above covers the terminator.
        for (size_t i = std::strlen(c.src); i < c.size; ++i) {
            EXPECT_EQ(buffer[i], '\0');
        }
        EXPECT_EQ(buffer[c.size], 'x') << "wrote past size";
    }
    char untouched = 'x';
    // With size 0 there is no room even for a terminator, so nothing may be written.
    StrCopy(&untouched, "abc", 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(StringUtils, SNPrintfIsTheBoundedCPrint) {
    char buffer[8];
    // The result is the length of the full text, 5 + 1 + 6 = 12, although the buffer holds only 7
    // characters and the terminator.
    EXPECT_EQ(SNPrintf(buffer, sizeof buffer, "%d-%s", 12345, "abcdef"), 12);
    EXPECT_STREQ(buffer, "12345-a");
}

TEST(StringUtils, TrimRemovesOnlyTheFourBlankBytes) {
    struct Case {
        std::string in, out;
    };
    // Form feed and vertical tab stay, although isspace would count them as blanks.
    const Case cases[] = {
        {" \tabc\r\n", "abc"}, {"\fabc\v", "\fabc\v"}, {"a b", "a b"},
        {"", ""},              {" \t\r\n", ""},        {"  x", "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in), c.out);
    }
}

TEST(StringUtils, ReplaceFirstChangesOnlyTheFirstOccurrence) {
    struct Case {
        std::string search, replacement, target, expected;
    };
    const Case cases[] = {
        {"a", "X", "banana", "bXnana"},
        {"", "X", "banana", "banana"},
        {"q", "X", "banana", "banana"},
        {"ana", "", "banana", "bna"},
        {"banana", "apple", "banana", "apple"},
    };
    // The row is copied because ReplaceFirst changes its target in place and the table is const.
    for (Case c : cases) {
        ReplaceFirst(c.search, c.replacement, c.target);
        EXPECT_EQ(c.target, c.expected);
    }
}

TEST(StringUtils, ByteWiseHelpers) {
    std::string s = "a\\b\\c";
    ReplaceChar(s, '\\', '/');
    EXPECT_EQ(s, "a/b/c");
    // The byte C4 must pass through unchanged: only ASCII letters are lowered, so multi-byte text
    // is not damaged.
    EXPECT_EQ(ToLower("AbC-Z09\xC4"), "abc-z09\xC4");
    EXPECT_TRUE(StartsWith("abc", "abc"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_TRUE(StartsWith("abcdef", "abc"));
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_FALSE(StartsWith("abd", "abc"));
    EXPECT_EQ(PathSeparator(), '/');
    EXPECT_TRUE(IsPathSeparator('/'));
    EXPECT_TRUE(IsPathSeparator('\\'));
    EXPECT_FALSE(IsPathSeparator(':'));
}

TEST(StringUtils, JoinPutsTheSeparatorOnlyBetweenNeighbours) {
    const std::vector<std::string> none;
    const std::vector<std::string> one = {"a"};
    // A list has no random access iterators, so Join may only step through its range.
    const std::list<std::string> three = {"a", "b", "c"};
    EXPECT_EQ(Join(none.begin(), none.end(), "&"), "");
    EXPECT_EQ(Join(one.begin(), one.end(), "&"), "a");
    EXPECT_EQ(Join(three.begin(), three.end(), "&"), "a&b&c");
    EXPECT_EQ(Join(three.begin(), three.end(), ", "), "a, b, c");
}

}  // namespace string_utils_test
}  // namespace zavra
