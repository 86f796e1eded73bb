// Display-list tags: placements of the three versions, colour transforms,
// removals and the background colour.
#include "SwfFixture.h"

#include "swf/reader/PLACEOBJECT.h"
#include "swf/reader/REMOVEOBJECT.h"
#include "swf/reader/SETBACKGROUNDCOLOR.h"

#include <gtest/gtest.h>

namespace display_list_test {

using swftest::BitWriter;
using swftest::Bytes;
using xvg::swf::PLACEOBJECT;

// Scales that a binary fraction holds exactly, one of them negative, and translations of both
// signs, so a lost sign or a swapped axis shows in CheckSomeMatrix.
swftest::Matrix SomeMatrix() {
    swftest::Matrix m;
    m.scale = {{1.5, -2.0}};
    m.translateX = 2000;
    m.translateY = -40;
    return m;
}

void CheckSomeMatrix(const xvg::swf::MATRIX& m) {
    EXPECT_FLOAT_EQ(m.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(m.scaleY, -2.0f);
    EXPECT_FLOAT_EQ(m.rotateSkew0, 0.0f);
    // Translations come back in the units of the file: 2000 stays 2000, with no scaling on
    // reading.
    EXPECT_FLOAT_EQ(m.translateX, 2000.0f);
    EXPECT_FLOAT_EQ(m.translateY, -40.0f);
}

// The number of terms comes from the vectors, not from a flag, so the caller must pass three for a
// record without alpha and four for one with it. A mismatch would shift whatever follows.
void WriteCxform(BitWriter& w, bool add, bool mult, int bits, std::vector<int32_t> multTerms,
                 std::vector<int32_t> addTerms) {
    // The record starts on a byte boundary. Its term size has four bits, so bits can be at most
    // 15.
    w.Align().UB(add, 1).UB(mult, 1).UB(static_cast<uint32_t>(bits), 4);
    // Multiply terms are written first, although the add flag comes before the multiply flag.
    if (mult)
        for (int32_t t : multTerms) w.SB(t, bits);
    if (add)
        for (int32_t t : addTerms) w.SB(t, bits);
}

// The code selects the layout of the body: 4, 26 and 70 are versions 1, 2 and 3.
std::unique_ptr<PLACEOBJECT> Place(uint16_t code, const Bytes& body) {
    return swftest::ParseTagAs<PLACEOBJECT>(swftest::Tag(code, body));
}

TEST(PlaceObject, Version1WithAndWithoutColourTransform) {
    BitWriter plain;
    plain.U16(3).U16(4);
    swftest::WriteMatrix(plain, SomeMatrix());
    auto a = Place(4, plain.Take());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->version, 1);
    // Version 1 has no flag bytes in the file, so the parser sets these bits itself: 0x40 for the
    // character and 0x20 for the matrix. The transform below adds 0x10.
    EXPECT_EQ(a->flags, 0x0060);
    EXPECT_EQ(a->characterId, 3);
    EXPECT_EQ(a->depth, 4);
    CheckSomeMatrix(a->matrix);
    // The body ends after the matrix, so the transform keeps its initial terms, 1 for multiply and
    // 0 for add.
    EXPECT_EQ(a->colorTransform.multTerms[0], 1);
    EXPECT_EQ(a->colorTransform.addTerms[0], 0);

    BitWriter tinted;
    tinted.U16(3).U16(4);
    swftest::WriteMatrix(tinted, SomeMatrix());
    // Ten signed bits hold -512 to 511, which covers these terms.
    WriteCxform(tinted, true, true, 10, {256, 128, -1}, {255, -255, 7});
    auto b = Place(4, tinted.Take());
    EXPECT_EQ(b->flags, 0x0070);
    const xvg::swf::CXFORM& c = b->colorTransform;
    EXPECT_FALSE(c.withAlpha);
    EXPECT_TRUE(c.hasMultTerms && c.hasAddTerms);
    EXPECT_EQ(c.multTerms[0], 256);
    EXPECT_EQ(c.multTerms[2], -1);
    EXPECT_EQ(c.multTerms[3], 1);  // no alpha term in this form
    EXPECT_EQ(c.addTerms[1], -255);
    EXPECT_EQ(c.addTerms[2], 7);
}

TEST(PlaceObject, FlagBytesSelectTheFieldsInFileOrder) {
    struct Case {
        const char* name;
        uint16_t code;
        uint8_t first, second;
        std::function<void(BitWriter&)> fields;  // after the depth
        // The first flag byte appears here with its bits mirrored, so 0x06 becomes 0x60 and 0x80
        // becomes 0x01. The second is mirrored and moved up seven bits, so 0x08 becomes 0x0800,
        // and its reserved top bit is dropped.
        uint16_t flags;
        std::function<void(const PLACEOBJECT&)> check;
    };
    const Case cases[] = {
        {"characterAndMatrix", 26, 0x06, 0,
         [](BitWriter& w) {
             w.U16(12);
             swftest::WriteMatrix(w, SomeMatrix());
         },
         0x0060,
         [](const PLACEOBJECT& p) {
             EXPECT_EQ(p.characterId, 12);
             CheckSomeMatrix(p.matrix);
         }},
        {"clipActionsOnly", 26, 0x80, 0, [](BitWriter& w) { w.Raw({0, 0, 0, 0, 0, 0}); }, 0x0001,
         [](const PLACEOBJECT& p) { EXPECT_EQ(p.characterId, 0); }},
        {"everythingOfVersion2", 26, 0x7F, 0,
         [](BitWriter& w) {
             // The order of these writes is the order in the file: character, matrix, transform,
             // ratio, name, clip depth. Values differ from field to field, so two read in the
             // wrong order cannot pass.
             w.U16(5);
             swftest::WriteMatrix(w, SomeMatrix());
             // Four terms on each side, since this version carries alpha in its transform.
             WriteCxform(w, true, true, 10, {256, 256, 256, -512}, {1, 2, 3, 4});
             w.U16(300).String("clip").U16(9);
         },
         0x00FE,
         [](const PLACEOBJECT& p) {
             EXPECT_EQ(p.characterId, 5);
             EXPECT_TRUE(p.colorTransform.withAlpha);
             EXPECT_EQ(p.colorTransform.multTerms[3], -512);
             EXPECT_EQ(p.colorTransform.addTerms[3], 4);
             EXPECT_EQ(p.ratio, 300);
             EXPECT_EQ(p.name, "clip");
             EXPECT_EQ(p.clipDepth, 9);
         }},
        {"classNameBeforeCharacter", 70, 0x02, 0x08, [](BitWriter& w) { w.String("my.Class").U16(44); }, 0x0840,
         [](const PLACEOBJECT& p) {
             EXPECT_EQ(p.className, "my.Class");
             EXPECT_EQ(p.characterId, 44);
         }},
        {"imageWithoutClassName", 70, 0x02, 0x10, [](BitWriter& w) { w.U16(45); }, 0x0440,
         [](const PLACEOBJECT& p) {
             // The image flag alone brings no class name into the body. A parser that expected one
             // would take the character id for text.
             EXPECT_EQ(p.className, "");
             EXPECT_EQ(p.characterId, 45);
         }},
        {"visibleAndBackground", 70, 0x00, 0x20, [](BitWriter& w) { w.U8(0).Raw({9, 8, 7, 6}); }, 0x0200,
         [](const PLACEOBJECT& p) {
             // Zero has to come from the file, because a placement without this field reports 1,
             // as opaqueBackgroundIsOnlyAFlag checks.
             EXPECT_EQ(p.visible, 0);
             EXPECT_EQ(p.backgroundColor, (xvg::swf::RGBA{9, 8, 7, 6}));
         }},
        {"filtersBlendModeCache", 70, 0x00, 0x07,
         [](BitWriter& w) { w.U8(1).U8(1).Fixed(2).Fixed(3).U8(0x08).U8(5).U8(1); }, 0x7000,
         [](const PLACEOBJECT& p) {
             ASSERT_EQ(p.filters.size(), 1u);
             EXPECT_EQ(p.filters[0]->kind, 1);
             // Right only if the filter before it was read to its exact length, as blend mode and
             // cache byte follow with no marker between.
             EXPECT_EQ(p.blendMode, 5);
             EXPECT_EQ(p.bitmapCache, 1);
         }},
        {"emptyFilterListThenBlendMode", 70, 0x00, 0x03, [](BitWriter& w) { w.U8(0).U8(12); }, 0x6000,
         [](const PLACEOBJECT& p) {
             // An empty list still takes its count byte; skipping that byte would make the blend
             // mode 0 instead of 12.
             EXPECT_TRUE(p.filters.empty());
             EXPECT_EQ(p.blendMode, 12);
         }},
        {"reservedBitIgnored", 70, 0x00, 0x80, [](BitWriter&) {}, 0x0000, [](const PLACEOBJECT&) {}},
        {"opaqueBackgroundIsOnlyAFlag", 70, 0x00, 0x40, [](BitWriter& w) { w.U8(99); }, 0x0100,
         [](const PLACEOBJECT& p) { EXPECT_EQ(p.visible, 1); }},
        {"flagsPromiseMoreThanTheBody", 70, 0x7F, 0x7F, [](BitWriter&) {}, 0x7FFE,
         [](const PLACEOBJECT& p) {
             EXPECT_EQ(p.characterId, 0);
             EXPECT_EQ(p.name, "");
             EXPECT_EQ(p.className, "");
             // The flag is set but the body has run out, so the read gives 0 and replaces the
             // initial 1.
             EXPECT_EQ(p.visible, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.U8(c.first);
        // Version 2 has a single flag byte. Writing the second there would push the depth along by
        // one byte.
        if (c.code == 70) w.U8(c.second);
        w.U16(77);
        c.fields(w);
        auto p = Place(c.code, w.Take());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->version, c.code == 26 ? 2 : 3);
        EXPECT_EQ(p->depth, 77);
        EXPECT_EQ(p->flags, c.flags);
        c.check(*p);
    }
}

TEST(ColourTransform, TermsAndFlags) {
    struct Case {
        const char* name;
        bool add, mult, alpha;
        int bits;
        std::vector<int32_t> multTerms, addTerms;
        int16_t expectedMult[4];
        int16_t expectedAdd[4];
    };
    // Terms sit at the limits of their sizes to test sign extension: -512 and 511 in 10 bits, -8
    // and 7 in 4, -16384 and 16383 in 15. With neither flag set, no term may be read although the
    // size says 15.
    const Case cases[] = {
        {"multOnlyWithAlpha", false, true, true, 10, {-512, 511, 0, 256}, {}, {-512, 511, 0, 256}, {0, 0, 0, 0}},
        {"neitherKeepsInitialTerms", false, false, true, 15, {}, {}, {1, 1, 1, 1}, {0, 0, 0, 0}},
        {"addOnlyWithoutAlpha", true, false, false, 4, {}, {-8, 7, 1}, {1, 1, 1, 1}, {-8, 7, 1, 0}},
        {"bothWithAlpha", true, true, true, 15, {-16384, 16383, 1, 2}, {3, 4, 5, -6}, {-16384, 16383, 1, 2},
         {3, 4, 5, -6}},
    };
    for (const Case& c : cases) {
        BitWriter w;
        WriteCxform(w, c.add, c.mult, c.bits, c.multTerms, c.addTerms);
        // A marker after the record shows where reading stopped. The first case takes 6 + 4 * 10 =
        // 46 bits, not a whole number of bytes, so the rest of its last byte must be skipped as
        // well.
        w.U8(0xAB);
        const Bytes bytes = w.Take();
        xvg::StreamReader reader(bytes.data(), bytes.size());
        xvg::Stream stream(&reader);
        const xvg::swf::CXFORM t = xvg::swf::ReadCXFORM(stream, c.alpha);
        EXPECT_EQ(t.hasAddTerms, c.add) << c.name;
        EXPECT_EQ(t.hasMultTerms, c.mult) << c.name;
        EXPECT_EQ(t.withAlpha, c.alpha) << c.name;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.multTerms[i], c.expectedMult[i]) << c.name << " " << i;
            EXPECT_EQ(t.addTerms[i], c.expectedAdd[i]) << c.name << " " << i;
        }
        EXPECT_EQ(stream.ReadUI8(), 0xAB) << c.name;  // consumed exactly the record
    }
}

TEST(PlaceObject, UnknownCodeReadsNothing) {
    PLACEOBJECT p;
    // A code that is none of 4, 26 and 70, set by hand so that Parse itself has to deal with it.
    p.code = 27;
    const Bytes bytes = {1, 2, 3};
    xvg::StreamReader reader(bytes.data(), bytes.size());
    xvg::Stream stream(&reader);
    // Parse still returns 1, and the position stays at 0.
    EXPECT_EQ(p.Parse(&stream), 1);
    EXPECT_EQ(stream.Tell(), 0);
}

TEST(RemoveObject, BothVersions) {
    auto first = swftest::ParseTagAs<xvg::swf::REMOVEOBJECT>(swftest::Tag(5, {7, 0, 9, 0}));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->characterId, 7);
    EXPECT_EQ(first->depth, 9);
    // Version 2 names the depth alone, so the character id keeps its 0. The bytes 9, 1 are
    // little-endian: 0x0109.
    auto second = swftest::ParseTagAs<xvg::swf::REMOVEOBJECT>(swftest::Tag(28, {9, 1}));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->characterId, 0);
    EXPECT_EQ(second->depth, 0x109);
}

TEST(SetBackgroundColor, ReadsRgb) {
    auto tag = swftest::ParseTagAs<xvg::swf::SETBACKGROUNDCOLOR>(swftest::Tag(9, {0x10, 0x20, 0x30}));
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->red, 0x10);
    EXPECT_EQ(tag->green, 0x20);
    EXPECT_EQ(tag->blue, 0x30);
    // The body stops after red, and a channel past the end reads as 0.
    auto cut = swftest::ParseTagAs<xvg::swf::SETBACKGROUNDCOLOR>(swftest::Tag(9, {0x10}));
    EXPECT_EQ(cut->green, 0);
}

}  // namespace display_list_test
