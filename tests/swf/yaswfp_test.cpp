// Outside check: the reader and an independent parser (Debian's yaswfp,
// run through /usr/bin/python3) must agree on the header, the tag list and
// the field values of fixtures that cover shapes of all four versions,
// gradients, new-style records, placements of all three versions, filters,
// removals, the background colour, sprites, fonts with their glyph outlines,
// static texts and JPEG tags, uncompressed and compressed; and on the files
// the tag copier makes of them.
#include "tests/TestPaths.h"
#include "JpegCodec.h"
#include "MemoryWriter.h"
#include "SwfFixture.h"

#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/copy/TagCopier.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/PLACEOBJECT.h"
#include "swf/reader/REMOVEOBJECT.h"
#include "swf/reader/SETBACKGROUNDCOLOR.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <array>
#include <map>
#include <sstream>

namespace yaswfp_test {

namespace fs = std::filesystem;
using swftest::BitWriter;
using swftest::Bytes;
using swftest::Color;
using swftest::Concat;
using swftest::Tag;
using namespace xvg::swf;

// ---- Fixtures -------------------------------------------------------------

void WriteColor(BitWriter& w, int version, const Color& c) {
    // Versions 1 and 2 store no alpha, so the alpha of c is dropped there: {1, 2, 3, 40} is
    // written as 1, 2, 3.
    if (version < 3) {
        swftest::WriteRGB(w, c);
    } else {
        swftest::WriteRGBA(w, c);
    }
}

// Each seed gives its own matrix, so a field read from the wrong place shows up. Odd seeds add the
// optional rotation. Seed 2 gives scale 2.5 and -1.25, no rotation, and a translation of 150, -14.
// Scales and rotations are multiples of 1/8, which 16.16 fixed point holds exactly.
swftest::Matrix GradientMatrix(int seed) {
    swftest::Matrix m;
    m.scale = {{0.5 + seed, -1.25}};
    if (seed % 2) m.rotate = {{0.125, -0.375}};
    m.translateX = 100 * seed - 50;
    m.translateY = -7 * seed;
    return m;
}

void WriteGradientFill(BitWriter& w, int version, uint8_t type, int records, int seed) {
    w.U8(type);
    swftest::WriteMatrix(w, GradientMatrix(seed));
    // The matrix may end inside a byte, but the gradient starts on a new one. Spread mode,
    // interpolation mode and record count share that byte, and the count's 4 bits limit records to
    // 15.
    w.Align().UB(static_cast<uint32_t>(seed % 3), 2).UB(static_cast<uint32_t>(seed % 2), 2).UB(static_cast<uint32_t>(records), 4);
    for (int i = 0; i < records; ++i) {
        // Ratios are spread over 0 to 255: three records get 0, 127 and 255. The max avoids a
        // division by zero when there is a single record.
        w.U8(static_cast<uint32_t>(i * 255 / std::max(records - 1, 1)));
        WriteColor(w, version, {static_cast<uint8_t>(i * 10), static_cast<uint8_t>(seed), 200, static_cast<uint8_t>(100 + i)});
    }
    // Only the focal type carries a focal point after its records; 0.75 is exact in 8.8 fixed
    // point.
    if (type == 0x13) w.Fixed8(0.75);
}

// The bitmap id also picks the matrix, so ids 101 to 104 get seeds 1 to 4.
void WriteBitmapFill(BitWriter& w, uint8_t type, uint16_t id) {
    w.U8(type).U16(id);
    swftest::WriteMatrix(w, GradientMatrix(id % 5));
}

void WriteSolid(BitWriter& w, int version, const Color& c) {
    w.U8(0);
    WriteColor(w, version, c);
}

// Straight (general, vertical, horizontal) and curved edges.
void WriteEdges(BitWriter& w, int scale) {
    // An edge stores its bit count less two, so 12 announces 14-bit deltas. The flag after the
    // count marks a general line, which has both deltas.
    w.UB(1, 1).UB(1, 1).UB(12, 4).UB(1, 1).SB(-4000 * scale, 14).SB(3000, 14);
    // With the general flag clear, one more bit tells vertical (1) from horizontal (0), and a
    // single delta follows. The -60 here and the 63 of the next line are near and at the limits of
    // 7 signed bits.
    w.UB(1, 1).UB(1, 1).UB(5, 4).UB(0, 1).UB(1, 1).SB(-60, 7);
    w.UB(1, 1).UB(1, 1).UB(5, 4).UB(0, 1).UB(0, 1).SB(63, 7);
    // A clear second bit makes this a curve: control delta, then anchor delta, in 8 + 2 = 10 bits
    // each. 511 is the largest value they hold.
    w.UB(1, 1).UB(0, 1).UB(8, 4).SB(-500, 10).SB(511, 10).SB(7 * scale, 10).SB(-9, 10);
}

// Builds one shape tag in the order the format fixes: id, bounds, the extra bounds and flags of
// version 4, fill styles, line styles, index widths, records. The version picks the tag code from
// kCodes, whose entry 0 is only a filler, so version has to be 1 to 4.
Bytes ShapeTag(int version, uint16_t id) {
    static constexpr uint16_t kCodes[] = {0, 2, 22, 32, 83};
    BitWriter w;
    w.U16(id);
    swftest::WriteRect(w, {-100 * version, 2000, -5, 4000 + version, std::nullopt});
    if (version == 4) {
        swftest::WriteRect(w, {-90, 1990, 0, 3990, std::nullopt});
        // After five reserved bits come the fill winding, non-scaling and scaling stroke flags,
        // here 1, 1 and 0. Their different values would expose a wrong order.
        w.Align().UB(0, 5).UB(1, 1).UB(1, 1).UB(0, 1);
    }
    // Initial fill styles.
    if (version == 2) {
        // A count byte of 0xFF says that a 16-bit count follows. Three styles would fit the plain
        // byte; the long form is used so that both parsers have to read it.
        w.U8(0xFF).U16(3);
    } else {
        w.U8(3);
    }
    WriteSolid(w, version, {1, 2, 3, 40});
    // Version 1 gets a linear gradient, version 2 a radial one and versions 3 and 4 a focal one.
    // Version 2 also has 15 records, the most its 4-bit count can express.
    WriteGradientFill(w, version, version == 1 ? 0x10 : version == 2 ? 0x12 : 0x13, version == 2 ? 15 : 3, version);
    // The type runs from 0x40 for version 1 to 0x43 for version 4, so the four shapes together
    // cover the four bitmap fill types.
    WriteBitmapFill(w, static_cast<uint8_t>(0x40 + version - 1), static_cast<uint16_t>(100 + version));
    // Initial line styles.
    if (version < 4) {
        w.U8(2);
        w.U16(20);
        WriteColor(w, version, {9, 8, 7, 6});
        w.U16(1);
        WriteColor(w, version, {0, 0, 0, 255});
    } else {
        w.U8(3);
        // The 16 flag bits are start cap 1, join 2, no fill, no horizontal scaling, pixel hinting,
        // five reserved bits, no close and end cap 2. Join 2 is the miter join and brings a limit,
        // 0x0300 or 3.0 in 8.8 fixed point, before the colour.
        w.U16(40).UB(1, 2).UB(2, 2).UB(0, 1).UB(1, 1).UB(0, 1).UB(1, 1).UB(0, 5).UB(1, 1).UB(2, 2).U16(0x0300);
        swftest::WriteRGBA(w, {11, 12, 13, 14});
        // This style has the fill flag set, so a complete fill style stands where the colour would
        // be. Its join is not a miter, so no limit comes between them.
        w.U16(60).UB(0, 2).UB(0, 2).UB(1, 1).UB(0, 1).UB(1, 1).UB(0, 1).UB(0, 5).UB(0, 1).UB(1, 2);
        WriteGradientFill(w, 4, 0x10, 2, 5);
        w.U16(80).UB(2, 2).UB(1, 2).UB(0, 1).UB(0, 1).UB(0, 1).UB(0, 1).UB(0, 5).UB(0, 1).UB(0, 2);
        swftest::WriteRGBA(w, {1, 1, 1, 1});
    }
    // Fill and line indexes take two bits each, enough for index 3, the highest that the first
    // style record uses.
    w.UB(2, 4).UB(2, 4);
    // Records: a move with fill and line indexes, edges, another style change.
    w.UB(0, 1).UB(0x0F, 5).UB(13, 5).SB(-4000, 13).SB(4095, 13).UB(1, 2).UB(3, 2).UB(2, 2);
    WriteEdges(w, version);
    // Flags 0x03 mean a move and a new fill 0. The move takes 4 bits for each of 5 and -6, and
    // index 0 switches that fill off.
    w.UB(0, 1).UB(0x03, 5).UB(4, 5).SB(5, 4).SB(-6, 4).UB(0, 2);
    if (version >= 3) {
        // New styles, then records that use the new index widths. yaswfp
        // reads the new bit widths correctly only when the style record
        // ends on a byte boundary, so the fixture arranges that.
        if ((w.PendingBits() + 11) % 2 != 0) w.UB(1, 1).UB(1, 1).UB(1, 4).UB(0, 1).UB(0, 1).SB(-3, 3);
        // The record takes 1 + 5 + 5 = 11 bits and two coordinates of moveBits each. One more move
        // bit adds two bits to it, so a byte boundary can be reached only from an even total,
        // which the 11-bit edge above provides when needed. With 3 bits pending, the sums 26, 28
        // and 30 fail and 32 fits, so moveBits becomes 9. The start value 6 is enough for 20 and
        // -20.
        int moveBits = 6;
        while ((w.PendingBits() + 11 + 2 * moveBits) % 8 != 0) ++moveBits;
        // Flags 0x11 are a move and new styles. The style arrays follow the move directly, so
        // nothing may be written between this line and the fill count.
        w.UB(0, 1).UB(0x11, 5).UB(static_cast<uint32_t>(moveBits), 5).SB(20, moveBits).SB(-20, moveBits);
        w.U8(2);
        WriteSolid(w, version, {50, 60, 70, 80});
        WriteGradientFill(w, version, 0x10, 4, 7);
        if (version < 4) {
            w.U8(1).U16(33);
            swftest::WriteRGBA(w, {4, 3, 2, 1});
        } else {
            // Of the flags only the fill flag is set, so the line style ends with a solid fill and
            // not with a plain colour.
            w.U8(1).U16(33).UB(0, 2).UB(0, 2).UB(1, 1).UB(0, 3).UB(0, 5).UB(0, 1).UB(0, 2);
            WriteSolid(w, 4, {7, 7, 7, 7});
        }
        // New styles bring new index widths, five bits for fills and three for lines, which hold
        // from the next record on.
        w.UB(5, 4).UB(3, 4);
        // Fill index 17 needs all five bits, so a reader that kept the old two-bit width would get
        // a wrong index and lose its place. Neither side looks the index up, so it need not name
        // an existing style.
        w.UB(0, 1).UB(0x0E, 5).UB(17, 5).UB(2, 5).UB(1, 3);
        WriteEdges(w, 1);
    }
    // A style record whose five flags are all zero ends the records.
    w.UB(0, 1).UB(0, 5);
    return Tag(kCodes[version], w.Take());
}

Bytes ShapesMovie() {
    return Concat({Tag(9, {10, 20, 30}), ShapeTag(1, 1), ShapeTag(2, 2), ShapeTag(3, 3), ShapeTag(4, 4), Tag(1, {}),
                   Tag(0, {})});
}

// The add flag comes before the mult flag, but the mult terms come before the add terms. The
// caller's lists decide how many terms there are: three for PlaceObject, which has no alpha, and
// four for the later versions. The terms must fit in `bits` signed bits; 9 bits hold -256 to 255.
void WriteCxform(BitWriter& w, bool add, bool mult, int bits, std::vector<int32_t> multTerms,
                 std::vector<int32_t> addTerms) {
    w.Align().UB(add, 1).UB(mult, 1).UB(static_cast<uint32_t>(bits), 4);
    if (mult)
        for (int32_t t : multTerms) w.SB(t, bits);
    if (add)
        for (int32_t t : addTerms) w.SB(t, bits);
}

// One filter of each id from 0 to 7, in order, after the count. The last byte of most of them
// packs flags above the number of passes: 0xA1 in the drop shadow is inner shadow, no knockout,
// composite source and 1 pass, and 0x5F in the bevel is knockout, on top and 15 passes.
Bytes AllFilters() {
    BitWriter w;
    w.U8(8);
    w.U8(0).Raw({1, 2, 3, 4}).Fixed(4).Fixed(5.5).Fixed(0.785).Fixed(6).Fixed8(1.5).U8(0xA1);
    w.U8(1).Fixed(2).Fixed(3.25).U8(0x18);
    w.U8(2).Raw({5, 6, 7, 8}).Fixed(1).Fixed(2).Fixed8(2).U8(0x41);
    w.U8(3).Raw({1, 1, 1, 1, 2, 2, 2, 2}).Fixed(1).Fixed(2).Fixed(3).Fixed(4).Fixed8(1).U8(0x5F);
    // The count 2 covers both lists: two colours of four bytes, then two ratios. Only after them
    // do blur, angle, distance and strength follow.
    w.U8(4).U8(2).Raw({1, 0, 0, 255, 0, 1, 0, 128}).Raw({0, 255}).Fixed(1).Fixed(1).Fixed(45).Fixed(2).Fixed8(1).U8(0x92);
    // The matrix is 3 by 2, so the loop below has to write exactly six values. The two floats here
    // are the divisor and the bias.
    w.U8(5).U8(3).U8(2).Float(9.0f).Float(0.25f);
    for (int i = 0; i < 6; ++i) w.Float(static_cast<float>(i) - 2.5f);
    w.Raw({1, 2, 3, 4}).U8(0x02);
    w.U8(6);
    for (int i = 0; i < 20; ++i) w.Float(static_cast<float>(i) * 0.5f - 3.0f);
    w.U8(7).U8(1).Raw({9, 9, 9, 9}).Raw({77}).Fixed(3).Fixed(4).Fixed(5).Fixed(6).Fixed8(0.5).U8(0x71);
    return w.Take();
}

// Nothing ties the flag byte to what the callback writes: the caller has to write the depth and
// then exactly the fields whose bits are set, in the format's order.
Bytes Place2(uint8_t flagByte, std::function<void(BitWriter&)> fields) {
    BitWriter w;
    w.U8(flagByte);
    fields(w);
    return Tag(26, w.Take());
}

// The first byte has the flags of PlaceObject2, the second those that version 3 added.
Bytes Place3(uint8_t first, uint8_t second, std::function<void(BitWriter&)> fields) {
    BitWriter w;
    w.U8(first).U8(second);
    fields(w);
    return Tag(70, w.Take());
}

Bytes DisplayMovie() {
    BitWriter v1;
    v1.U16(1).U16(1);
    swftest::WriteMatrix(v1, GradientMatrix(2));
    // Three terms a side, since this version has no alpha. 256 stands for a factor of 1.0.
    WriteCxform(v1, true, true, 10, {256, 128, -1}, {255, -255, 7});
    const Bytes placeV1 = Tag(4, v1.Take());

    const Bytes placeSimple = Place2(0x06, [](BitWriter& w) {
        w.U16(2).U16(1);
        swftest::WriteMatrix(w, GradientMatrix(1));
    });
    // 0x7F sets each flag except the one for clip actions, so after the depth come character,
    // matrix, colour transform, ratio, name and clip depth.
    const Bytes placeAll2 = Place2(0x7F, [](BitWriter& w) {
        w.U16(3).U16(5);
        swftest::WriteMatrix(w, GradientMatrix(3));
        WriteCxform(w, true, true, 12, {256, 256, 256, -512}, {1, 2, 3, -4});
        w.U16(300).String("clipper").U16(9);
    });
    // 0x26 announces character, matrix and name; 0x2F adds filters, blend mode, bitmap cache,
    // class name and visibility. The class name comes before the character id although its flag is
    // in the second byte, and the visible byte is followed by a background colour.
    const Bytes placeAll3 = Place3(0x26, 0x2F, [](BitWriter& w) {
        w.U16(4).String("my.Class").U16(6);
        swftest::WriteMatrix(w, GradientMatrix(4));
        w.String("named");
        w.Raw(AllFilters());
        w.U8(5).U8(1).U8(1).Raw({9, 8, 7, 6});
    });
    // 0x09 is a move with a colour transform, so there is no character id. The filter flag is set
    // with a count of zero, which has to be read as an empty list and not as a missing one.
    const Bytes placeBlend = Place3(0x09, 0x03, [](BitWriter& w) {
        w.U16(5);
        WriteCxform(w, false, true, 9, {255, 0, -256, 100}, {});
        w.U8(0).U8(12);
    });
    const Bytes sprite =
        Tag(39, Concat({Bytes{10, 0, 2, 0}, placeSimple, Tag(1, {}), Tag(28, {2, 0}),
                        Place3(0x02, 0x01, [](BitWriter& w) { w.U16(7).U16(1).U8(1).U8(1).Fixed(1).Fixed(2).U8(0x08); }),
                        Tag(1, {}), Tag(0, {})}));
    // A sprite inside a sprite: both parsers have to go down two levels and end each tag list at
    // its own END.
    const Bytes inner = Tag(39, Concat({Bytes{12, 0, 1, 0}, Place2(0x02, [](BitWriter& w) { w.U16(1).U16(10); }), Tag(1, {}), Tag(0, {})}));
    const Bytes outer = Tag(39, Concat({Bytes{11, 0, 1, 0}, inner, Tag(1, {}), Tag(0, {})}));
    return Concat({placeV1, placeSimple, placeAll2, placeAll3, placeBlend, Tag(5, {1, 0, 1, 0}), Tag(28, {3, 0}), sprite,
                   outer, Tag(1, {}), Tag(0, {})});
}

// A glyph outline: a move, two edges and a curve.
Bytes GlyphOutline(int size) {
    BitWriter w;
    // A glyph has no style arrays and starts with its index widths: one bit for fills and none for
    // lines.
    w.UB(1, 4).UB(0, 4);
    w.UB(0, 1).UB(0x03, 5).UB(8, 5).SB(size / 4, 8).SB(-size / 2, 8).UB(1, 1);
    w.UB(1, 1).UB(1, 1).UB(9, 4).UB(1, 1).SB(size, 11).SB(-size / 3, 11);
    w.UB(1, 1).UB(1, 1).UB(9, 4).UB(0, 1).UB(1, 1).SB(size, 11);
    w.UB(1, 1).UB(0, 1).UB(9, 4).SB(-size, 11).SB(7, 11).SB(-size / 2, 11).SB(-9, 11);
    w.UB(0, 6);
    return w.Take();
}

// DefineFont2 or 3 with wide codes (yaswfp reads codes as 16-bit only).
Bytes FontTag(uint16_t code, bool wideOffsets, bool layout) {
    const std::vector<Bytes> glyphs = {GlyphOutline(300), GlyphOutline(-500), GlyphOutline(900)};
    // The flags are layout (0x80), wide offsets (0x08), wide codes (0x04) and italic (0x02). The
    // wide code flag must stay set, because the codes and kerning pairs below are written as
    // 16-bit values.
    const uint8_t flags = static_cast<uint8_t>((layout ? 0x80 : 0) | (wideOffsets ? 0x08 : 0) | 0x04 | 0x02);
    BitWriter w;
    // The tag code serves as the font id too, which lets the text records name font 48. The name
    // length 6 includes the closing zero.
    w.U16(code).U8(flags).U8(1).U8(6).Raw({'S', 'e', 'r', 'i', 'f', 0}).U16(3);
    swftest::WriteGlyphTable(w, glyphs, wideOffsets);
    w.U16('a').U16(0x4E2D).U16(0xFF21);
    if (layout) {
        // The double cast keeps the 16-bit pattern of a negative number: -120 is written as 65416
        // and reads back as -120 when taken as signed.
        w.U16(880).U16(static_cast<uint32_t>(static_cast<uint16_t>(-120))).U16(30);
        // Advances, bounds and codes have no count of their own; each list needs one entry for
        // each of the three glyphs.
        for (int a : {500, -20, 1024}) w.U16(static_cast<uint32_t>(static_cast<uint16_t>(a)));
        for (int i = 0; i < 3; ++i) swftest::WriteRect(w, {-i, 300 * i, -700, 40 + i, std::nullopt});
        w.U16(2).U16('a').U16(0x4E2D).U16(static_cast<uint32_t>(static_cast<uint16_t>(-55)));
        w.U16(0xFF21).U16('a').U16(12);
    }
    return Tag(code, w.Take());
}

Bytes TextTag(uint16_t code) {
    BitWriter w;
    w.U16(code);
    swftest::WriteRect(w, {-20, 4000, -600, 200, std::nullopt});
    swftest::WriteMatrix(w, {{{1.5, 1.5}}, std::nullopt, 100, -40});
    // Glyph indexes take 3 bits and advances 11 in this text, so advances range from -1024 to
    // 1023.
    w.U8(3).U8(11);
    // 0x8F is the record bit with font, colour and both offsets. The fields follow as font id,
    // colour, x, y and height: the height belongs to the font but stands after the offsets.
    w.U8(0x8F).U16(48);
    if (code == 11)
        swftest::WriteRGB(w, {200, 10, 20, 255});
    else
        swftest::WriteRGBA(w, {200, 10, 20, 77});
    w.U16(static_cast<uint32_t>(static_cast<uint16_t>(-30))).U16(600).U16(480).U8(3);
    // Three entries of 14 bits make 42, so the next record has to be aligned to a byte first. That
    // record, 0x81, sets only an x offset and has neither font nor colour. A zero byte ends the
    // list.
    w.UB(0, 3).SB(400, 11).UB(2, 3).SB(-1000, 11).UB(1, 3).SB(1023, 11);
    w.Align().U8(0x81).U16(2000).U8(1).UB(2, 3).SB(-1, 11);
    w.Align().U8(0);
    return Tag(code, w.Take());
}

Bytes FontsAndTextsMovie() {
    // The 48 bytes are 4 by 4 pixels of three bytes. The same picture is stored in both ways:
    // split into shared tables (tag 8) and image data (tag 6), and whole (tag 21).
    const Bytes jpeg = swftest::EncodeJpeg({4, 4, Bytes(48, 128)}, 80);
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    return Concat({FontTag(48, false, true), FontTag(75, true, true), FontTag(75, false, false), TextTag(11),
                   TextTag(33), Tag(8, tables), Tag(6, Concat({{5, 0}, image})), Tag(21, Concat({{6, 0}, jpeg})),
                   Tag(1, {}), Tag(0, {})});
}

// The same movies with script tags mixed in, copied without them.
Bytes CopiedWithoutScripts(const swftest::Movie& movie) {
    // The scripts go in front, the second with the long header form, so each tag that is kept
    // moves in the copy. Exactly two must go, which leaves the tags of the movie passed in.
    swftest::Movie scripted = movie;
    scripted.tags = Concat({Tag(12, {1, 0}), Tag(82, Bytes(90, 4), true), movie.tags});
    const Bytes input = swftest::File(scripted);
    xvg::StreamReader source(input.data(), input.size());
    swftest::MemoryWriter output;
    const std::array<uint16_t, 4> scripts = {12, 59, 76, 82};
    EXPECT_EQ(xvg::swf::StripTags(&source, &output, scripts), 2);
    return output.bytes;
}

// ---- Our reader's view, in the same neutral form ---------------------------------------

Json::Value Ints(std::initializer_list<int64_t> values) {
    Json::Value out(Json::arrayValue);
    for (int64_t v : values) out.append(Json::Int64(v));
    return out;
}

// Compare matches arrays by position, so the order of the values here has to be the one the Python
// dump uses.
Json::Value ToJson(const RECT& r) { return Ints({r.xMin, r.xMax, r.yMin, r.yMax}); }
Json::Value ToJson(const RGBA& c) { return Ints({c.red, c.green, c.blue, c.alpha}); }
Json::Value ToJson(const MATRIX& m) {
    Json::Value out(Json::arrayValue);
    for (float v : {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY}) out.append(v);
    return out;
}

Json::Value ToJson(const FILLSTYLE& f) {
    Json::Value out;
    out["type"] = f.type;
    if (f.type == 0) out["color"] = ToJson(f.color);
    // The mask ignores the two lowest bits: 0x10, 0x12 and 0x13 count as gradients, and 0x40 to
    // 0x43 as bitmaps. Keys are written only for what the type stores, because Compare reports a
    // key that one side lacks.
    if ((f.type & 0xFC) == 0x10) {
        out["matrix"] = ToJson(f.matrix);
        Json::Value g;
        g["spread"] = f.gradient.spreadMode;
        g["interpolation"] = f.gradient.interpolationMode;
        g["ratios"] = Json::Value(Json::arrayValue);
        g["colors"] = Json::Value(Json::arrayValue);
        for (const GRADRECORD& record : f.gradient.records) {
            g["ratios"].append(record.ratio);
            g["colors"].append(ToJson(record.color));
        }
        if (f.gradient.focal) g["focal"] = f.gradient.focalPoint;
        out["gradient"] = g;
    }
    if ((f.type & 0xFC) == 0x40) {
        out["bitmapId"] = f.bitmapId;
        out["matrix"] = ToJson(f.matrix);
    }
    return out;
}

Json::Value ToJson(const LINESTYLE2& l, int version) {
    Json::Value out;
    out["width"] = l.width;
    // Before version 4 a line has just a width and a colour, so the other members are left out of
    // the result.
    if (version >= 4) {
        out["startCap"] = l.startCapStyle;
        out["join"] = l.joinStyle;
        out["hasFill"] = l.hasFill ? 1 : 0;
        out["noHScale"] = l.noHScale ? 1 : 0;
        out["noVScale"] = l.noVScale ? 1 : 0;
        out["pixelHinting"] = l.pixelHinting ? 1 : 0;
        out["noClose"] = l.noClose ? 1 : 0;
        out["endCap"] = l.endCapStyle;
        if (l.joinStyle == 2) out["miter"] = l.miterLimitFactor;
        // A fill replaces the colour in the file, so such a style returns without a color key.
        if (l.hasFill) {
            out["fill"] = ToJson(l.fillStyle);
            return out;
        }
    }
    out["color"] = ToJson(l.color);
    return out;
}

// The result starts as an array, so an empty list becomes [] and not null, which Compare would
// report as another type.
template <typename T, typename F>
Json::Value List(const std::vector<T>& items, F convert) {
    Json::Value out(Json::arrayValue);
    for (const T& item : items) out.append(convert(item));
    return out;
}

Json::Value ToJson(const SHAPE::RECORD& r, int version) {
    Json::Value out;
    if (auto* e = dynamic_cast<const SHAPE::STRAIGHT_EDGE_RECORD*>(&r)) {
        out["t"] = "line";
        out["dx"] = e->deltaX;
        out["dy"] = e->deltaY;
    } else if (auto* c = dynamic_cast<const SHAPE::CURVED_EDGE_RECORD*>(&r)) {
        out["t"] = "curve";
        out["cx"] = c->controlDeltaX;
        out["cy"] = c->controlDeltaY;
        out["ax"] = c->anchorDeltaX;
        out["ay"] = c->anchorDeltaY;
    } else if (auto* s = dynamic_cast<const SHAPE::STYLE_RECORD*>(&r)) {
        out["t"] = "style";
        // A missing key means that the record leaves that state as it was, which differs from an
        // index of 0, which clears it.
        if (s->stateMoveTo) out["move"] = Ints({s->moveDeltaX, s->moveDeltaY});
        if (s->stateFillStyle0) out["fill0"] = s->fillStyle0;
        if (s->stateFillStyle1) out["fill1"] = s->fillStyle1;
        if (s->stateLineStyle) out["line"] = s->lineStyle;
        if (s->stateNewStyles) {
            out["fills"] = List(s->fillStyles, [](const FILLSTYLE& f) { return ToJson(f); });
            out["lines"] = List(s->lineStyles, [&](const LINESTYLE2& l) { return ToJson(l, version); });
        }
    }
    return out;
}

Json::Value ToJson(const FILTER& f) {
    Json::Value out;
    out["id"] = f.kind;
    // Shared by the filters that have blur, strength and passes. The blur filter has no strength
    // and writes its own keys.
    auto common = [&](float blurX, float blurY, float strength, uint8_t passes) {
        out["blurX"] = blurX;
        out["blurY"] = blurY;
        out["strength"] = strength;
        out["passes"] = passes;
    };
    if (auto* d = dynamic_cast<const DROPSHADOWFILTER*>(&f)) {
        common(d->blurX, d->blurY, d->strength, d->passes);
        out["color"] = ToJson(d->color);
        out["angle"] = d->angle;
        out["distance"] = d->distance;
        out["innerShadow"] = d->innerShadow ? 1 : 0;
        out["knockout"] = d->knockout ? 1 : 0;
        out["compositeSource"] = d->compositeSource ? 1 : 0;
    } else if (auto* b = dynamic_cast<const BLURFILTER*>(&f)) {
        out["blurX"] = b->blurX;
        out["blurY"] = b->blurY;
        out["passes"] = b->passes;
    } else if (auto* g = dynamic_cast<const GLOWFILTER*>(&f)) {
        common(g->blurX, g->blurY, g->strength, g->passes);
        out["color"] = ToJson(g->color);
        out["innerGlow"] = g->innerGlow ? 1 : 0;
        out["knockout"] = g->knockout ? 1 : 0;
        out["compositeSource"] = g->compositeSource ? 1 : 0;
    } else if (auto* v = dynamic_cast<const BEVELFILTER*>(&f)) {
        common(v->blurX, v->blurY, v->strength, v->passes);
        out["shadowColor"] = ToJson(v->shadowColor);
        out["highlightColor"] = ToJson(v->highlightColor);
        out["angle"] = v->angle;
        out["distance"] = v->distance;
        out["innerShadow"] = v->innerShadow ? 1 : 0;
        out["knockout"] = v->knockout ? 1 : 0;
        out["compositeSource"] = v->compositeSource ? 1 : 0;
        out["onTop"] = v->onTop ? 1 : 0;
    } else if (auto* gg = dynamic_cast<const GRADIENTGLOWFILTER*>(&f)) {
        common(gg->blurX, gg->blurY, gg->strength, gg->passes);
        out["colors"] = List(gg->colors, [](const RGBA& c) { return ToJson(c); });
        out["ratios"] = List(gg->ratios, [](uint8_t r) { return Json::Value(r); });
        out["angle"] = gg->angle;
        out["distance"] = gg->distance;
        out["innerShadow"] = gg->innerShadow ? 1 : 0;
        out["knockout"] = gg->knockout ? 1 : 0;
        out["compositeSource"] = gg->compositeSource ? 1 : 0;
        out["onTop"] = gg->onTop ? 1 : 0;
    } else if (auto* c = dynamic_cast<const CONVOLUTIONFILTER*>(&f)) {
        out["matrixX"] = c->matrixX;
        out["matrixY"] = c->matrixY;
        out["divisor"] = c->divisor;
        out["bias"] = c->bias;
        out["matrix"] = List(c->matrix, [](float x) { return Json::Value(x); });
        out["defaultColor"] = ToJson(c->defaultColor);
        out["clamp"] = c->clamp ? 1 : 0;
        out["preserveAlpha"] = c->preserveAlpha ? 1 : 0;
    } else if (auto* m = dynamic_cast<const COLORMATRIXFILTER*>(&f)) {
        out["matrix"] = Json::Value(Json::arrayValue);
        for (float x : m->matrix) out["matrix"].append(x);
    }
    return out;
}

Json::Value ToJson(const PLACEOBJECT& p) {
    Json::Value out;
    out["depth"] = p.depth;
    out["flags"] = p.flags;
    if (p.flags & PLACEOBJECT::HasClassName) out["className"] = p.className;
    if (p.flags & PLACEOBJECT::HasCharacter) out["characterId"] = p.characterId;
    if (p.flags & PLACEOBJECT::HasMatrix) out["matrix"] = ToJson(p.matrix);
    if (p.flags & PLACEOBJECT::HasColorTransform) {
        // Made an object at once, so a transform with neither kind of term is {} and not null.
        Json::Value cx(Json::objectValue);
        const CXFORM& c = p.colorTransform;
        if (c.hasMultTerms) cx["mult"] = Ints({c.multTerms[0], c.multTerms[1], c.multTerms[2], c.multTerms[3]});
        if (c.hasAddTerms) cx["add"] = Ints({c.addTerms[0], c.addTerms[1], c.addTerms[2], c.addTerms[3]});
        out["colorTransform"] = cx;
    }
    if (p.flags & PLACEOBJECT::HasRatio) out["ratio"] = p.ratio;
    if (p.flags & PLACEOBJECT::HasName) out["placeName"] = p.name;
    if (p.flags & PLACEOBJECT::HasClipDepth) out["clipDepth"] = p.clipDepth;
    if (p.flags & PLACEOBJECT::HasFilterList)
        out["filters"] = List(p.filters, [](const std::unique_ptr<FILTER>& f) { return ToJson(*f); });
    if (p.flags & PLACEOBJECT::HasBlendMode) out["blendMode"] = p.blendMode;
    if (p.flags & PLACEOBJECT::HasCacheAsBitmap) out["bitmapCache"] = p.bitmapCache;
    // One flag covers two fields: the visible byte and the background colour after it.
    if (p.flags & PLACEOBJECT::HasVisible) {
        out["visible"] = p.visible;
        out["backgroundColor"] = ToJson(p.backgroundColor);
    }
    return out;
}

Json::Value ToJson(const DEFINEFONT& f) {
    Json::Value out;
    out["fontId"] = f.fontId;
    out["flags"] = f.flags;
    out["language"] = f.languageCode;
    out["name"] = f.name;
    out["glyphs"] = Json::Value(Json::arrayValue);
    for (size_t i = 0; i < f.glyphs.size(); ++i) {
        Json::Value records(Json::arrayValue);
        // The outlines are read glyph by glyph from the font. END records are dropped, as they are
        // for shapes. The 3 passed as version matters only for line styles, and the glyph outlines
        // written above have none.
        for (const auto& r : ReadGlyphShapeRecords(f, i))
            if (r->kind != SHAPE::END_RECORD::kKind) records.append(ToJson(*r, 3));
        out["glyphs"].append(records);
    }
    out["codes"] = List(f.codeTable, [](uint16_t c) { return Json::Value(c); });
    if (f.flags & DEFINEFONT::HasLayout) {
        out["ascent"] = f.ascent;
        out["descent"] = f.descent;
        out["leading"] = f.leading;
        out["advances"] = List(f.advances, [](int16_t a) { return Json::Value(a); });
        out["bounds"] = List(f.glyphBounds, [](const RECT& r) { return ToJson(r); });
        out["kerning"] = List(f.kerning, [](const KERNINGRECORD& k) { return Ints({k.code1, k.code2, k.adjustment}); });
    }
    return out;
}

Json::Value ToJson(const DEFINETEXT& t) {
    Json::Value out;
    out["characterId"] = t.characterId;
    out["bounds"] = ToJson(t.bounds);
    out["matrix"] = ToJson(t.matrix);
    out["records"] = List(t.records, [](const TEXTRECORD& r) {
        Json::Value record;
        record["flags"] = r.flags;
        record["glyphs"] = List(r.glyphs, [](const GLYPHENTRY& g) { return Ints({g.glyphIndex, g.advance}); });
        // One flag brings both font id and height, although the file keeps them apart.
        if (r.flags & TEXTRECORD::HasFont) {
            record["fontId"] = r.fontId;
            record["height"] = r.textHeight;
        }
        if (r.flags & TEXTRECORD::HasColor) record["color"] = ToJson(r.color);
        if (r.flags & TEXTRECORD::HasXOffset) record["x"] = r.xOffset;
        if (r.flags & TEXTRECORD::HasYOffset) record["y"] = r.yOffset;
        return record;
    });
    return out;
}

// Both sides must use the same name for a code. One that is missing here appears as "code N".
const std::map<uint16_t, std::string> kTagNames = {
    {6, "DefineBits"},     {8, "JPEGTables"},     {11, "DefineText"},   {21, "DefineBitsJPEG2"},
    {33, "DefineText2"},   {48, "DefineFont2"},   {75, "DefineFont3"},
    {1, "ShowFrame"},      {2, "DefineShape"},    {4, "PlaceObject"},   {5, "RemoveObject"},
    {9, "SetBackgroundColor"}, {22, "DefineShape2"}, {26, "PlaceObject2"}, {28, "RemoveObject2"},
    {32, "DefineShape3"},  {39, "DefineSprite"},  {70, "PlaceObject3"},  {83, "DefineShape4"}};

// `body` is given for top-level tags, whose shape records can still be read.
Json::Value ToJson(const xvg::swf::Tag& tag, xvg::Stream* body) {
    // The class of the parsed tag decides which keys are added. Shape records and image bytes have
    // to be read from the body, so for tags inside a sprite, which are passed without one, those
    // parts are skipped.
    Json::Value out;
    out["name"] = kTagNames.count(tag.code) ? kTagNames.at(tag.code) : "code " + std::to_string(tag.code);
    if (auto* s = dynamic_cast<const DEFINESHAPE*>(&tag)) {
        out["shapeId"] = s->shapeId;
        out["bounds"] = ToJson(s->bounds);
        out["fills"] = List(s->shape.fillStyles, [](const FILLSTYLE& f) { return ToJson(f); });
        out["lines"] = List(s->shape.lineStyles, [&](const LINESTYLE2& l) { return ToJson(l, s->version); });
        if (s->version == 4) {
            out["edgeBounds"] = ToJson(s->edgeBounds);
            out["shapeFlags"] = Ints({s->usesFillWindingRule, s->usesNonScalingStrokes, s->usesScalingStrokes});
        }
        Json::Value records(Json::arrayValue);
        if (body) {
            // The tag is const, so the records are read through a copy of its shape.
            SHAPEWITHSTYLE shape = s->shape;
            for (const auto& r : ReadShapeRecords(shape, *body))
                if (r->kind != SHAPE::END_RECORD::kKind) records.append(ToJson(*r, s->version));
        }
        out["records"] = records;
    } else if (auto* p = dynamic_cast<const PLACEOBJECT*>(&tag)) {
        if (p->version == 1) {
            out["unparsed"] = tag.length;  // yaswfp leaves PlaceObject unparsed
        } else {
            // The keys are added one by one to keep the tag name already set in out; the instance
            // name has the key placeName and so does not replace it.
            for (const auto& key : ToJson(*p).getMemberNames()) out[key] = ToJson(*p)[key];
        }
    } else if (auto* r = dynamic_cast<const REMOVEOBJECT*>(&tag)) {
        // Only the first version of the tag stores a character id; RemoveObject2 has just the
        // depth.
        if (tag.code == 5) out["characterId"] = r->characterId;
        out["depth"] = r->depth;
    } else if (auto* b = dynamic_cast<const SETBACKGROUNDCOLOR*>(&tag)) {
        out["color"] = Ints({b->red, b->green, b->blue});
    } else if (auto* f = dynamic_cast<const DEFINEFONT*>(&tag)) {
        const Json::Value font = ToJson(*f);
        for (const auto& key : font.getMemberNames()) out[key] = font[key];
    } else if (auto* t = dynamic_cast<const DEFINETEXT*>(&tag)) {
        const Json::Value text = ToJson(*t);
        for (const auto& key : text.getMemberNames()) out[key] = text[key];
    } else if (auto* jt = dynamic_cast<const JPEGTABLES*>(&tag)) {
        // For image tags only the number of bytes is compared, not their content.
        if (body) out["size"] = static_cast<Json::UInt64>(ReadTagBytes(*jt, *body, jt->dataOffset).size());
    } else if (auto* bits = dynamic_cast<const DEFINEBITS*>(&tag)) {
        out["characterId"] = bits->characterId;
        if (body) out["size"] = static_cast<Json::UInt64>(ReadTagBytes(*bits, *body, bits->dataOffset).size());
    } else if (auto* jpeg = dynamic_cast<const DEFINEBITSJPEG*>(&tag)) {
        out["characterId"] = jpeg->characterId;
        if (body) out["size"] = static_cast<Json::UInt64>(ReadImageData(*jpeg, *body).size());
    } else if (auto* sp = dynamic_cast<const DEFINESPRITE*>(&tag)) {
        out["spriteId"] = sp->spriteId;
        out["frameCount"] = sp->frameCount;
        Json::Value nested(Json::arrayValue);
        // A sprite's list includes its END tag, which is left out here just as the top-level loop
        // stops before adding it.
        for (const auto& t : sp->tags)
            if (t->code != 0) nested.append(ToJson(*t, nullptr));
        out["tags"] = nested;
    }
    return out;
}

Json::Value ReadWithOurs(const Bytes& file) {
    swftest::OpenedFile opened(file);
    FileReader& reader = opened.reader;
    Json::Value out;
    // The index is the reader's compression value: 1 for FWS, 2 for CWS and 3 for ZWS.
    static const char* kSignatures[] = {"", "FWS", "CWS", "ZWS"};
    out["header"]["signature"] = kSignatures[reader.GetCompression()];
    out["header"]["version"] = reader.GetVersion();
    out["header"]["fileLength"] = reader.GetFileLength();
    out["header"]["frame"] = ToJson(reader.GetFrameRect());
    out["header"]["frameRate"] = reader.GetFrameRate();
    out["header"]["frameCount"] = reader.GetFrameCount();
    out["tags"] = Json::Value(Json::arrayValue);
    // The limit ends the loop even if a faulty reader keeps returning tags. Each tag is converted
    // together with its body before the next one is read.
    for (int i = 0; i < 1000; ++i) {
        TagAndBody next = reader.NextTag();
        if (next.tag->code == 0) break;
        out["tags"].append(ToJson(*next.tag, next.body.get()));
        if (reader.IsEnd()) break;
    }
    return out;
}

// ---- Comparison ----------------------------------------------------------------

void Compare(const Json::Value& theirs, const Json::Value& ours, const std::string& path,
             std::vector<std::string>& differences) {
    // Numbers are handled before the types are compared, because one side may write 3 where the
    // other has 3.0.
    if (theirs.isNumeric() && ours.isNumeric()) {
        const double a = theirs.asDouble(), b = ours.asDouble();
        // The tolerance is 0.0001 up to a value of 1 and grows with the value from there: 150 may
        // differ by 0.015. This absorbs float rounding.
        if (std::fabs(a - b) > 1e-4 * std::max(1.0, std::fabs(a)))
            differences.push_back(path + ": yaswfp " + theirs.toStyledString() + " ours " + ours.toStyledString());
        return;
    }
    if (theirs.type() != ours.type()) {
        differences.push_back(path + ": yaswfp " + theirs.toStyledString() + " ours " + ours.toStyledString());
        return;
    }
    if (theirs.isArray()) {
        // With different lengths the entries are not compared, since one missing entry would make
        // all later ones differ.
        if (theirs.size() != ours.size()) {
            differences.push_back(path + ": yaswfp has " + std::to_string(theirs.size()) + " entries, ours " +
                                  std::to_string(ours.size()));
            return;
        }
        for (Json::ArrayIndex i = 0; i < theirs.size(); ++i) Compare(theirs[i], ours[i], path + "[" + std::to_string(i) + "]", differences);
        return;
    }
    if (theirs.isObject()) {
        // The first loop only finds keys that ours lacks; the second finds the opposite case and
        // descends into shared keys, so each of those is compared once.
        for (const std::string& key : theirs.getMemberNames())
            if (!ours.isMember(key)) differences.push_back(path + "." + key + ": only yaswfp has it");
        for (const std::string& key : ours.getMemberNames()) {
            if (!theirs.isMember(key)) {
                differences.push_back(path + "." + key + ": only ours has it");
                continue;
            }
            Compare(theirs[key], ours[key], path + "." + key, differences);
        }
        return;
    }
    if (theirs != ours) differences.push_back(path + ": yaswfp " + theirs.toStyledString() + " ours " + ours.toStyledString());
}

bool HaveYaswfp() {
    if (!fs::exists("/usr/bin/python3")) return false;
    // Python's exit status is 0 only if the import works. Its output is discarded, so a missing
    // module leads to a quiet skip.
    return std::system("/usr/bin/python3 -c 'import yaswfp' >/dev/null 2>&1") == 0;
}

TEST(YaswfpAgreement, HeadersTagsAndFieldsMatchAnIndependentParser) {
    if (!HaveYaswfp()) GTEST_SKIP() << "/usr/bin/python3 with yaswfp (python3-yaswfp) is not installed";
    const fs::path folder = fs::path(::zavra::test::TestBinaryDir()) / "yaswfp";
    fs::create_directories(folder);

    struct Fixture {
        std::string name;
        Bytes file;
    };
    std::vector<Fixture> fixtures;
    for (bool compressed : {false, true}) {
        swftest::Movie shapes;
        shapes.tags = ShapesMovie();
        shapes.compressed = compressed;
        // 0x1880 is 24.5 in 8.8 fixed point, so a reader that dropped the fraction would differ.
        shapes.frameRate = 0x1880;
        fixtures.push_back({std::string("shapes") + (compressed ? "-cws" : "-fws") + ".swf", swftest::File(shapes)});
        swftest::Movie display;
        display.tags = DisplayMovie();
        display.compressed = compressed;
        display.version = 9;
        // 12000 needs 15 signed bits; 16 are used, so the width has to be read from the file and
        // not worked out from the values.
        display.frame = {-400, 12000, -20, 9000, 16};
        fixtures.push_back({std::string("display") + (compressed ? "-cws" : "-fws") + ".swf", swftest::File(display)});
        swftest::Movie fonts;
        fonts.tags = FontsAndTextsMovie();
        fonts.compressed = compressed;
        fixtures.push_back({std::string("fonts") + (compressed ? "-cws" : "-fws") + ".swf", swftest::File(fonts)});
        // The comparison at the end rebuilds the source movie's name from this suffix, so the two
        // name patterns must change together.
        const char* suffix = compressed ? "-from-cws.swf" : "-from-fws.swf";
        fixtures.push_back({std::string("copied-shapes") + suffix, CopiedWithoutScripts(shapes)});
        fixtures.push_back({std::string("copied-display") + suffix, CopiedWithoutScripts(display)});
        fixtures.push_back({std::string("copied-fonts") + suffix, CopiedWithoutScripts(fonts)});
    }
    std::string command = "/usr/bin/python3 '" + std::string(::zavra::test::SourceDir()) + "/tests/swf/yaswfp_dump.py'";
    for (const Fixture& f : fixtures) {
        std::ofstream(folder / f.name, std::ios::binary).write(reinterpret_cast<const char*>(f.file.data()),
                                                                static_cast<std::streamsize>(f.file.size()));
        // All files go to a single Python run. The quoted path is also the key under which the
        // dump stores its result.
        command += " '" + (folder / f.name).string() + "'";
    }
    const fs::path output = folder / "yaswfp.json";
    // Errors go to a file of their own, so that nothing but the dump's JSON reaches the file
    // parsed below.
    command += " > '" + output.string() + "' 2> '" + (folder / "yaswfp.err").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "yaswfp failed; see " << (folder / "yaswfp.err");

    Json::Value all;
    std::ifstream in(output);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &all, &errors)) << errors;
    for (const Fixture& f : fixtures) {
        const Json::Value& theirs = all[(folder / f.name).string()];
        // Indexing with an unknown path gives null, so this also catches a file the dump left out.
        ASSERT_TRUE(theirs.isObject()) << f.name;
        const std::string text = theirs.toStyledString();
        EXPECT_EQ(text.find("\"failed\""), std::string::npos) << f.name << ": yaswfp could not parse a tag";
        std::vector<std::string> differences;
        Compare(theirs, ReadWithOurs(f.file), f.name, differences);
        for (const std::string& d : differences) ADD_FAILURE() << d;
        // Two empty tag lists would agree as well, so a minimum is required. The shapes movie has
        // the fewest tags without END: the background, four shapes and ShowFrame make 6.
        EXPECT_GT(theirs["tags"].size(), 5u) << f.name;
    }
    // yaswfp finds in each copy the tags of the movie it was made from.
    for (const Fixture& f : fixtures) {
        if (f.name.rfind("copied-", 0) != 0) continue;
        const size_t from = f.name.find("-from-");
        // In "copied-shapes-from-cws.swf" the marker starts at 13: the 6 characters from 7 are
        // "shapes", and the rest from 19 is "cws.swf", which gives "shapes-cws.swf".
        const std::string original = f.name.substr(7, from - 7) + "-" + f.name.substr(from + 6);
        const Json::Value& copy = all[(folder / f.name).string()];
        EXPECT_EQ(copy["header"]["signature"].asString(), "CWS") << f.name;
        // Both sides come from the same parser here, so they must be equal without any tolerance.
        // The headers are left out because signature, length and version may change in a copy.
        EXPECT_EQ(copy["tags"], all[(folder / original).string()]["tags"]) << f.name << " against " << original;
    }
}

}  // namespace yaswfp_test
