// Fonts and static texts: DefineFont 1 to 3 with narrow and wide offsets
// and codes, layouts and kerning, glyph outlines, fonts cut short; DefineText
// 1 and 2 with their records and packed glyph entries.
#include "SwfFixture.h"

#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"

#include <gtest/gtest.h>

namespace font_text_test {

using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using namespace xvg::swf;

// A glyph outline: a move, then `edges` horizontal edges of `step` twips.
Bytes Glyph(int edges, int step) {
    BitWriter w;
    // The two nibbles set the index widths: one bit for a fill style and none for a line style,
    // which is why the fill index in the move below takes a single bit.
    w.UB(1, 4).UB(0, 4);
    // Flags 0x03 announce a move and a fill style 0, so exactly these follow: the move's bit width
    // 5, its deltas 3 and -4, then fill index 1.
    w.UB(0, 1).UB(0x03, 5).UB(5, 5).SB(3, 5).SB(-4, 5).UB(1, 1);
    // The width field holds the bit count less two, so 8 stands for 10-bit deltas and step * edges
    // must not exceed 511. Deltas grow with the index, so edges read in the wrong order or dropped
    // show up. One edge makes 54 bits (7 bytes), two make 72 (9 bytes).
    for (int i = 0; i < edges; ++i) w.UB(1, 1).UB(1, 1).UB(8, 4).UB(0, 1).UB(0, 1).SB(step * (i + 1), 10);
    w.UB(0, 6);
    return w.Take();
}

// T has to match the tag code: DEFINEFONT for 10, 48 and 75, DEFINETEXT for 11 and 33.
template <typename T>
std::unique_ptr<T> Parse(uint16_t code, const Bytes& body, bool longForm = false) {
    return swftest::ParseTagAs<T>(swftest::Tag(code, body, longForm));
}

// DefineFont with an offset table of the given entries, then the glyph bytes.
Bytes Font1(std::initializer_list<uint16_t> offsets, const Bytes& glyphBytes) {
    BitWriter w;
    w.U16(3);
    // Offsets count from the start of this table, just after the font id, and are written
    // unchecked so that a case can pass bad ones.
    for (uint16_t o : offsets) w.U16(o);
    w.Raw(glyphBytes);
    return w.Take();
}

TEST(DefineFont, Version1GlyphCountsAndSizes) {
    const Bytes a = Glyph(1, 10), b = Glyph(2, 20), c = Glyph(3, 30);
    struct Case {
        const char* name;
        Bytes body;
        std::vector<Bytes> glyphs;
        int result;
    };
    // Three 16-bit entries take 6 bytes, so the first glyph starts at 6, and halving that first
    // offset also gives the glyph count. With a and b of 7 and 9 bytes the offsets are 6, 13 and
    // 22. A first offset of 3 still means one glyph, and 0 or 1 none.
    const uint16_t table = 6;
    const Case cases[] = {
        // The third glyph runs from its offset to the tag's end.
        {"threeGlyphs", Font1({table, static_cast<uint16_t>(table + a.size()), static_cast<uint16_t>(table + a.size() + b.size())},
                              Concat({a, b, c})),
         {a, b, c}, 0},
        {"firstOffset2", Font1({2}, a), {a}, 0},
        // Glyphs are read one after another from the end of the offsets; the
        // odd offset only shortens the glyph by the byte it skips.
        {"firstOffset3", Font1({3}, Concat({{0}, a})), {Concat({{0}, Bytes(a.begin(), a.end() - 1)})}, 0},
        {"firstOffset0", Font1({0}, a), {}, 0},
        {"firstOffset1", Font1({1}, a), {}, 0},
        {"equalOffsets", Font1({table, table, static_cast<uint16_t>(table + a.size())}, Concat({a, b})), {{}, a, b}, 0},
        // Offsets that decrease give a size past the tag's end.
        {"decreasing", Font1({table, static_cast<uint16_t>(table + a.size()), 2}, Concat({a, b})), {a, {}, {}}, 1},
        // A table longer than the tag names glyphs that are not there.
        {"tablePastTag", Font1({400}, {}), {}, 1},
    };
    for (const Case& c : cases) {
        auto font = Parse<DEFINEFONT>(10, c.body);
        // The damaged tables must still yield a tag object, which keeps the glyphs read before the
        // damage.
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->version, 1);
        EXPECT_EQ(font->fontId, 3);
        EXPECT_EQ(font->glyphs, c.glyphs) << c.name;
        EXPECT_TRUE(font->codeTable.empty()) << c.name;
    }
}

// A DefineFont2/3 body with two glyphs.
Bytes Font2(uint8_t flags, const std::string& storedName, uint8_t nameLength, const std::vector<Bytes>& glyphs,
            bool layout) {
    const bool wideOffsets = flags & DEFINEFONT::WideOffsets, wideCodes = flags & DEFINEFONT::WideCodes;
    BitWriter w;
    // The name length is written as given, so it can count a terminating zero: "Arial" with its
    // zero is stored as 6.
    w.U16(77).U8(flags).U8(2).U8(nameLength);
    w.Raw(Bytes(storedName.begin(), storedName.end()));
    w.U16(static_cast<uint32_t>(glyphs.size()));
    swftest::WriteGlyphTable(w, glyphs, wideOffsets);
    // One code per glyph, so at most three glyphs can be passed. With narrow codes just the low
    // byte is stored: 0x4E2D becomes 0x2D.
    const uint16_t codes[] = {'A', 0x4E2D, 'z'};
    for (size_t i = 0; i < glyphs.size(); ++i) {
        if (wideCodes)
            w.U16(codes[i]);
        else
            w.U8(codes[i] & 0xFF);
    }
    if (layout) {
        // Ascent, descent and leading. The descent is signed, so -250 goes out as its two's
        // complement 0xFF06 and must come back negative.
        w.U16(1000).U16(static_cast<uint32_t>(static_cast<uint16_t>(-250))).U16(40);
        for (size_t i = 0; i < glyphs.size(); ++i) w.U16(static_cast<uint32_t>(512 + i));
        for (size_t i = 0; i < glyphs.size(); ++i)
            swftest::WriteRect(w, {0, static_cast<int32_t>(100 * (i + 1)), -50, 7, std::nullopt});
        w.U16(2);
        // Kerning codes have the same width as the code table. The narrow first code 0xE2 lies
        // above 127, so reading it as a signed byte would not give the expected 226.
        for (int k = 0; k < 2; ++k) {
            if (wideCodes)
                w.U16(0x4E2D).U16('A' + k);
            else
                w.U8(0xE2).U8('A' + k);
            w.U16(static_cast<uint32_t>(static_cast<uint16_t>(-20 * (k + 1))));
        }
    }
    return w.Take();
}

TEST(DefineFont, Versions2And3OffsetsCodesLayoutAndKerning) {
    const Bytes a = Glyph(1, 10), b = Glyph(4, 20);
    for (uint16_t code : {48, 75}) {
        // 0x08 widens the offsets and 0x04 the codes, so the four values cover each combination
        // for both font versions.
        for (uint8_t width : {0x00, 0x08, 0x04, 0x0C}) {
            SCOPED_TRACE(testing::Message() << "code " << code << " flags " << int(width));
            const uint8_t flags = static_cast<uint8_t>(DEFINEFONT::HasLayout | DEFINEFONT::Bold | width);
            auto font = Parse<DEFINEFONT>(code, Font2(flags, "Sans", 4, {a, b}, true));
            ASSERT_NE(font, nullptr);
            const bool wideCodes = width & DEFINEFONT::WideCodes;
            EXPECT_EQ(font->version, code == 48 ? 2 : 3);
            EXPECT_EQ(font->fontId, 77);
            EXPECT_EQ(font->flags, flags);
            EXPECT_EQ(font->languageCode, 2);
            EXPECT_EQ(font->name, "Sans");
            EXPECT_EQ(font->glyphs, (std::vector<Bytes>{a, b}));
            EXPECT_EQ(font->codeTable, (std::vector<uint16_t>{'A', static_cast<uint16_t>(wideCodes ? 0x4E2D : 0x2D)}));
            EXPECT_EQ(font->ascent, 1000);
            EXPECT_EQ(font->descent, -250);
            EXPECT_EQ(font->leading, 40);
            EXPECT_EQ(font->advances, (std::vector<int16_t>{512, 513}));
            ASSERT_EQ(font->glyphBounds.size(), 2u);
            EXPECT_EQ(font->glyphBounds[1], (RECT{0, 200, -50, 7}));
            ASSERT_EQ(font->kerning.size(), 2u);
            EXPECT_EQ(font->kerning[1].code1, wideCodes ? 0x4E2D : 0xE2);
            EXPECT_EQ(font->kerning[1].code2, 'B');
            EXPECT_EQ(font->kerning[1].adjustment, -40);
        }
    }
}

TEST(DefineFont, NamesEmptyFontsAndFontsCutShort) {
    const Bytes a = Glyph(1, 10), b = Glyph(2, 20);
    // The name's terminating zero ends it, and the glyph count follows it.
    auto named = Parse<DEFINEFONT>(75, Font2(0x84, std::string("Arial\0", 6), 6, {a}, false));
    // Flags 0x84 announce a layout, yet the body ends after the codes; the name and glyph must
    // survive that.
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name, "Arial");
    EXPECT_EQ(named->glyphs, std::vector<Bytes>{a});

    // No glyphs: nothing after the count, not even with the layout flag.
    BitWriter empty;
    empty.U16(5).U8(0x80).U8(1).U8(2).Raw({'X', 'Y'}).U16(0).U16(900).U16(100);
    auto none = Parse<DEFINEFONT>(48, empty.Take());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->flags, 0x80);
    EXPECT_EQ(none->name, "XY");
    EXPECT_TRUE(none->glyphs.empty());
    // The 900 behind the count is where an ascent would stand; zero shows that it was not read.
    EXPECT_EQ(none->ascent, 0);

    // The second glyph runs past the tag: the first stays, nothing after.
    Bytes cut = Font2(0x80, "Sans", 4, {a, b}, true);
    // The sum covers the second glyph and what follows it with narrow codes: 2 codes, 3 metrics, 2
    // advances, the bounds, the kerning count and 2 kerning entries of 4 bytes. Adding 1 puts the
    // cut just inside the second glyph, leaving the first whole.
    const size_t cutAt = cut.size() - (b.size() + 2 + 3 * 2 + 2 * 2 + 10 + 2 + 2 * 4) + 1;
    cut.resize(cutAt);
    const Bytes tag = swftest::Tag(48, cut);
    xvg::StreamReader source(tag.data(), tag.size());
    xvg::Stream stream(&source);
    xvg::swf::TagAndBody read = ReadTag(&stream);
    // The tag belongs to read, so this pointer is valid only while read lives.
    auto* again = dynamic_cast<DEFINEFONT*>(read.tag.get());
    ASSERT_NE(again, nullptr);
    // The tag reader hands back the damaged tag without its result code, so the same body is
    // parsed once more directly. No header is read on this path, hence the code and length set by
    // hand.
    DEFINEFONT reparsed;
    reparsed.code = 48;
    reparsed.length = static_cast<uint32_t>(cut.size());
    xvg::StreamReader bodySource(cut.data(), cut.size());
    xvg::Stream body(&bodySource, cut.size());
    EXPECT_EQ(reparsed.Parse(&body), 1);
    // Both slots exist although one glyph was lost, so glyph indexes keep their meaning.
    ASSERT_EQ(again->glyphs.size(), 2u);
    EXPECT_EQ(again->glyphs[0], a);
    EXPECT_TRUE(again->glyphs[1].empty());
    EXPECT_TRUE(again->codeTable.empty());
    EXPECT_TRUE(again->advances.empty());
}

TEST(DefineFont, GlyphOutlinesReadAsShapes) {
    auto font = Parse<DEFINEFONT>(75, Font2(0x0C, "G", 1, {Glyph(3, 7), {}}, false));
    ASSERT_NE(font, nullptr);
    const auto records = ReadGlyphShapeRecords(*font, 0);
    // One move, three edges and the end record.
    ASSERT_EQ(records.size(), 5u);
    auto* move = dynamic_cast<SHAPE::STYLE_RECORD*>(records[0].get());
    ASSERT_NE(move, nullptr);
    EXPECT_TRUE(move->stateMoveTo);
    EXPECT_EQ(move->moveDeltaX, 3);
    EXPECT_EQ(move->moveDeltaY, -4);
    EXPECT_EQ(move->fillStyle0, 1u);
    for (int i = 0; i < 3; ++i) {
        auto* edge = dynamic_cast<SHAPE::STRAIGHT_EDGE_RECORD*>(records[static_cast<size_t>(1 + i)].get());
        ASSERT_NE(edge, nullptr);
        EXPECT_EQ(edge->deltaX, 7 * (i + 1));
        EXPECT_EQ(edge->deltaY, 0);
    }
    EXPECT_EQ(records[4]->kind, SHAPE::END_RECORD::kKind);
    EXPECT_TRUE(ReadGlyphShapeRecords(*font, 1).empty());
    // The font has glyphs 0 and 1; an index past them gives an empty list, as the empty glyph
    // does.
    EXPECT_TRUE(ReadGlyphShapeRecords(*font, 2).empty());
}

// Text header: id, bounds, an identity matrix, the two bit widths.
BitWriter TextHeader(int glyphBits, int advanceBits) {
    BitWriter w;
    w.U16(12);
    swftest::WriteRect(w, {-10, 1000, -300, 60, std::nullopt});
    swftest::Matrix m;
    m.translateX = 40;
    swftest::WriteMatrix(w, m);
    // These widths hold for the glyph entries of every record in the tag, not just the first.
    w.U8(static_cast<uint32_t>(glyphBits)).U8(static_cast<uint32_t>(advanceBits));
    return w;
}

TEST(DefineText, RecordsColoursAndPackedEntries) {
    for (uint16_t code : {11, 33}) {
        SCOPED_TRACE(code);
        BitWriter w = TextHeader(8, 10);
        // 0x8D: font, colour and x offset; no y offset.
        w.U8(0x8D).U16(48).U8(10).U8(20).U8(30);
        // DefineText2 colours carry an alpha byte; for DefineText the reader has to fill in 255.
        if (code == 33) w.U8(99);
        // The height belongs to the font flag but is stored after the offsets: x offset -15,
        // height 360, then the count of 2 glyphs.
        w.U16(static_cast<uint32_t>(static_cast<uint16_t>(-15))).U16(360).U8(2);
        // An index of 200 needs all 8 bits unsigned, while 511 is the largest advance that 10
        // signed bits hold.
        w.UB(200, 8).SB(-300, 10).UB(7, 8).SB(511, 10);  // 36 bits
        // 0x82 has a y offset but no font, so neither a font id nor a height is written before the
        // glyph count.
        w.Align().U8(0x82).U16(77).U8(1).UB(3, 8).SB(5, 10);
        w.Align().U8(0);
        auto text = Parse<DEFINETEXT>(code, w.Take());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->version, code == 11 ? 1 : 2);
        EXPECT_EQ(text->characterId, 12);
        EXPECT_EQ(text->bounds, (RECT{-10, 1000, -300, 60}));
        EXPECT_FLOAT_EQ(text->matrix.translateX, 40.0f);
        ASSERT_EQ(text->records.size(), 2u);
        const TEXTRECORD& first = text->records[0];
        EXPECT_EQ(first.flags, 0x8D);
        EXPECT_EQ(first.fontId, 48);
        EXPECT_EQ(first.color, (RGBA{10, 20, 30, static_cast<uint8_t>(code == 11 ? 255 : 99)}));
        EXPECT_EQ(first.xOffset, -15);
        EXPECT_EQ(first.yOffset, 0);
        EXPECT_EQ(first.textHeight, 360);
        ASSERT_EQ(first.glyphs.size(), 2u);
        EXPECT_EQ(first.glyphs[0].glyphIndex, 200u);
        EXPECT_EQ(first.glyphs[0].advance, -300);
        EXPECT_EQ(first.glyphs[1].glyphIndex, 7u);
        EXPECT_EQ(first.glyphs[1].advance, 511);
        // The next record starts at the byte after the 36 bits.
        const TEXTRECORD& second = text->records[1];
        EXPECT_EQ(second.flags, 0x82);
        EXPECT_EQ(second.yOffset, 77);
        // A record without a font reports id 0; the 48 of the record before is not carried over.
        EXPECT_EQ(second.fontId, 0);
        ASSERT_EQ(second.glyphs.size(), 1u);
        EXPECT_EQ(second.glyphs[0].glyphIndex, 3u);
        EXPECT_EQ(second.glyphs[0].advance, 5);
    }
}

TEST(DefineText, EndsAtTheBodyOrAZeroRecord) {
    struct Case {
        const char* name;
        Bytes body;
        size_t records;
    };
    BitWriter noRecords = TextHeader(4, 4);
    BitWriter withoutEnd = TextHeader(4, 4);
    // One entry of 4 + 4 bits fills a single byte, and the body stops there without the zero flags
    // byte.
    withoutEnd.U8(0x80).U8(1).UB(1, 4).SB(2, 4);
    BitWriter cutEntries = TextHeader(4, 4);
    // The count promises 200 entries where one byte remains, so reading has to stop at the body's
    // end.
    cutEntries.U8(0x80).U8(200).UB(1, 4).SB(2, 4);
    const Case cases[] = {
        {"endsAfterBitWidths", noRecords.Take(), 0},
        {"noEndRecord", withoutEnd.Take(), 1},
        {"entriesPastTheEnd", cutEntries.Take(), 1},
    };
    for (const Case& c : cases) {
        auto text = Parse<DEFINETEXT>(11, c.body);
        ASSERT_NE(text, nullptr) << c.name;
        // Only the number of records is compared; how many glyphs the cut record keeps is left
        // open.
        EXPECT_EQ(text->records.size(), c.records) << c.name;
    }
}

}  // namespace font_text_test
