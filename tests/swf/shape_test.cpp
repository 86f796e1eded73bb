// Shape definitions: headers, fill and line styles, gradients and records.
#include "SwfFixture.h"

#include "swf/reader/DEFINESHAPE.h"

#include <gtest/gtest.h>

namespace shape_test {

using swftest::BitWriter;
using swftest::Bytes;
using swftest::Color;
using xvg::swf::DEFINESHAPE;
using xvg::swf::SHAPE;

// The version is the index itself: slot 0 only fills the gap, and versions 1 to 4 give the tag
// codes 2, 22, 32 and 83. Nothing checks the range, so callers must pass 1 to 4.
uint16_t CodeOf(int version) {
    static constexpr uint16_t kCodes[] = {0, 2, 22, 32, 83};
    return kCodes[version];
}

// Id, bounds and, for version 4, edge bounds and flags.
void WriteShapeHeader(BitWriter& w, int version, uint16_t id = 1) {
    w.U16(id);
    // HeaderOfEveryVersion compares these four numbers with a RECT in the same order, so a change
    // here must be repeated there.
    swftest::WriteRect(w, {-20, 400, -40, 800, std::nullopt});
    if (version >= 4) {
        swftest::WriteRect(w, {0, 380, 0, 780, std::nullopt});
        // Five zero bits lead the byte, then fill winding rule on, non-scaling strokes off and
        // scaling strokes on, which makes 0x05. The on-off-on pattern lets the header test notice
        // a shift by one bit.
        w.Align().UB(0, 5).UB(1, 1).UB(0, 1).UB(1, 1);  // the flags start a new byte
    }
}

// Versions 1 and 2 lose the alpha of the given colour here, so tests that read it back expect 255.
// From version 3 on, alpha is written as given.
void WriteColor(BitWriter& w, int version, const Color& c) {
    if (version < 3) {
        swftest::WriteRGB(w, c);
    } else {
        swftest::WriteRGBA(w, c);
    }
}

// The type byte 0 is followed directly by the colour, so a solid fill takes four bytes in versions
// 1 and 2 and five bytes after that.
void WriteSolid(BitWriter& w, int version, const Color& c) {
    w.U8(0x00);
    WriteColor(w, version, c);
}

// A count of 255 cannot be stored as a plain byte because 0xFF announces the 16-bit form. So 254
// takes one byte, while 255 and 256 take three. The count must fit in 16 bits.
void WriteCount(BitWriter& w, uint32_t count) {
    if (count >= 0xFF) {
        w.U8(0xFF).U16(count);
    } else {
        w.U8(count);
    }
}

// Parses a DefineShape of `version` whose body is the header followed by
// `rest`; the body window stays open for record reads.
struct ParsedShape {
    // Builds the tag bytes first, then stacks a memory reader and a stream on them and lets
    // ReadTag parse up to the first shape record. What `rest` must hold is therefore the style
    // arrays, the two 4-bit index widths and then any records.
    explicit ParsedShape(int version, const Bytes& rest) {
        BitWriter w;
        WriteShapeHeader(w, version);
        w.Raw(rest);
        bytes = swftest::Tag(CodeOf(version), w.Take(), true);
        source = std::make_unique<xvg::StreamReader>(bytes.data(), bytes.size());
        stream = std::make_unique<xvg::Stream>(source.get());
        tagAndBody = xvg::swf::ReadTag(stream.get());
        // The cast gives null when ReadTag produced another tag type. Records() and most tests
        // dereference the pointer directly, so only a DefineShape code may be used above.
        shape = dynamic_cast<DEFINESHAPE*>(tagAndBody.tag.get());
    }
    // Continues from where the body window stands, so the records can be collected once per
    // ParsedShape. Reading may also change fillBits and lineBits in the shape, because a record
    // with new styles brings new widths; check the initial widths before calling this.
    std::vector<std::unique_ptr<SHAPE::RECORD>> Records() { return xvg::swf::ReadShapeRecords(shape->shape, *tagAndBody.body); }

    // The order of these members matters. The reader points into the bytes and the stream points
    // to the reader, so each one is declared before its user and destroyed after it.
    Bytes bytes;
    std::unique_ptr<xvg::StreamReader> source;
    std::unique_ptr<xvg::Stream> stream;
    xvg::swf::TagAndBody tagAndBody;
    // Not owned: it points into the tag held by tagAndBody and is valid only as long as that is.
    DEFINESHAPE* shape = nullptr;
};

TEST(DefineShape, HeaderOfEveryVersion) {
    for (int version = 1; version <= 4; ++version) {
        BitWriter w;
        // Zero fills, zero lines, two zero widths, then a record type bit of 0 with five zero
        // flags, which is how END is coded.
        w.U8(0).U8(0).UB(0, 4).UB(0, 4).UB(0, 6);  // no styles, END
        ParsedShape parsed(version, w.Take());
        ASSERT_NE(parsed.shape, nullptr) << version;
        const DEFINESHAPE& s = *parsed.shape;
        EXPECT_EQ(s.version, version);
        EXPECT_EQ(s.shapeId, 1);
        EXPECT_EQ(s.bounds, (xvg::swf::RECT{-20, 400, -40, 800}));
        EXPECT_EQ(s.shape.version, version);
        // The shape must carry the end of its tag, since the record reader is handed only the
        // shape and the body.
        EXPECT_EQ(s.shape.end, s.End());
        if (version == 4) {
            EXPECT_EQ(s.edgeBounds, (xvg::swf::RECT{0, 380, 0, 780}));
            EXPECT_TRUE(s.usesFillWindingRule);
            EXPECT_FALSE(s.usesNonScalingStrokes);
            EXPECT_TRUE(s.usesScalingStrokes);
        } else {
            // Versions 1 to 3 have no edge bounds or flags in their header, so the fields must
            // keep their defaults rather than take bytes from the styles.
            EXPECT_EQ(s.edgeBounds, xvg::swf::RECT{});
            EXPECT_FALSE(s.usesFillWindingRule);
        }
        auto records = parsed.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->kind, SHAPE::END_RECORD::kKind);
    }
}

TEST(DefineShape, StyleCountsAndTheirEscapes) {
    struct Case {
        const char* name;
        int version;
        // The loop writes exactly this many styles, so count and content agree in each case.
        uint32_t fills;      // written count
        bool fillEscape;     // 0xFF followed by a 16-bit count
        uint32_t lines;
        size_t expectedFills;
    };
    // In version 1 a fill count of 0xFF simply means 255, while from version 2 on it introduces a
    // 16-bit count. Line counts use the escape even in version 1: the last case writes 256 lines
    // as 0xFF and then 256.
    const Case cases[] = {
        {"v1ByteFF", 1, 255, false, 0, 255},
        {"v2Escaped", 2, 300, true, 0, 300},
        {"v3Escaped", 3, 300, true, 2, 300},
        {"v1LineEscape", 1, 1, false, 256, 1},
    };
    for (const Case& c : cases) {
        BitWriter w;
        if (c.fillEscape) {
            w.U8(0xFF).U16(c.fills);
        } else {
            w.U8(c.fills);
        }
        // The red channel carries the index, cut to a byte, so the last style can be recognised.
        // With 300 fills the last red is 299 - 256 = 43.
        for (uint32_t i = 0; i < c.fills; ++i) WriteSolid(w, c.version, {static_cast<uint8_t>(i), 2, 3, 4});
        WriteCount(w, c.lines);
        for (uint32_t i = 0; i < c.lines; ++i) {
            w.U16(i);
            WriteColor(w, c.version, {9, 8, 7, 6});
        }
        // Widths of 1 and 1 follow the line array, so reading them correctly proves that both
        // arrays were consumed to the exact byte.
        w.UB(1, 4).UB(1, 4).UB(0, 6);
        ParsedShape parsed(c.version, w.Take());
        const auto& shape = parsed.shape->shape;
        ASSERT_EQ(shape.fillStyles.size(), c.expectedFills) << c.name;
        ASSERT_EQ(shape.lineStyles.size(), c.lines) << c.name;
        EXPECT_EQ(shape.fillStyles.back().color.red, static_cast<uint8_t>(c.expectedFills - 1)) << c.name;
        if (c.lines > 0) {
            EXPECT_EQ(shape.lineStyles.back().width, c.lines - 1) << c.name;
        }
        EXPECT_EQ(shape.fillBits, 1) << c.name;
        EXPECT_EQ(shape.lineBits, 1) << c.name;
    }
}

TEST(DefineShape, FillStyleKinds) {
    struct Case {
        const char* name;
        int version;
        std::function<void(BitWriter&)> write;
        std::function<void(const xvg::swf::FILLSTYLE&)> check;
    };
    // All factors are exact binary fractions, so they survive the fixed-point encoding and come
    // back without rounding.
    swftest::Matrix matrix;
    matrix.scale = {{2.0, 0.5}};
    matrix.rotate = {{0.25, -0.25}};
    matrix.translateX = -300;
    matrix.translateY = 40;
    auto writeGradient = [&](BitWriter& w, int version, uint8_t type, int records) {
        w.U8(type);
        swftest::WriteMatrix(w, matrix);
        // Spread mode, interpolation mode and record count share one byte: 2, 1 and 3 give the
        // bits 10 01 0011, or 0x93. The alignment is needed because the matrix before it can end
        // inside a byte.
        w.Align().UB(2, 2).UB(1, 2).UB(static_cast<uint32_t>(records), 4);
        for (int i = 0; i < records; ++i) {
            // The ratio is checked only in the case with three records, where the last is 2 * 100
            // = 200. The index in the red channel identifies records in the longer case.
            w.U8(static_cast<uint32_t>(i * 100));
            WriteColor(w, version, {static_cast<uint8_t>(i), 0, 255, 128});
        }
        // Only type 0x13 has a focal point, and it comes after the last record. For the other
        // types the reader must not take these two bytes, or the second fill style would be
        // misread.
        if (type == 0x13) w.Fixed8(-0.5);
    };
    auto checkMatrix = [](const xvg::swf::FILLSTYLE& f) {
        EXPECT_FLOAT_EQ(f.matrix.scaleX, 2.0f);
        EXPECT_FLOAT_EQ(f.matrix.scaleY, 0.5f);
        EXPECT_FLOAT_EQ(f.matrix.rotateSkew0, 0.25f);
        EXPECT_FLOAT_EQ(f.matrix.rotateSkew1, -0.25f);
        EXPECT_FLOAT_EQ(f.matrix.translateX, -300.0f);
        EXPECT_FLOAT_EQ(f.matrix.translateY, 40.0f);
    };
    const Case cases[] = {
        {"solidRgbInV2", 2, [](BitWriter& w) { WriteSolid(w, 2, {10, 20, 30, 40}); },
         [](const xvg::swf::FILLSTYLE& f) { EXPECT_EQ(f.color, (xvg::swf::RGBA{10, 20, 30, 255})); }},
        {"solidRgbaInV3", 3, [](BitWriter& w) { WriteSolid(w, 3, {10, 20, 30, 40}); },
         [](const xvg::swf::FILLSTYLE& f) { EXPECT_EQ(f.color, (xvg::swf::RGBA{10, 20, 30, 40})); }},
        {"linearGradient", 3, [&](BitWriter& w) { writeGradient(w, 3, 0x10, 3); },
         [&](const xvg::swf::FILLSTYLE& f) {
             checkMatrix(f);
             EXPECT_EQ(f.gradient.count, 3);
             EXPECT_EQ(f.gradient.spreadMode, 2);
             EXPECT_EQ(f.gradient.interpolationMode, 1);
             EXPECT_FALSE(f.gradient.focal);
             EXPECT_EQ(f.gradient.records[2].ratio, 200);
             EXPECT_EQ(f.gradient.records[2].color, (xvg::swf::RGBA{2, 0, 255, 128}));
         }},
        {"radialGradientRgb", 1, [&](BitWriter& w) { writeGradient(w, 1, 0x12, 15); },
         [&](const xvg::swf::FILLSTYLE& f) {
             EXPECT_EQ(f.gradient.count, 15);
             EXPECT_EQ(f.gradient.records[14].color, (xvg::swf::RGBA{14, 0, 255, 255}));
             EXPECT_EQ(f.gradient.focalPoint, 0.0f);
         }},
        {"focalGradient", 4, [&](BitWriter& w) { writeGradient(w, 4, 0x13, 2); },
         [&](const xvg::swf::FILLSTYLE& f) {
             EXPECT_TRUE(f.gradient.focal);
             EXPECT_FLOAT_EQ(f.gradient.focalPoint, -0.5f);
         }},
        {"type11ReadLikeAGradient", 3, [&](BitWriter& w) { writeGradient(w, 3, 0x11, 1); },
         [&](const xvg::swf::FILLSTYLE& f) {
             checkMatrix(f);
             EXPECT_EQ(f.gradient.count, 1);
         }},
        {"emptyGradient", 3, [&](BitWriter& w) { writeGradient(w, 3, 0x10, 0); },
         [&](const xvg::swf::FILLSTYLE& f) { EXPECT_EQ(f.gradient.count, 0); }},
        {"bitmapFill", 3,
         [&](BitWriter& w) {
             // A bitmap fill holds an id and a matrix but no colour, so the check expects the
             // colour to stay at its default.
             w.U8(0x41).U16(777);
             swftest::WriteMatrix(w, matrix);
         },
         [&](const xvg::swf::FILLSTYLE& f) {
             EXPECT_EQ(f.bitmapId, 777);
             checkMatrix(f);
             EXPECT_EQ(f.color, xvg::swf::RGBA{});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.U8(2);
        c.write(w);
        WriteSolid(w, c.version, {1, 2, 3, 4});  // a second style shows the first consumed exactly its bytes
        w.U8(0).UB(2, 4).UB(0, 4).UB(0, 6);
        ParsedShape parsed(c.version, w.Take());
        const auto& fills = parsed.shape->shape.fillStyles;
        ASSERT_EQ(fills.size(), 2u);
        c.check(fills[0]);
        EXPECT_EQ(fills[1].type, 0);
        // Blue is the third channel, so the value is 3 with or without alpha, and one check serves
        // all versions.
        EXPECT_EQ(fills[1].color.blue, 3);
        EXPECT_EQ(parsed.shape->shape.fillBits, 2);
    }
}

TEST(DefineShape, LineStylesOfVersion4) {
    struct Case {
        const char* name;
        uint32_t join;
        bool hasFill;
        bool bitmapFill = false;
    };
    // A bitmap fill ends in a matrix that leaves bits of its last byte
    // unused: the bit widths start on the next byte.
    for (const Case& c : {Case{"miter", 2, false}, Case{"round", 0, false}, Case{"filled", 1, true},
                          Case{"filledMiter", 2, true}, Case{"bitmapFilled", 0, true, true}}) {
        BitWriter w;
        w.U8(0).U8(1).U16(40);
        // These sixteen bits are start cap, join, has-fill, no horizontal scale, no vertical
        // scale, pixel hinting, five zero bits, no close and end cap. The miter case gives 0x65
        // 0x06. Neighbouring flags differ so that a shifted read fails.
        w.UB(1, 2).UB(c.join, 2).UB(c.hasFill, 1).UB(1, 1).UB(0, 1).UB(1, 1).UB(0, 5).UB(1, 1).UB(2, 2);
        // The miter limit is present only for join style 2. For the other joins the colour or fill
        // style follows the flags at once.
        if (c.join == 2) w.U16(0x0380);
        if (c.bitmapFill) {
            w.U8(0x41).U16(9);
            swftest::Matrix m;
            m.translateX = 100;  // 23 bits
            swftest::WriteMatrix(w, m);
        } else if (c.hasFill) {
            // With the has-fill bit set, a complete fill style takes the place of the RGBA colour;
            // the two never appear together.
            WriteSolid(w, 4, {5, 6, 7, 8});
        } else {
            swftest::WriteRGBA(w, {11, 12, 13, 14});
        }
        w.U8(0xFF);  // the next byte: fill and line bits read as 15
        ParsedShape parsed(4, w.Take());
        ASSERT_EQ(parsed.shape->shape.lineStyles.size(), 1u) << c.name;
        const xvg::swf::LINESTYLE2& l = parsed.shape->shape.lineStyles[0];
        EXPECT_EQ(l.width, 40) << c.name;
        EXPECT_EQ(l.startCapStyle, 1) << c.name;
        EXPECT_EQ(l.joinStyle, c.join) << c.name;
        EXPECT_EQ(l.hasFill, c.hasFill) << c.name;
        EXPECT_TRUE(l.noHScale);
        EXPECT_FALSE(l.noVScale);
        EXPECT_TRUE(l.pixelHinting);
        EXPECT_TRUE(l.noClose);
        EXPECT_EQ(l.endCapStyle, 2) << c.name;
        // The 16-bit miter limit is kept as the raw number, without scaling, and stays 0 when the
        // join has none.
        EXPECT_EQ(l.miterLimitFactor, c.join == 2 ? 0x0380 : 0) << c.name;
        if (c.bitmapFill) {
            EXPECT_EQ(l.fillStyle.bitmapId, 9);
            EXPECT_EQ(l.fillStyle.matrix.translateX, 100.0f);
        } else if (c.hasFill) {
            EXPECT_EQ(l.color, xvg::swf::RGBA{}) << c.name;
            EXPECT_EQ(l.fillStyle.color, (xvg::swf::RGBA{5, 6, 7, 8})) << c.name;
        } else {
            EXPECT_EQ(l.color, (xvg::swf::RGBA{11, 12, 13, 14})) << c.name;
        }
        // In the bitmap case one bit of the matrix's third byte is left over. If the reader took a
        // zero bit there as the start of the widths, it would see 0111 and report 7 instead of 15.
        EXPECT_EQ(parsed.shape->shape.fillBits, 15) << c.name;
        EXPECT_EQ(parsed.shape->shape.lineBits, 15) << c.name;
    }
}

TEST(DefineShape, LineStyleOfVersion3ReadsWidthAndColourOnly) {
    BitWriter w;
    w.U8(0).U8(1).U16(60);
    swftest::WriteRGBA(w, {1, 2, 3, 4});
    // These widths directly follow the colour. A reader that expected the version 4 flags after
    // the width would take colour bytes for flags and miss the line width of 1. No records follow,
    // so the test must not read any.
    w.UB(0, 4).UB(1, 4);
    ParsedShape parsed(3, w.Take());
    const xvg::swf::LINESTYLE2& l = parsed.shape->shape.lineStyles.at(0);
    EXPECT_EQ(l.width, 60);
    EXPECT_EQ(l.color, (xvg::swf::RGBA{1, 2, 3, 4}));
    EXPECT_EQ(l.joinStyle, 0);
    EXPECT_FALSE(l.hasFill);
    EXPECT_EQ(parsed.shape->shape.lineBits, 1);
}

// Writes one continuous bit sequence with eight records, then checks them in order: a style
// change, three straight edges, a curve, new styles, a style change with the new widths, and END.
// An error in one record's length shifts everything after it.
TEST(DefineShape, RecordsOfEveryKind) {
    BitWriter w;
    w.U8(1);
    WriteSolid(w, 3, {1, 1, 1, 1});
    w.U8(1).U16(20);
    swftest::WriteRGBA(w, {2, 2, 2, 2});
    w.UB(2, 4).UB(1, 4);
    // Style record: move, fill 0, fill 1, line.
    w.UB(0, 1).UB(0x0F, 5).UB(12, 5).SB(-1000, 12).SB(999, 12).UB(1, 2).UB(2, 2).UB(1, 1);
    // Straight edges: general, vertical, horizontal.
    w.UB(1, 1).UB(1, 1).UB(10, 4).UB(1, 1).SB(-2000, 12).SB(1023, 12);
    // The 4-bit size is stored as the real width minus two: 4 here means 6 bits, needed because
    // -17 is just outside the 5-bit range of -16 to 15. After a 0 for "not general", the next bit
    // chooses vertical (1) or horizontal (0), and only that one delta is stored.
    w.UB(1, 1).UB(1, 1).UB(4, 4).UB(0, 1).UB(1, 1).SB(-17, 6);
    w.UB(1, 1).UB(1, 1).UB(3, 4).UB(0, 1).UB(0, 1).SB(15, 5);
    // Curved edge.
    w.UB(1, 1).UB(0, 1).UB(4, 4).SB(-32, 6).SB(31, 6).SB(5, 6).SB(-6, 6);
    // New styles (flags 0x11: new styles and a move), which change the bit widths.
    w.UB(0, 1).UB(0x11, 5).UB(3, 5).SB(-3, 3).SB(2, 3);
    // The records so far take 145 bits from the last byte boundary, so they end one bit into a
    // byte. The style arrays start on the next full byte, and the reader has to skip seven bits.
    w.U8(2);
    WriteSolid(w, 3, {3, 3, 3, 3});
    WriteSolid(w, 3, {4, 4, 4, 4});
    w.U8(0).UB(5, 4).UB(3, 4);
    // A style record using the new widths: fill 1 of 5 bits, line of 3 bits.
    w.UB(0, 1).UB(0x0C, 5).UB(17, 5).UB(5, 3);
    // Type bit 0 with no flags set ends the shape.
    w.UB(0, 1).UB(0, 5);
    ParsedShape parsed(3, w.Take());
    auto records = parsed.Records();
    ASSERT_EQ(records.size(), 8u);
    auto* style = dynamic_cast<SHAPE::STYLE_RECORD*>(records[0].get());
    ASSERT_NE(style, nullptr);
    // Flags 0x0F set everything except new styles: bit 1 is the move, 2 is fill 0, 4 is fill 1 and
    // 8 is the line.
    EXPECT_TRUE(style->stateMoveTo && style->stateFillStyle0 && style->stateFillStyle1 && style->stateLineStyle);
    EXPECT_FALSE(style->stateNewStyles);
    EXPECT_EQ(style->moveDeltaX, -1000);
    EXPECT_EQ(style->moveDeltaY, 999);
    EXPECT_EQ(style->fillStyle0, 1u);
    // Index 2 comes back although the shape has just one fill style. The reader hands over indices
    // as written, so code that looks up a style must check the range itself.
    EXPECT_EQ(style->fillStyle1, 2u);
    EXPECT_EQ(style->lineStyle, 1u);
    struct Edge {
        int32_t dx, dy;
    };
    // The vertical and horizontal edges store a single delta; the other one must come out as 0.
    const Edge edges[] = {{-2000, 1023}, {0, -17}, {15, 0}};
    for (int i = 0; i < 3; ++i) {
        auto* e = dynamic_cast<SHAPE::STRAIGHT_EDGE_RECORD*>(records[static_cast<size_t>(1 + i)].get());
        ASSERT_NE(e, nullptr) << i;
        EXPECT_EQ(e->deltaX, edges[i].dx) << i;
        EXPECT_EQ(e->deltaY, edges[i].dy) << i;
    }
    auto* curve = dynamic_cast<SHAPE::CURVED_EDGE_RECORD*>(records[4].get());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->controlDeltaX, -32);
    EXPECT_EQ(curve->controlDeltaY, 31);
    EXPECT_EQ(curve->anchorDeltaX, 5);
    EXPECT_EQ(curve->anchorDeltaY, -6);
    auto* fresh = dynamic_cast<SHAPE::STYLE_RECORD*>(records[5].get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->stateNewStyles);
    EXPECT_EQ(fresh->moveDeltaX, -3);
    EXPECT_EQ(fresh->moveDeltaY, 2);
    ASSERT_EQ(fresh->fillStyles.size(), 2u);
    EXPECT_EQ(fresh->fillStyles[1].color, (xvg::swf::RGBA{4, 4, 4, 4}));
    auto* after = dynamic_cast<SHAPE::STYLE_RECORD*>(records[6].get());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->fillStyle1, 17u);
    EXPECT_EQ(after->lineStyle, 5u);
    EXPECT_EQ(records[7]->kind, SHAPE::END_RECORD::kKind);
    // The shape itself now holds the widths from the new styles, not the 2 and 1 it was parsed
    // with.
    EXPECT_EQ(parsed.shape->shape.fillBits, 5);
    EXPECT_EQ(parsed.shape->shape.lineBits, 3);
}

TEST(DefineShape, TruncatedRecordsStopAtTheEndOfTheBody) {
    BitWriter w;
    w.U8(0).U8(0).UB(0, 4).UB(0, 4);
    // Size 15 means 17 bits per delta, so the type bits and the x delta fill exactly three bytes
    // and nothing is left for y.
    w.UB(1, 1).UB(1, 1).UB(15, 4).UB(1, 1).SB(1, 17);  // cut inside a straight edge
    ParsedShape parsed(2, w.Take());
    auto records = parsed.Records();
    // Reading stops at the end of the body without adding an END record, so a list need not finish
    // with one.
    ASSERT_EQ(records.size(), 1u);
    auto* edge = dynamic_cast<SHAPE::STRAIGHT_EDGE_RECORD*>(records[0].get());
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->deltaX, 1);
    EXPECT_EQ(edge->deltaY, 0);  // past the body: zeros
    // Read on past the end, records come as END records.
    EXPECT_EQ(xvg::swf::ReadShapeRecord(parsed.shape->shape, *parsed.tagAndBody.body)->kind, SHAPE::END_RECORD::kKind);
}

TEST(DefineShape, StyleCountsBeyondTheBytesAllocateOnlyWhatIsThere) {
    struct Case {
        const char* name;
        Bytes rest;
    };
    // Each record promises 65535 fill and 65535 line styles and holds none.
    BitWriter records;
    records.U8(0).U8(0).UB(1, 4).UB(1, 4);
    // Each round takes eight bytes: one for type and flags, three for each escaped count and one
    // for the widths. A reader that trusted the counts would create 131070 styles for every eight
    // bytes.
    for (int i = 0; i < 2000; ++i) records.UB(0, 1).UB(0x10, 5).U8(0xFF).U16(0xFFFF).U8(0xFF).U16(0xFFFF).UB(1, 4).UB(1, 4);
    const Case cases[] = {
        {"initialFills", Bytes{0xFF, 0xFF, 0xFF, 0x00, 1, 2, 3}},
        {"initialLines", Bytes{0x00, 0xFF, 0xFF, 0xFF, 10, 0}},
        {"newStylesRecords", records.Take()},
    };
    for (const Case& c : cases) {
        // Version 1 is left out because there a fill count of 0xFF is a plain 255 and the 16-bit
        // form does not exist.
        for (int version = 2; version <= 4; ++version) {
            ParsedShape parsed(version, c.rest);
            size_t styles = parsed.shape->shape.fillStyles.size() + parsed.shape->shape.lineStyles.size();
            // Other record types carry no style arrays, so the cast also filters them out of the
            // sum.
            for (const auto& record : parsed.Records())
                if (auto* s = dynamic_cast<SHAPE::STYLE_RECORD*>(record.get())) styles += s->fillStyles.size() + s->lineStyles.size();
            // Every style takes at least one byte of the body.
            EXPECT_LE(styles, parsed.shape->length) << c.name << " v" << version;
        }
    }
}

}  // namespace shape_test
