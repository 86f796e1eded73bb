/*
 * Checks the line breaker against libunibreak and against lists written by hand.
 * ComputeBreakOpportunities returns signed positions, positive for an allowed break and negative
 * for a mandatory one, and MarkBreakOpportunities gives the same answer as one flag per position.
 * The helpers bring both, and libunibreak's output, into one form, the sorted positions of allowed
 * breaks, so that they can be compared directly. Further tests pin the class of single code points
 * and the shape of the generated range table behind them.
 */
#include "text/LineBreaker.h"

#include <gtest/gtest.h>

#include <linebreak.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zavra::text {
namespace line_breaker_test {

// The positive entries of libunibreak's answer in our form: p allows a break
// before character p. Newlines and the end of the text are left out (the two
// libraries place mandatory breaks on different sides of a newline).
std::vector<int32_t> ReferenceBreaks(const std::u32string& text) {
    // The library's tables need setting up before the first query; a function-local static does
    // that once, whichever test comes first.
    static const bool initialised = [] {
        init_linebreak();
        return true;
    }();
    (void)initialised;
    std::vector<char> breaks(text.size());
    set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), text.size(), nullptr, breaks.data());
    std::vector<int32_t> result;
    // libunibreak stores at i whether a break may follow character i, which is position i + 1
    // here: for "a b" the entry at index 1, the space, becomes 2. Stopping one short leaves out
    // the end of the text, and i + 1 < size() also holds up for an empty text, where size() - 1
    // would wrap round.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (breaks[i] == LINEBREAK_ALLOWBREAK) {
            result.push_back(int32_t(i + 1));
        }
    }
    return result;
}

bool Contains(const std::vector<int32_t>& list, int32_t value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::vector<int32_t> PositiveBreaks(const std::u32string& text) {
    std::vector<int32_t> result;
    // Mandatory breaks are negative and drop out here, as they do in ReferenceBreaks, which keeps
    // LINEBREAK_ALLOWBREAK alone.
    for (int32_t b : ComputeBreakOpportunities(text)) {
        if (b > 0) {
            result.push_back(b);
        }
    }
    return result;
}

// The positions MarkBreakOpportunities flags as allowed (1), in the same form.
std::vector<int32_t> FlaggedBreaks(const std::u32string& text) {
    std::vector<uint8_t> flags;
    MarkBreakOpportunities(text, flags);
    std::vector<int32_t> result;
    for (size_t p = 0; p < flags.size(); ++p) {
        if (flags[p] == 1) {
            result.push_back(int32_t(p));
        }
    }
    return result;
}

TEST(LineBreakerTest, MatchesLibunibreakOnTextWithUnchangedClasses) {
    const std::vector<std::u32string> texts = {
        U"The quick brown fox jumps over the lazy dog.",
        U"Hello,  world! (Yes) [no] {maybe}; a:b",
        U"Prices: $100, 20% off, 3.14, -5, +7, 1,000.00",
        U"self-contained well-known e-mail a/b c/d http://a.bc/x",
        U"a\u2014b c\u2014\u2014d",
        U"one\u00a0two three\u200bfour\u2060five",
        U"\u4e00\u4e8c\u4e09\u3002\u300c\u56db\u300d\u4e94",
        U"\u4e00a\u4e8cb 1\u4e09",
        U"\uac00\uac01 \uac00\uac00\u1100\u1161\u11a8",
        U"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd",
        U"wait\u2026 what\u2026\u2026",
        U"tab\there\tand\tthere",
        U"\u00bfQu\u00e9? \u00a1S\u00ed!",
    };
    for (const std::u32string& text : texts) {
        // The trace narrows each code point to a char, so text beyond ASCII is garbled in the
        // message; the comparison itself uses the full text.
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        EXPECT_EQ(PositiveBreaks(text), ReferenceBreaks(text));
        EXPECT_EQ(FlaggedBreaks(text), ReferenceBreaks(text));
    }
}

// libunibreak's data knows RI but its pair table stops at JT and asserts.
bool IsUncheckable(int32_t cls) { return cls == kBreakRI; }

// Every pair of table classes, directly adjacent and across a space, against
// libunibreak, through one character per class whose class has not changed
// since Unicode 6.2 (libunibreak's rules are those of 6.2 as well).
TEST(LineBreakerTest, PairTableMatchesLibunibreak) {
    // Indexed by class number, so the order must follow the kBreak constants of the table classes.
    // A class added at the end without a sample would compile and silently be tested with U+0000.
    const char32_t sample[kBreakTableClassCount] = {
        U'(', U'}', U')', U'"', U'\u00a0', U'\u3005', U'!', U'/', U',', U'$', U'%', U'5', U'a', U'\u05d0', U'\u4e00',
        U'\u2024', U'-', U'\u2010', U'\u00b4', U'\u2014', U'\u200b', U'\u0301', U'\u2060', U'\uac00', U'\uac01',
        U'\u1100', U'\u1161', U'\u11a8', U'\U0001F1E6',
    };
    for (int32_t before = 0; before < kBreakTableClassCount; ++before) {
        for (int32_t after = 0; after < kBreakTableClassCount; ++after) {
            for (bool spaced : {false, true}) {
                // A mark after a space or after the zero width space starts a
                // new base: newer rules treat it as a letter there, the pair
                // table cannot express that.
                if (after == kBreakCM || before == kBreakCM || IsUncheckable(before) || IsUncheckable(after)) {
                    continue;
                }
                // The outer letters keep the pair away from the start and the end of the text,
                // where other rules apply.
                std::u32string text = U"x";
                text += sample[before];
                if (spaced) {
                    text += U' ';
                }
                text += sample[after];
                text += U"x";
                // Index of the second sample, the break before it being the one in question: 2 in
                // the four characters of a direct pair, 3 when a space lies between.
                const int32_t position = int32_t(text.size()) - 2;
                const bool ours = Contains(PositiveBreaks(text), position);
                const bool reference = Contains(ReferenceBreaks(text), position);
                EXPECT_EQ(ours, reference)
                    << "before " << before << " after " << after << (spaced ? " with a space" : "")
                    << ": ours " << ours << ", libunibreak " << reference;
            }
        }
    }
}

}  // namespace line_breaker_test
}  // namespace zavra::text

namespace zavra::text {
namespace line_breaker_test {

// A mandatory break stands before the newline character, not after it, so "a\nb" gives -1, and
// both characters of a carriage return and line feed get an entry. A text that is not empty ends
// with its own length, negated.
TEST(LineBreakerTest, OpportunityLists) {
    struct Case {
        const char* name;
        std::u32string text;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {"empty", U"", {}},
        {"one word", U"abc", {-3}},
        {"hyphen allows a break after it", U"a-b", {2, -3}},
        {"space allows an indirect break", U"a b", {2, -3}},
        {"two spaces", U"a  b", {3, -4}},
        {"newline is mandatory and nothing follows it", U"a\nb", {-1, -3}},
        {"carriage return, line feed", U"a\r\nb", {-1, -2, -4}},
        {"line separator", U"a\u2028b", {-1, -3}},
        {"leading space is taken as a word joiner", U" a", {1, -2}},
        {"no break before closing punctuation", U"a )", {-3}},
        {"no break after opening punctuation, even across spaces", U"( a", {-3}},
        {"ideographs break between each other", U"\u4e00\u4e8c\u4e09", {1, 2, -3}},
        {"regional indicators pair up", U"\U0001F1E6\U0001F1E6", {-2}},
        {"mark becomes the class before", U"a\u0301(", {-3}},
        {"object replacement and surrogate ranges take no part", U"a\ufffcb", {-3}},
        {"zero width space breaks", U"a\u200bb", {2, -3}},
        {"word joiner glues", U"a\u2060 b", {3, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ComputeBreakOpportunities(c.text), c.expected);
        // The flags say the same, one entry per position.
        std::vector<uint8_t> expectedFlags(c.text.size() + 1, 0);
        for (const int32_t b : c.expected) {
            // 1 is allowed, 2 mandatory and 0 none: {2, -3} for "a-b" becomes 0, 0, 1, 2. The
            // empty text still has one entry, 0.
            expectedFlags[size_t(std::abs(b))] = b < 0 ? 2 : 1;
        }
        std::vector<uint8_t> flags = {7, 7, 7};  // whatever was there goes
        MarkBreakOpportunities(c.text, flags);
        EXPECT_EQ(flags, expectedFlags);
    }
    // The UTF-8 overload counts code points, not bytes: the five bytes here are four characters,
    // so the end is -4.
    EXPECT_EQ(ComputeBreakOpportunities(std::string("a b\xc3\xa9")), (std::vector<int32_t>{2, -4}));
}

// The last rows leave the generated table, which ends at 0x10FFFD: values above it and negative
// ones must come back as kBreakAL instead of indexing outside it.
TEST(LineBreakerTest, ClassesOfFixedCodePoints) {
    struct Case {
        int32_t codePoint;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {0x0000, kBreakCM},   {0x0009, kBreakBA},        {0x000A, kBreakLineFeed},  {0x000B, kBreakMandatory},
        {0x000D, kBreakCarriageReturn}, {0x0020, kBreakSpace}, {0x0041, kBreakAL}, {0x0085, kBreakNextLine},
        {0x009F, kBreakCM},   {0x00A0, kBreakGL},        {0x0E01, kBreakAL},        {0x200B, kBreakZW},
        {0x200D, kBreakCM},   {0x2060, kBreakWJ},        {0x3041, kBreakID},        {0x4E00, kBreakID},
        {0xD7FC, kBreakSurrogate}, {0xDFFF, kBreakSurrogate}, {0xFEFF, kBreakWJ}, {0xFFFC, kBreakObject},
        {0x1F3FB, kBreakAL},  {0x10FFFD, kBreakAL},      {0x10FFFF, kBreakAL},      {0x7FFFFFFF, kBreakAL},
        {-1, kBreakAL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetLineBreakClass(c.codePoint), c.expected) << std::hex << c.codePoint;
    }
}

}  // namespace line_breaker_test
}  // namespace zavra::text

#include "text/LineBreakData.h"

namespace zavra::text {
namespace line_breaker_test {

// The table stores just the last code point of each range, and a range begins right after the end
// before it. Strictly rising ends therefore exclude both gaps and overlaps.
TEST(LineBreakerTest, GeneratedRangesCoverEveryCodePointOnce) {
    ASSERT_GT(kLineBreakRangeCount, 1000u);
    for (size_t k = 0; k < kLineBreakRangeCount; ++k) {
        if (k > 0) {
            EXPECT_GT(kLineBreakRangeEnds[k], kLineBreakRangeEnds[k - 1]) << k;
            EXPECT_NE(kLineBreakRangeClasses[k], kLineBreakRangeClasses[k - 1]) << "ranges not merged at " << k;
        }
        const int32_t cls = kLineBreakRangeClasses[k];
        // A class is either an index into the pair table, the space, or one of the special classes
        // from kBreakLineFeed to kBreakObject, which have no row there.
        EXPECT_TRUE((cls >= 0 && cls < kBreakTableClassCount) || cls == kBreakSpace ||
                    (cls >= kBreakLineFeed && cls <= kBreakObject))
            << k;
    }
    EXPECT_EQ(kLineBreakRangeEnds[kLineBreakRangeCount - 1], 0x10FFFD);
}

}  // namespace line_breaker_test
}  // namespace zavra::text
