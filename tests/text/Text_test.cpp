/*
 * Exercises Text through its public calls: building from UTF-8, mapping offsets to paragraphs, and
 * edits that split, merge or restyle. Offsets count characters, with one for each break between
 * paragraphs. Fixed examples mostly start from the small text of TwoByTwo. The two random tests
 * make the same edits on a Text and on Model, a flat copy, and compare them after every step; the
 * first refreshes the model's paragraph styles from the Text, so only the second checks those.
 */
#include "text/Text.h"

#include "StyleHelpers.h"

#include <gtest/gtest.h>

#include <random>

namespace zavra {
namespace text_test {

using text_test::Sized;

// The plain text is "ab\ncd": five characters, with the break at offset 2 and the second paragraph
// starting at 3. Alignments 1 and 2 and sizes 1 and 2 show which paragraph a style came from after
// an edit.
Text TwoByTwo()
{
    return Text({Paragraph("ab", ParagraphStyle(1, 0, 0), Sized(1)), Paragraph("cd", ParagraphStyle(2, 0, 1), Sized(2))},
                -1.0);
}

TEST(TextTest, ConstructionFromUtf8)
{
    struct Case {
        const char* in;
        size_t paragraphs;
        size_t length;
        std::u32string plain;
    };
    // An empty string makes no paragraph at all, while k breaks make k + 1, so a lone "\n" gives
    // two empty ones. Length counts code points, not bytes: the three bytes of the last row have
    // length 2.
    const Case cases[] = {
        {"", 0, 0, U""},
        {"\n", 2, 1, U"\n"},
        {"ab\n", 2, 3, U"ab\n"},
        {"ab\ncd\n\ne", 4, 8, U"ab\ncd\n\ne"},
        {"h\xC3\xA9", 1, 2, U"h\u00E9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Text t(c.in, Sized(3), 100.0);
        EXPECT_EQ(t.GetParagraphCount(), c.paragraphs);
        EXPECT_EQ(t.GetLength(), c.length);
        EXPECT_EQ(t.GetPlainText(), c.plain);
        EXPECT_EQ(t.GetUtf8PlainText(), c.in);
        EXPECT_EQ(t.GetWidth(), 100.0);
    }
    EXPECT_EQ(Text().GetWidth(), -1.0);
    EXPECT_THROW(Text().GetParagraph(0), std::out_of_range);
}

TEST(TextTest, Locate)
{
    const Text t = TwoByTwo();
    struct Case {
        size_t offset;
        bool preferPrevious;
        TextLocation expected;
    };
    // The expected values are the clamped offset, the paragraph and that paragraph's start. Offset
    // 3 is both the end of paragraph 0, past its break, and the start of paragraph 1; the flag
    // decides only there, so at 4 it changes nothing. Offset 99 is clamped to the length, 5.
    const Case cases[] = {
        {0, false, {0, 0, 0}}, {2, false, {2, 0, 0}}, {3, false, {3, 1, 3}}, {3, true, {3, 0, 0}},
        {4, true, {4, 1, 3}},  {5, false, {5, 1, 3}}, {99, false, {5, 1, 3}}, {99, true, {5, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.preferPrevious);
        EXPECT_EQ(t.Locate(c.offset, c.preferPrevious), c.expected);
    }
    EXPECT_EQ(Text().Locate(5, false), TextLocation());
    EXPECT_EQ(t.GetParagraphIndex(3), 1u);
    EXPECT_EQ(t.GetParagraphStart(4), 3u);
    EXPECT_EQ(t.GetStyle(0), Sized(1));
    EXPECT_EQ(t.GetStyle(2), CharacterStyleContainer::GetEmpty()); // the break
    EXPECT_EQ(t.GetStyle(4), Sized(2));
    EXPECT_EQ(t.GetStyle(99), CharacterStyleContainer::GetEmpty());
}

// Reference model: the whole text as one flat sequence of characters with a
// style number each (breaks included), plus one paragraph style per
// paragraph. Inserting k breaks into paragraph p adds k copies of p's style
// after it; erasing k breaks starting in paragraph p drops the k styles
// after it.
struct Model {
    std::u32string chars;
    std::vector<int> styles;
    // Empty until the first non-empty insert, then always one more than the breaks in chars;
    // erasing everything still leaves one style.
    std::vector<ParagraphStyle> paragraphs;

    // The count is also the index of the paragraph holding o. It needs o <= chars.size(), so
    // callers clamp first.
    size_t BreaksBefore(size_t o) const { return std::count(chars.begin(), chars.begin() + o, U'\n'); }

    void Insert(size_t offset, const std::u32string& s, int style)
    {
        // Returning before the first paragraph is made keeps an empty insert into an empty text
        // from creating one.
        if (s.empty())
            return;
        if (paragraphs.empty())
            paragraphs.emplace_back();
        const size_t o = std::min(offset, chars.size());
        // Must be counted before chars changes, since p indexes the paragraph styles as they were
        // before the insert.
        const size_t p = BreaksBefore(o);
        const size_t k = std::count(s.begin(), s.end(), U'\n');
        chars.insert(o, s);
        styles.insert(styles.begin() + o, s.size(), style);
        paragraphs.insert(paragraphs.begin() + p + 1, k, paragraphs[p]);
    }
    void Erase(size_t offset, size_t count)
    {
        if (paragraphs.empty())
            return;
        const size_t o = std::min(offset, chars.size());
        // The subtraction cannot wrap because o is already clamped, and a huge count shrinks to
        // what is left.
        const size_t c = std::min(count, chars.size() - o);
        const size_t p = BreaksBefore(o);
        const size_t k = std::count(chars.begin() + o, chars.begin() + o + c, U'\n');
        chars.erase(o, c);
        styles.erase(styles.begin() + o, styles.begin() + o + c);
        // The merged paragraph keeps the style of p. In "a\nb\nc", erasing 3 characters from
        // offset 1 gives p = 0 and k = 2, so styles 1 and 2 go and "ac" keeps style 0.
        paragraphs.erase(paragraphs.begin() + p + 1, paragraphs.begin() + p + 1 + k);
    }
    void Apply(size_t offset, size_t count, int style)
    {
        // Comparing i - offset with count avoids the overflow that offset + count could have.
        for (size_t i = offset; i < chars.size() && i - offset < count; ++i)
            styles[i] = style;
    }
};

TEST(TextTest, RandomEditsMatchFlatModel)
{
    std::mt19937 rng(4);
    const std::u32string alphabet = U"ab\n";
    for (int round = 0; round < 40; ++round) {
        Text t;
        Model m;
        for (int step = 0; step < 60; ++step) {
            const size_t length = t.GetLength();
            // Reaches up to two past the end, so clamping is tested along with ordinary edits.
            const size_t offset = std::uniform_int_distribution<size_t>(0, length + 2)(rng);
            const size_t count = std::uniform_int_distribution<size_t>(0, 4)(rng);
            const int style = std::uniform_int_distribution<int>(1, 4)(rng);
            switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
            case 0:
            case 1: {
                std::u32string s;
                for (size_t i = 0; i < count; ++i)
                    s.push_back(alphabet[std::uniform_int_distribution<size_t>(0, 2)(rng)]);
                t.Insert(offset, StyledString(s, Sized(float(style))));
                m.Insert(offset, s, style);
                break;
            }
            case 2:
                t.Erase(offset, count);
                m.Erase(offset, count);
                break;
            default:
                t.ApplyStyle(offset, count, Sized(float(style)));
                m.Apply(offset, count, style);
                break;
            }
            // The emptiness check comes first because GetParagraphCount() - 1 would wrap on a text
            // with no paragraphs.
            if (!t.GetParagraphs().empty() && step % 7 == 0)
                t.SetAlign(std::uniform_int_distribution<size_t>(0, t.GetParagraphCount() - 1)(rng), 1, style);
            // SetAlign was not repeated on the model, so its paragraph styles are copied from the
            // Text here.
            m.paragraphs.clear();
            for (const Paragraph& p : t.GetParagraphs())
                m.paragraphs.push_back(p.GetParagraphStyle());

            ASSERT_EQ(t.GetPlainText(), m.chars) << round << "/" << step;
            ASSERT_EQ(t.GetLength(), m.chars.size());
            for (size_t i = 0; i < m.chars.size(); ++i) {
                const CharacterStyleContainer& s = t.GetStyle(i);
                // The model stores a style number for breaks too, but Text reports the empty style
                // there whatever was inserted or applied.
                if (m.chars[i] == U'\n')
                    ASSERT_EQ(s, CharacterStyleContainer::GetEmpty());
                else
                    ASSERT_EQ(s.size, float(m.styles[i])) << round << "/" << step << " at " << i;
            }
        }
    }
}

// Paragraph styles through inserts and erases against the same model,
// without resynchronising it.
TEST(TextTest, ParagraphStylesFollowSplitsAndMerges)
{
    std::mt19937 rng(8);
    const std::u32string alphabet = U"ab\n";
    for (int round = 0; round < 40; ++round) {
        Text t;
        Model m;
        for (int step = 0; step < 60; ++step) {
            const size_t offset = std::uniform_int_distribution<size_t>(0, t.GetLength() + 1)(rng);
            const size_t count = std::uniform_int_distribution<size_t>(0, 4)(rng);
            if (step % 3 != 2) {
                std::u32string s;
                for (size_t i = 0; i < count; ++i)
                    s.push_back(alphabet[std::uniform_int_distribution<size_t>(0, 2)(rng)]);
                t.Insert(offset, s);
                m.Insert(offset, s, 0);
            } else {
                t.Erase(offset, count);
                m.Erase(offset, count);
            }
            if (!m.paragraphs.empty()) {
                const size_t p = std::uniform_int_distribution<size_t>(0, m.paragraphs.size() - 1)(rng);
                // Marking a paragraph with the step number makes styles differ, so a split or
                // merge that keeps the wrong paragraph's style shows up.
                t.SetIndent(p, 1, step);
                m.paragraphs[p].indent = step;
            }
            ASSERT_EQ(t.GetParagraphCount(), m.paragraphs.size());
            for (size_t p = 0; p < m.paragraphs.size(); ++p)
                ASSERT_EQ(t.GetParagraph(p).GetParagraphStyle(), m.paragraphs[p]) << round << "/" << step;
        }
    }
}

TEST(TextTest, SplitMergeAndStyleAcrossBreaks)
{
    Text t = TwoByTwo();
    // The break splits "ab" into "ax" and "yb"; both halves keep alignment 1, and "cd" moves to
    // index 2 with its own.
    t.Insert(1, StyledString(U"x\ny", Sized(9)));
    ASSERT_EQ(t.GetParagraphCount(), 3u);
    EXPECT_EQ(t.GetPlainText(), U"ax\nyb\ncd");
    EXPECT_EQ(t.GetParagraph(0).GetAlign(), 1);
    EXPECT_EQ(t.GetParagraph(1).GetAlign(), 1);
    EXPECT_EQ(t.GetParagraph(2).GetAlign(), 2);

    Text merged = TwoByTwo();
    merged.Erase(2, 1); // exactly the break
    ASSERT_EQ(merged.GetParagraphCount(), 1u);
    EXPECT_EQ(merged.GetPlainText(), U"abcd");
    // The first paragraph's style survives the merge, while characters keep theirs: "d", now at
    // offset 3, still has size 2.
    EXPECT_EQ(merged.GetParagraph(0).GetParagraphStyle(), ParagraphStyle(1, 0, 0));
    EXPECT_EQ(merged.GetStyle(3), Sized(2));

    Text across = TwoByTwo();
    across.Erase(1, 3);
    EXPECT_EQ(across.GetPlainText(), U"ad");

    Text styled = TwoByTwo();
    // The range covers "b", the break and "c", so offsets 0 and 4 keep their sizes.
    EXPECT_TRUE(styled.ApplyStyle(1, 3, Sized(7)));
    EXPECT_EQ(styled.GetStyle(0), Sized(1));
    EXPECT_EQ(styled.GetStyle(1), Sized(7));
    EXPECT_EQ(styled.GetStyle(3), Sized(7));
    EXPECT_EQ(styled.GetStyle(4), Sized(2));
    // The result tells whether anything changed: repeating the same style, styling an empty text
    // or starting past the end gives false.
    EXPECT_FALSE(styled.ApplyStyle(1, 3, Sized(7)));
    EXPECT_FALSE(Text().ApplyStyle(0, 5, Sized(7)));
    EXPECT_FALSE(styled.ApplyStyle(size_t(-1), size_t(-1), Sized(7)));
    styled.Erase(size_t(-2), size_t(-1)); // no wrap-around
    EXPECT_EQ(styled.GetLength(), 5u);

    Text inserted = TwoByTwo();
    // Inserting at the end joins the first inserted paragraph to "cd", giving "cdab", and the last
    // one becomes paragraph 2.
    inserted.Insert(5, TwoByTwo());
    EXPECT_EQ(inserted.GetPlainText(), U"ab\ncdab\ncd");
    EXPECT_EQ(inserted.GetParagraph(2).GetParagraphStyle(), ParagraphStyle(2, 0, 1));

    Text replaced = TwoByTwo();
    replaced.Replace(1, 3, std::string("Z"), Sized(4));
    EXPECT_EQ(replaced.GetUtf8PlainText(), "aZd");
}

TEST(TextTest, ParagraphRangesAndEquality)
{
    Text t("a\nb\nc", Sized(1), -1.0);
    t.SetListType(0, 1, ParagraphStyle::kBullet);
    // Each paragraph toggles by itself: the bulleted one loses its bullet and the plain one gains
    // it.
    t.ToggleListType(0, 2);
    EXPECT_EQ(t.GetListType(0), ParagraphStyle::kNone);
    EXPECT_EQ(t.GetListType(1), ParagraphStyle::kBullet);
    // The count is cut to the paragraphs that exist, and the change is relative and may go below
    // zero.
    t.ChangeIndent(1, 100, -2);
    EXPECT_EQ(t.GetIndent(0), 0);
    EXPECT_EQ(t.GetIndent(1), -2);
    EXPECT_EQ(t.GetIndent(99), -2); // last paragraph
    t.SetAlign(5, 5, 3);              // empty range
    EXPECT_EQ(t.GetAlign(2), 0);
    EXPECT_EQ(Text().GetAlign(0), 0);

    // Arguments are a first paragraph and a count; the break between chosen paragraphs is
    // included, the one after the last is not.
    EXPECT_EQ(t.GetStyledText(0, 2).GetText(), U"a\nb");
    EXPECT_EQ(t.GetStyledText(1, 99).GetText(), U"b\nc");
    EXPECT_EQ(t.GetStyledText(9, 1).GetText(), U"");

    // Equal characters and styles are not enough: the width takes part in equality as well.
    Text a("x", Sized(1), -1.0), b("x", Sized(1), 0.0);
    EXPECT_NE(a, b);
    b.SetWidth(-1.0);
    EXPECT_EQ(a, b);
    Text copy = a;
    copy.Insert(0, std::string("y"));
    EXPECT_NE(copy, a);
    EXPECT_EQ(a.GetPlainText(), U"x");

    Paragraph p("ab", ParagraphStyle(), Sized(1));
    EXPECT_FALSE(p.HasUnderlineOrLink());
    // Underline stored but not set; a size no other test interns keeps the
    // pool from handing back an equal style with other stored values.
    CharacterStyleContainer hidden = Sized(4242);
    hidden.underline = true;
    // Only "b" gets the style, so one such character is enough for the whole paragraph to report
    // it.
    p.ApplyStyle(1, 1, hidden, true);
    EXPECT_TRUE(p.HasUnderlineOrLink());
    EXPECT_EQ(p.ToString(), "Paragraph text: ab");
}

}  // namespace text_test
} // namespace zavra
