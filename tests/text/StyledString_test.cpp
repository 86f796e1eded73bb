/*
 * Checks a string that carries one style per character: how its styles are held in a shared pool,
 * how they group into runs, and what edits, style changes, joins and UTF-8 conversion do to text
 * and styles together. Most tests walk a table of cases and compare against literal text and a
 * list of sizes, since a distinct size marks which character a style came from. The pool is one
 * object for the whole process, so its test compares counts with the one taken at its start.
 */
#include "text/StyledString.h"

#include "StyleHelpers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zavra {
namespace styled_string_test {

using text_test::Bold;
using text_test::Sized;

// Sizes as a compact picture of the per-character styles (0 for unset).
std::vector<float> Sizes(const StyledString& s)
{
    // A size set to 0 and an unset size both come out as 0, so tests that must tell them apart
    // need another check.
    std::vector<float> out;
    for (const CharacterStyleContainer& c : s.GetStyles())
        out.push_back(c.Has(kStyleSize) ? c.size : 0);
    return out;
}

StyledString Abc()
{
    // Three different sizes let a moved, repeated or dropped character be recognised by its style:
    // after erasing position 1 the sizes read 1, 3.
    return StyledString(U"abc", {Sized(1), Sized(2), Sized(3)});
}

// Copies share the pooled styles by runs of equal neighbours; every copy,
// assignment and destruction leaves the pool's counts right, which shows
// when the last holder of a style goes and the style with it.
TEST(StyledStringTest, CopiesAssignmentsAndDestructionKeepThePoolCounted)
{
    CharacterStylePool& pool = CharacterStylePool::Get();
    // The sizes 61 to 65 must not be in the pool yet at this point, because a style that is
    // already held would not raise the count.
    const size_t before = pool.GetStyleCount();
    {
        std::vector<CharacterStyleHandle> handles;
        for (float size : {61.0f, 61.0f, 62.0f, 62.0f, 62.0f, 61.0f})
            handles.emplace_back(Sized(size));
        // A handle moved from holds no style: the string has the empty one there.
        CharacterStyleHandle held(Sized(63));
        const CharacterStyleHandle keeper(std::move(held));
        handles.push_back(std::move(held));
        handles.push_back(std::move(held));
        handles.emplace_back(Sized(61));
        // Six sized handles, two empty ones and a last 61 match the nine characters. Size 61
        // occurs in three separate runs but counts once in the pool.
        StyledString original(U"aabbbxyz!", std::move(handles));
        EXPECT_EQ(pool.GetStyleCount(), before + 3); // 61 and 62, and 63 in `keeper`
        const std::vector<float> sizes = Sizes(original);
        EXPECT_EQ(sizes, (std::vector<float>{61, 61, 62, 62, 62, 61, 0, 0, 61}));
        {
            const StyledString copy(original);
            EXPECT_EQ(Sizes(copy), sizes);
            // Comparing addresses proves that both strings refer to the same pooled object; equal
            // values alone would also pass for a duplicate.
            EXPECT_EQ(&copy.GetStyle(2), &original.GetStyle(2));
            StyledString other(U"q", Sized(64));
            EXPECT_EQ(pool.GetStyleCount(), before + 4);
            other = copy; // drops 64
            EXPECT_EQ(pool.GetStyleCount(), before + 3);
            const StyledString& same = other;
            // Self-assignment through a reference. An operator that released its old contents
            // before reading the source would lose the text or upset the counts.
            other = same;
            EXPECT_EQ(Sizes(other), sizes);
            StyledString taken(U"r", Sized(65));
            taken = std::move(other); // drops 65
            EXPECT_EQ(pool.GetStyleCount(), before + 3);
            EXPECT_EQ(Sizes(taken), sizes);
        }
        // The copies are gone, the original still holds its styles.
        EXPECT_EQ(pool.GetStyleCount(), before + 3);
        EXPECT_EQ(Sizes(original), sizes);
        // 61 survives because the new value holds it, while 62 loses its last holder.
        original = StyledString(U"s", Sized(61));
        EXPECT_EQ(pool.GetStyleCount(), before + 2); // 62 gone; 63 in `keeper`
    }
    EXPECT_EQ(pool.GetStyleCount(), before);
}

TEST(StyledStringTest, StyleRuns)
{
    struct Case {
        const char* name;
        StyledString s;
        std::vector<size_t> lengths;
    };
    // Equal styles merge only when they are neighbours: 1, 1, 2 gives lengths 2 and 1, but 1, 2,
    // 1, 2 stays four runs. The empty string has one run of length 0, so reading the first run is
    // valid there too.
    const Case cases[] = {
        {"empty", StyledString(), {0}},
        {"one style", StyledString(U"abc", Sized(1)), {3}},
        {"two then one", StyledString(U"abc", {Sized(1), Sized(1), Sized(2)}), {2, 1}},
        {"alternating", StyledString(U"abab", {Sized(1), Sized(2), Sized(1), Sized(2)}), {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<StyleRun> runs = c.s.GetStyleRuns();
        std::vector<size_t> lengths;
        for (const StyleRun& r : runs)
            lengths.push_back(r.length);
        EXPECT_EQ(lengths, c.lengths);
        size_t at = 0;
        // `at` is the first character of the run. With lengths 2 and 1 the styles are compared at
        // positions 0 and 2.
        for (const StyleRun& r : runs) {
            EXPECT_EQ(r.style, c.s.GetStyle(at));
            at += r.length;
        }
    }
    EXPECT_EQ(StyledString().GetStyleRuns()[0].style, CharacterStyleContainer::GetEmpty());
}

TEST(StyledStringTest, EditsClampPositions)
{
    struct Case {
        const char* name;
        void (*edit)(StyledString&);
        std::u32string text;
        std::vector<float> sizes;
    };
    // The cases that pass `s` to its own edit cover a source that changes while it is being read.
    // Replacing position 1 of "abc" with itself gives a + abc + c, sizes 1, 1, 2, 3, 3.
    const Case cases[] = {
        {"insert beyond end appends", [](StyledString& s) { s.Insert(99, StyledString(U"x", Sized(9))); },
         U"abcx", {1, 2, 3, 9}},
        {"insert into itself", [](StyledString& s) { s.Insert(1, s); }, U"aabcbc", {1, 1, 2, 3, 2, 3}},
        {"erase middle", [](StyledString& s) { s.Erase(1, 1); }, U"ac", {1, 3}},
        {"erase past end", [](StyledString& s) { s.Erase(1, 100); }, U"a", {1}},
        {"erase beyond end", [](StyledString& s) { s.Erase(5, 2); }, U"abc", {1, 2, 3}},
        {"replace", [](StyledString& s) { s.Replace(1, 1, StyledString(U"xy", Sized(9))); }, U"axyc", {1, 9, 9, 3}},
        {"replace with empty erases", [](StyledString& s) { s.Replace(0, 2, StyledString()); }, U"c", {3}},
        {"replace with itself", [](StyledString& s) { s.Replace(1, 1, s); }, U"aabcc", {1, 1, 2, 3, 3}},
        {"substring beyond", [](StyledString& s) { s = s.Substring(5, 2); }, U"", {}},
        {"substring tail", [](StyledString& s) { s = s.Substring(1, 100); }, U"bc", {2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyledString s = Abc();
        c.edit(s);
        EXPECT_EQ(s.GetText(), c.text);
        EXPECT_EQ(Sizes(s), c.sizes);
    }
    EXPECT_EQ(Abc().GetStyle(3), CharacterStyleContainer::GetEmpty());
    // The largest position is tested too, since a bounds check that adds 1 to it would wrap to 0
    // and pass.
    EXPECT_EQ(Abc().GetStyle(size_t(-1)), CharacterStyleContainer::GetEmpty());
}

TEST(StyledStringTest, ApplyStyle)
{
    CharacterStyleContainer boldSized = Sized(5);
    boldSized.weight = FontFaceId::Weight::Bold;
    boldSized.has[kStyleWeight] = true;

    struct Case {
        const char* name;
        StyledString s;
        size_t pos, count;
        CharacterStyleContainer style;
        // True swaps the whole style, so a size that `style` leaves unset is lost; false merges
        // only the properties that `style` sets.
        bool replace;
        // Expected return value: false when the call leaves the string as it was, be it an empty
        // range or a style already there.
        bool changed;
        StyledString expected;
    };
    const Case cases[] = {
        {"merge over already bold", StyledString(U"ab", Bold()), 0, 2, Bold(), false, false, StyledString(U"ab", Bold())},
        {"replace over bold plus size", StyledString(U"ab", boldSized), 0, 2, Bold(), true, true, StyledString(U"ab", Bold())},
        {"merge keeps other properties", StyledString(U"ab", Sized(5)), 0, 1, Bold(), false, true,
         StyledString(U"ab", {boldSized, Sized(5)})},
        {"zero count", Abc(), 0, 0, Bold(), true, false, Abc()},
        {"position at end", Abc(), 3, 5, Bold(), true, false, Abc()},
        {"count clamped", Abc(), 2, 100, Sized(7), true, true, StyledString(U"abc", {Sized(1), Sized(2), Sized(7)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyledString s = c.s;
        EXPECT_EQ(s.ApplyStyle(c.pos, c.count, c.style, c.replace), c.changed);
        EXPECT_EQ(s, c.expected);
    }
}

TEST(StyledStringTest, JoinEqualityAndUtf8)
{
    // The empty piece still gets a separator on both sides, hence two dashes in a row.
    const StyledString joined = StyledString::Join(StyledString(U"-", Sized(0)), {Abc(), StyledString(), Abc()});
    EXPECT_EQ(joined.GetText(), U"abc--abc");
    EXPECT_EQ(StyledString::Join(StyledString(U"-", Sized(0)), {}).GetLength(), 0u);

    // The two bytes C3 A9 encode one character, so the three bytes make a string of length 2.
    const StyledString utf8("h\xC3\xA9", Sized(1));
    EXPECT_EQ(utf8.GetText(), U"h\u00E9");
    EXPECT_EQ(utf8.GetUtf8Text(), "h\xC3\xA9");
    EXPECT_EQ(StyledString("ab", std::vector<CharacterStyleContainer>{Sized(1), Sized(2)}),
              StyledString(U"ab", {Sized(1), Sized(2)}));
    EXPECT_NE(StyledString(U"ab", Sized(1)), StyledString(U"ab", Sized(2)));
    EXPECT_NE(StyledString(U"ab", Sized(1)), StyledString(U"ac", Sized(1)));
    // Miscounted style lists still give one style per character.
    EXPECT_EQ(Sizes(StyledString(U"abc", std::vector<CharacterStyleContainer>{Sized(1)})), (std::vector<float>{1, 0, 0}));
}

}  // namespace styled_string_test
} // namespace zavra
