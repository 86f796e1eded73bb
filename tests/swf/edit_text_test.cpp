// Edit texts in the movie player: DefineEditText's fields as its flags
// announce them (tags written by the test writer from the file format), the
// initial text reduced to plain paragraphs, and the layout in the field's
// box over a font of fixed advances, where every expected pen position is
// worked out by hand from the field's gutter, margins, indent, alignment,
// wrapping and line spacing.
#include "MovieContent.h"
#include "MovieFixture.h"
#include "SwfFixture.h"

#include "swf/font/DEFINEEDITTEXT.h"
#include "swf/player/EditText.h"
#include "swf/player/MovieDefinition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace edit_text_test {

using namespace swftest::edit;
using swftest::Bytes;
using swftest::Concat;
using swftest::EditField;
using xvg::player::Character;
using xvg::player::EditTextLayout;
using xvg::player::MovieDefinition;
using xvg::swf::DEFINEEDITTEXT;

std::unique_ptr<DEFINEEDITTEXT> ParseField(const EditField& field) {
    return swftest::ParseTagAs<DEFINEEDITTEXT>(swftest::EditText(field));
}

TEST(DefineEditText, ReadsTheFieldsItsFlagsAnnounce) {
    EditField full;
    full.id = 9;
    full.bounds = swftest::Box(-40, 2000, 10, 700);
    full.flags = kHasText | kWordWrap | kMultiline | kHasTextColor | kHasMaxLength | kHasFont | kHasFontClass |
                 kHasLayout | kHTML | kUseOutlines;
    full.fontId = 3;
    full.fontClass = "Caption";
    full.height = 300;
    full.color = {10, 20, 30, 40};
    full.maxLength = 99;
    full.align = 2;
    full.leftMargin = 5;
    full.rightMargin = 6;
    full.indent = 7;
    full.leading = -8;
    full.variable = "_root.caption";
    full.text = "<p>Hello</p>";
    EditField plain;
    plain.flags = kHasText | kReadOnly;
    plain.variable = "v";
    plain.text = "Plain";
    EditField classOnly;
    classOnly.flags = kHasFontClass;
    classOnly.fontClass = "Lib";
    classOnly.height = 480;

    for (const EditField* field : {&full, &plain, &classOnly}) {
        SCOPED_TRACE(field->text + field->fontClass);
        std::unique_ptr<DEFINEEDITTEXT> tag = ParseField(*field);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->characterId, field->id);
        EXPECT_EQ(tag->bounds.xMin, field->bounds.xMin);
        EXPECT_EQ(tag->bounds.xMax, field->bounds.xMax);
        EXPECT_EQ(tag->bounds.yMin, field->bounds.yMin);
        EXPECT_EQ(tag->bounds.yMax, field->bounds.yMax);
        EXPECT_EQ(tag->flags, field->flags);
        const bool font = field->flags & kHasFont, named = field->flags & (kHasFont | kHasFontClass);
        EXPECT_EQ(tag->fontId, font ? field->fontId : 0);
        EXPECT_EQ(tag->fontClass, field->flags & kHasFontClass ? field->fontClass : "");
        EXPECT_EQ(tag->fontHeight, named ? field->height : 0);
        const xvg::swf::RGBA black{0, 0, 0, 255};
        const xvg::swf::RGBA color{field->color.r, field->color.g, field->color.b, field->color.a};
        EXPECT_EQ(tag->textColor, field->flags & kHasTextColor ? color : black);
        EXPECT_EQ(tag->maxLength, field->flags & kHasMaxLength ? field->maxLength : 0);
        const bool layout = field->flags & kHasLayout;
        EXPECT_EQ(tag->align, layout ? field->align : 0);
        EXPECT_EQ(tag->leftMargin, layout ? field->leftMargin : 0);
        EXPECT_EQ(tag->rightMargin, layout ? field->rightMargin : 0);
        EXPECT_EQ(tag->indent, layout ? field->indent : 0);
        EXPECT_EQ(tag->leading, layout ? field->leading : 0);
        EXPECT_EQ(tag->variableName, field->variable);
        EXPECT_EQ(tag->initialText, field->flags & kHasText ? field->text : "");
    }

    // Cut inside the initial text: the string ends with the tag, and nothing
    // beyond the tag is read into it.
    Bytes cut = swftest::EditText(full);
    cut.resize(cut.size() - 5);
    cut[2] = static_cast<uint8_t>(cut.size() - 6);  // the long form's length
    cut[3] = cut[4] = cut[5] = 0;
    std::unique_ptr<xvg::swf::Tag> tag = swftest::ParseTag(Concat({cut, {0x41, 0x42, 0x43, 0x00}}));
    auto* field = dynamic_cast<DEFINEEDITTEXT*>(tag.get());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->initialText, "<p>Hello");
}

struct TextCase {
    const char* name;
    std::string text;
    uint16_t flags;
    uint8_t version;
    std::vector<std::u32string> paragraphs;
};

TEST(EditTextContent, InitialTextBecomesPlainParagraphs) {
    const TextCase cases[] = {
        {"lineBreaks", "one\rtwo\r\nthree\nfour", 0, 8, {U"one", U"two", U"three", U"four"}},
        {"tabsAndControls", "a\tb\x01" "c", 0, 8, {U"a bc"}},
        {"empty", "", 0, 8, {U""}},
        {"utf8", "caf\xC3\xA9 \xE2\x82\xAC", 0, 8, {U"caf\u00E9 \u20AC"}},
        {"latin1BeforeVersion6", "caf\xC3\xA9", 0, 5, {U"caf\u00C3\u00A9"}},
        {"latin1WhereNotUtf8", "\xE9t\xE9", 0, 8, {U"\u00E9t\u00E9"}},
        {"overlongIsNotUtf8", "\xC0\xAF", 0, 8, {U"\u00C0\u00AF"}},
        {"htmlParagraphs",
         "<p align=\"left\"><font face=\"Arial\" size=\"12\" color=\"#FF0000\">Red &amp; <b>bold</b></font></p>"
         "<P>Second&nbsp;line</P>",
         kHTML, 8, {U"Red & bold", U"Second\u00A0line"}},
        {"htmlBreaks", "a<br>b<BR/>c<br />d", kHTML, 8, {U"a", U"b", U"c", U"d"}},
        {"htmlEntities", "&lt;i&gt; &#65;&#x42;&#X43; &bogus; &#0; &#xD800; &", kHTML, 8,
         {U"<i> ABC &bogus; &#0; &#xD800; &"}},
        {"htmlListItems", "<li>one</li><li>two</li>", kHTML, 8, {U"one", U"two"}},
        {"htmlUnclosedTagDropsTheRest", "shown<font color=", kHTML, 8, {U"shown"}},
        {"markupIsTextWithoutTheFlag", "<b>x</b>", 0, 8, {U"<b>x</b>"}},
        {"password", "abc\rde", kPassword, 8, {U"***", U"**"}},
    };
    for (const TextCase& c : cases) {
        EditField field;
        field.flags = static_cast<uint16_t>(kHasText | c.flags);
        field.text = c.text;
        auto tag = std::shared_ptr<const DEFINEEDITTEXT>(ParseField(field));
        ASSERT_NE(tag, nullptr) << c.name;
        EXPECT_EQ(xvg::player::MakeEditText(tag, c.version).paragraphs, c.paragraphs) << c.name;
    }
}

// Every code point is its own glyph: half an em wide, a space a quarter;
// ascent three quarters of an em, descent one quarter.
class FixedFont final : public xvg::player::EditTextFont {
public:
    double Ascent() override { return 0.75; }
    double Descent() override { return 0.25; }
    void Shape(std::u32string_view run, std::vector<xvg::player::EditTextGlyph>& glyphs) override {
        glyphs.clear();
        for (size_t i = 0; i < run.size(); ++i)
            glyphs.push_back({static_cast<int32_t>(run[i]), static_cast<int32_t>(i), run[i] == ' ' ? 0.25 : 0.5});
    }
};

// "a@40,190 b@140,190": each drawn glyph's character and pen position.
std::string Describe(const EditTextLayout& layout) {
    std::string out;
    for (const EditTextLayout::Glyph& g : layout.glyphs) {
        if (!out.empty()) out += ' ';
        out += static_cast<char>(g.glyph);
        out += '@' + std::to_string(static_cast<long>(std::lround(g.x))) + ',' +
               std::to_string(static_cast<long>(std::lround(g.y)));
    }
    return out;
}

struct LayoutCase {
    const char* name;
    std::string text;
    uint16_t flags;
    uint8_t align;
    uint16_t leftMargin, rightMargin, indent;
    int16_t leading;
    int32_t height;  // of the bounds, twips
    std::string expected;
};

// A 200-twip text (glyphs 100 twips, spaces 50) in a field 1080 twips wide
// from x 0, y 0: inside the 40-twip gutter its lines are 1000 twips wide,
// the first baseline lies at 40 + 150 and lines are 200 twips apart (plus
// the leading).
TEST(EditTextLayout, PlacesLinesInTheFieldsBox) {
    const LayoutCase cases[] = {
        {"left", "ab cd", 0, 0, 0, 0, 0, 0, 800, "a@40,190 b@140,190 c@290,190 d@390,190"},
        // 450 twips of ink: 550 to spare.
        {"right", "ab cd", 0, 1, 0, 0, 0, 0, 800, "a@590,190 b@690,190 c@840,190 d@940,190"},
        {"centre", "ab cd", 0, 2, 0, 0, 0, 0, 800, "a@315,190 b@415,190 c@565,190 d@665,190"},
        // Trailing spaces take no room in the alignment.
        {"rightTrailingSpaces", "ab  ", 0, 1, 0, 0, 0, 0, 800, "a@840,190 b@940,190"},
        {"paragraphs", "ab\rc", 0, 0, 0, 0, 0, 0, 800, "a@40,190 b@140,190 c@40,390"},
        {"leading", "a\rb", 0, 0, 0, 0, 0, 100, 800, "a@40,190 b@40,490"},
        {"marginsAndIndent", "ab cd ef", kWordWrap, 0, 100, 300, 60, 0, 800,
         // 600 twips a line, 540 for the first: "ab cd" is 450, "ab cd ef" 700.
         "a@200,190 b@300,190 c@450,190 d@550,190 e@140,390 f@240,390"},
        {"wrapAtSpaces", "aaaa bbbb cccc", kWordWrap, 0, 0, 0, 0, 0, 800,
         "a@40,190 a@140,190 a@240,190 a@340,190 b@490,190 b@590,190 b@690,190 b@790,190 "
         "c@40,390 c@140,390 c@240,390 c@340,390"},
        {"noWrapRunsOver", "aaaa bbbb cc", 0, 0, 0, 0, 0, 0, 800,
         "a@40,190 a@140,190 a@240,190 a@340,190 b@490,190 b@590,190 b@690,190 b@790,190 c@940,190 c@1040,190"},
        // A wrapped line spreads its 150 spare twips over its one space; the
        // paragraph's last line stays as it is.
        {"justify", "aaaa bbbb cc dd", kWordWrap, 3, 0, 0, 0, 0, 800,
         "a@40,190 a@140,190 a@240,190 a@340,190 b@640,190 b@740,190 b@840,190 b@940,190 "
         "c@40,390 c@140,390 d@290,390 d@390,390"},
        // A word wider than the line breaks between glyphs.
        {"longWord", "abcdefghijkl", kWordWrap, 0, 0, 0, 0, 0, 800,
         "a@40,190 b@140,190 c@240,190 d@340,190 e@440,190 f@540,190 g@640,190 h@740,190 i@840,190 j@940,190 "
         "k@40,390 l@140,390"},
        // Lines starting at or below the bottom are left out; one partly
        // inside stays (the drawer clips it).
        {"clippedBelow", "a\rb\rc", 0, 0, 0, 0, 0, 0, 300, "a@40,190 b@40,390"},
        {"autoSizeGrows", "a\rb\rc", kAutoSize, 0, 0, 0, 0, 0, 300, "a@40,190 b@40,390 c@40,590"},
        // Glyphs whose pen lies right of the bounds are left out.
        {"clippedRight", "abcdefghijklm", 0, 0, 0, 0, 0, 0, 800,
         "a@40,190 b@140,190 c@240,190 d@340,190 e@440,190 f@540,190 g@640,190 h@740,190 i@840,190 j@940,190 k@1040,190"},
    };
    for (const LayoutCase& c : cases) {
        EditField field;
        field.bounds = swftest::Box(0, 1080, 0, c.height);
        field.flags = static_cast<uint16_t>(kHasText | kHasFont | kHasLayout | kMultiline | c.flags);
        field.height = 200;
        field.align = c.align;
        field.leftMargin = c.leftMargin;
        field.rightMargin = c.rightMargin;
        field.indent = c.indent;
        field.leading = c.leading;
        field.text = c.text;
        auto tag = std::shared_ptr<const DEFINEEDITTEXT>(ParseField(field));
        ASSERT_NE(tag, nullptr) << c.name;
        FixedFont font;
        const EditTextLayout layout = xvg::player::LayOutEditText(xvg::player::MakeEditText(tag, 8), font);
        EXPECT_EQ(Describe(layout), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(layout.size, 200.0) << c.name;
        EXPECT_EQ(layout.clips, (c.flags & kAutoSize) == 0) << c.name;
        EXPECT_FALSE(layout.cut) << c.name;
    }
}

// A field of more glyphs than one field draws is cut at the limit and says
// so; one that names no font is 12 pixels high.
TEST(EditTextLayout, LongTextsAreCutAndUnnamedFontsAreTwelvePixels) {
    EditField field;
    field.flags = kHasText | kAutoSize;
    field.text = std::string(xvg::player::kMaxEditTextGlyphs + 500, 'x');
    auto tag = std::shared_ptr<const DEFINEEDITTEXT>(ParseField(field));
    ASSERT_NE(tag, nullptr);
    FixedFont font;
    const EditTextLayout layout = xvg::player::LayOutEditText(xvg::player::MakeEditText(tag, 8), font);
    EXPECT_EQ(layout.glyphs.size(), xvg::player::kMaxEditTextGlyphs);
    EXPECT_TRUE(layout.cut);
    EXPECT_DOUBLE_EQ(layout.size, 240.0);
}

std::shared_ptr<MovieDefinition> LoadedMovie(const Bytes& tags) {
    auto definition = std::make_shared<MovieDefinition>("fields.swf");
    definition->LoadBytes(swftest::MovieFile(tags, 1));
    return definition;
}

// The embedded font answers with its code table, advances, kerning, ascent
// and descent, in em units of 1024 (DefineFont2) or 20480 (DefineFont3).
TEST(EmbeddedEditTextFont, MeasuresWithTheFontsLayout) {
    for (uint16_t code : {uint16_t(48), uint16_t(75)}) {
        swftest::LaidOutFont laid;
        laid.code = code;
        laid.id = 4;
        laid.boxes = {{400, 700}, {300, 500}, {100, 100}};
        laid.codes = {'A', 'V', ' '};
        laid.advances = {512, 256, 128};
        laid.ascent = 768;
        laid.descent = 256;
        laid.kerning = {{'A', 'V', -128}};
        auto movie = LoadedMovie(Concat({swftest::DefineLaidOutFont(laid), swftest::ShowFrame()}));
        ASSERT_EQ(movie->GetFonts().count(4), 1u);
        xvg::player::EmbeddedEditTextFont font(*movie->GetFonts().at(4));
        EXPECT_DOUBLE_EQ(font.Ascent(), 0.75) << code;
        EXPECT_DOUBLE_EQ(font.Descent(), 0.25) << code;
        std::vector<xvg::player::EditTextGlyph> glyphs;
        font.Shape(U"AVA?V", glyphs);
        ASSERT_EQ(glyphs.size(), 5u) << code;
        const int32_t expectedGlyphs[5] = {0, 1, 0, -1, 1};
        // A's advance loses the kerning pair's eighth of an em before V.
        const double expectedAdvances[5] = {0.375, 0.25, 0.5, 0.0, 0.25};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(glyphs[i].glyph, expectedGlyphs[i]) << code << " " << i;
            EXPECT_EQ(glyphs[i].cluster, static_cast<int32_t>(i)) << code << " " << i;
            EXPECT_DOUBLE_EQ(glyphs[i].advance, expectedAdvances[i]) << code << " " << i;
        }
    }
}

// Which fields draw with the embedded font: those asking for outlines of a
// font the file defines with glyphs and codes; every other one falls back to
// the drawer's face.
TEST(EmbeddedEditTextFont, ChosenOnlyForOutlinesOfADefinedFont) {
    swftest::LaidOutFont laid;
    laid.id = 4;
    laid.boxes = {{400, 700}};
    laid.codes = {'A'};
    laid.advances = {512};
    swftest::LaidOutFont empty = laid;
    empty.id = 5;
    empty.boxes.clear();
    empty.codes.clear();
    empty.advances.clear();
    struct Case {
        const char* name;
        uint16_t flags;
        uint16_t fontId;
        bool embedded;
    };
    const Case cases[] = {
        {"outlines", kHasFont | kUseOutlines, 4, true},
        {"deviceFont", kHasFont, 4, false},
        {"undefinedFont", kHasFont | kUseOutlines, 6, false},
        {"fontWithoutGlyphs", kHasFont | kUseOutlines, 5, false},
        {"noFont", kUseOutlines, 4, false},
    };
    for (const Case& c : cases) {
        EditField field;
        field.id = 10;
        field.flags = static_cast<uint16_t>(kHasText | c.flags);
        field.fontId = c.fontId;
        field.text = "A";
        auto movie = LoadedMovie(Concat({swftest::DefineLaidOutFont(laid), swftest::DefineLaidOutFont(empty),
                                         swftest::EditText(field), swftest::ShowFrame()}));
        const Character* character = movie->FindCharacter(10);
        ASSERT_NE(character, nullptr) << c.name;
        ASSERT_EQ(character->kind, Character::EditText) << c.name;
        ASSERT_NE(character->editText, nullptr) << c.name;
        const bool embedded = xvg::player::EditTextEmbeddedFont(*character->editText->tag, *movie) != nullptr;
        EXPECT_EQ(embedded, c.embedded) << c.name;
    }
}

}  // namespace edit_text_test
