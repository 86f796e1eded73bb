// The shape exporter: the drawing calls a converted shape receives, and SWF
// fill and line styles as the renderer's styles (solid, linear and radial
// gradients with their geometry, spread modes, strokes with caps, joins and
// miter limits, magenta for what cannot be painted).
#include "entities/xvg/SWFShapeExporter.h"

#include "render/shapes/Shape2D.h"
#include "swf/reader/FILLSTYLE.h"

#include <gtest/gtest.h>

namespace swfshape_exporter_test {

using zavra::Color;
using zavra::render::FillStyle;
using zavra::render::PathCommand;
using zavra::xvg::ConvertFillStyle;
using zavra::xvg::ConvertLineStyle;
using xvg::swf::FILLSTYLE;
using xvg::swf::LINESTYLE2;

xvg::swf::RGBA Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return {r, g, b, a}; }

// Turns each ratio into one opaque record whose red is the ratio and whose blue is 255 minus it,
// so a stop's colour tells which record it came from: ratio 255 gives pure red, ratio 0 pure blue.
// The count is kept equal to the number of records, and the matrix is left at its default.
FILLSTYLE Gradient(uint8_t type, std::vector<uint8_t> ratios, uint8_t spread = 0) {
    FILLSTYLE f;
    f.type = type;
    for (uint8_t r : ratios) f.gradient.records.push_back({r, Rgba(r, 0, 255 - r, 255)});
    f.gradient.count = static_cast<uint8_t>(ratios.size());
    f.gradient.spreadMode = spread;
    return f;
}

TEST(SWFShapeExporter, VisitorCallsBecomeDrawingCalls) {
    // A red 20 x 20 twip square at the origin, then a line run.
    zavra::xvg::XVGShape entry;
    // Cleared first, so that the non-null check below proves the exporter's constructor makes the
    // shape.
    entry.shape.reset();
    {
        // The scale 0.05 is 1 / 20, from twips to units: the 20 twip square becomes 1 x 1.
        zavra::xvg::SWFShapeExporter exporter(entry, 0.05);
        ASSERT_NE(entry.shape, nullptr);
        FILLSTYLE red;
        red.color = Rgba(255, 0, 0, 255);
        LINESTYLE2 line;
        line.width = 40;
        line.color = Rgba(0, 0, 255, 255);
        // Absolute positions in twips. The first four go round the square and back to the origin;
        // p[4] starts the line run, p[5] is its control point, and p[0] is used again as its end.
        const int32_t p[][2] = {{20, 0}, {20, 20}, {0, 20}, {0, 0}, {5, 5}, {10, 0}};
        exporter.BeginShape();
        exporter.BeginFills();
        exporter.BeginFillPath();
        exporter.SetFillStyle(&red);
        // No MoveTo comes before these lines, so the fill has to start at the origin by itself.
        for (int i = 0; i < 4; ++i) exporter.LineTo(p[i]);
        exporter.EndFillPath();
        exporter.EndFills();
        exporter.SetLineStyle(&line);
        exporter.MoveTo(p[4]);
        exporter.CurveTo(p[5], p[0]);
        exporter.EndLinePath();
        exporter.EndShape();
    }
    // The entry keeps the shape after the exporter is gone.
    auto& subPaths = entry.shape->GetSubPaths();
    // Must stop the test when it fails, as sub-paths 0 and 1 are indexed below.
    ASSERT_GE(subPaths.size(), 2u);
    const auto& fill = subPaths[0];
    EXPECT_TRUE(fill.closed);
    EXPECT_EQ(fill.fill, FillStyle(Color(1, 0, 0, 1)));
    // Four LineTo calls give the four 2s; the leading 1 is the path's start, which was not asked
    // for by a MoveTo call.
    EXPECT_EQ(fill.commands, (std::vector<int32_t>{1, 2, 2, 2, 2}));
    const zavra::Rectangle& bounds = fill.GetBounds();
    EXPECT_EQ(bounds, zavra::Rectangle(0, 0, 1, 1));
    const auto& line = subPaths[1];
    EXPECT_FALSE(line.closed);
    // 40 twips * 0.05 = 2 units.
    EXPECT_DOUBLE_EQ(line.stroke.width, 2.0);
    EXPECT_EQ(line.commands, (std::vector<int32_t>{int32_t(PathCommand::MoveTo), int32_t(PathCommand::QuadTo)}));
    // Point 0 belongs to the MoveTo, so the curve's control and end are points 1 and 2: (10, 0)
    // and (20, 0) twips scaled by 0.05.
    EXPECT_EQ(line.points[1], (zavra::Vector2<double>(0.5, 0.0)));
    EXPECT_EQ(line.points[2], (zavra::Vector2<double>(1.0, 0.0)));
}

TEST(SWFShapeExporter, FillStyles) {
    FILLSTYLE linear = Gradient(0x10, {0, 255});
    const FillStyle l = ConvertFillStyle(linear, 0.05);
    EXPECT_EQ(l.units, 1);
    // A linear gradient runs from -16384 to 16384 along x in gradient units; with the default
    // matrix the ends are 16384 * 0.05 = 819.2 on either side.
    EXPECT_DOUBLE_EQ(l.x0, -819.2);
    EXPECT_DOUBLE_EQ(l.x1, 819.2);
    EXPECT_DOUBLE_EQ(l.y0, 0.0);
    EXPECT_DOUBLE_EQ(l.radius, 0.0);
    ASSERT_EQ(l.stops.size(), 2u);
    EXPECT_EQ(l.stops[0].offset, 0.0);
    EXPECT_EQ(l.stops[1].offset, 1.0);
    EXPECT_EQ(l.stops[1].color, Color(1, 0, 0, 1));

    // A moved, rotated gradient: its ends go through the matrix.
    FILLSTYLE turned = Gradient(0x10, {0, 128});
    // Both scales are 0 and the third value carries gradient x into y, so the gradient turns
    // upright: x is 200 * 0.05 = 10 at the start, and y runs from (-8192 + 400) * 0.05 = -389.6 to
    // 429.6.
    turned.matrix = {0.0f, 0.0f, 0.5f, -0.5f, 200.0f, 400.0f};
    const FillStyle t = ConvertFillStyle(turned, 0.05);
    EXPECT_NEAR(t.x0, 10.0, 1e-9);
    EXPECT_NEAR(t.y0, (-16384 * 0.5 + 400) * 0.05, 1e-9);
    EXPECT_NEAR(t.y1, (16384 * 0.5 + 400) * 0.05, 1e-9);
    EXPECT_NEAR(t.stops[1].offset, 128 / 255.0, 1e-12);

    // Radial: centre (0, 0), radius 16384 in gradient units, the matrix
    // (scales 0.05) to shape units; its inverse is what the style stores.
    const FillStyle r = ConvertFillStyle(Gradient(0x12, {10}), 0.05);
    EXPECT_EQ(r.stops.size(), 1u);
    EXPECT_DOUBLE_EQ(r.radius, 16384.0);
    EXPECT_DOUBLE_EQ(r.x1, 0.0);
    EXPECT_DOUBLE_EQ(r.x0, 0.0);
    // The matrix scales by 0.05, so the scale entries of its inverse are 1 / 0.05 = 20.
    EXPECT_FLOAT_EQ(r.inverseMatrix[0], 20.0f);
    EXPECT_FLOAT_EQ(r.inverseMatrix[4], 20.0f);
    FILLSTYLE focal = Gradient(0x13, {0, 255});
    focal.gradient.focalPoint = -0.5f;
    // The focal point is a fraction of the radius and stays in gradient units: -0.5 * 16384 =
    // -8192, not multiplied by 0.05.
    EXPECT_DOUBLE_EQ(ConvertFillStyle(focal, 0.05).x0, -8192.0);

    // Modes 0 to 2 keep their number, and mode 3 falls to the same spread as mode 2.
    for (auto [mode, spread] : {std::pair{0, 0}, {1, 1}, {2, 2}, {3, 2}})
        EXPECT_EQ(ConvertFillStyle(Gradient(0x10, {0}, static_cast<uint8_t>(mode)), 1.0).spread, spread) << mode;

    // Bitmap fills and unknown types are opaque magenta.
    for (uint8_t type : {0x40, 0x41, 0x43, 0x11, 0x20}) {
        FILLSTYLE f;
        f.type = type;
        EXPECT_EQ(ConvertFillStyle(f, 0.05), FillStyle(Color(1, 0, 1, 1))) << int(type);
    }
    // DefineShape and DefineShape2 colours arrive with alpha 255.
    FILLSTYLE solid;
    solid.color = Rgba(0, 51, 255, 128);
    // The packed colour has red in the high byte: 0, 51 = 0x33, 255 = 0xFF, and alpha 128 = 0x80,
    // which is kept.
    EXPECT_EQ(ConvertFillStyle(solid, 0.05), FillStyle(Color::FromRGBA(0x0033FF80)));
}

TEST(SWFShapeExporter, LineStyles) {
    struct Case {
        const char* name;
        uint8_t startCap, endCap, join;
        uint16_t miter;
        int32_t cap, expectedJoin;
        double miterLimit;
    };
    // Read from a default stroke, so the cases follow the renderer if its default changes.
    const double defaultLimit = zavra::render::StrokeStyle().miterLimit;
    // The cap comes from the start cap even where the end cap differs. Joins 1 and 2 swap numbers
    // between the two sides. The miter factor is 8.8 fixed point, 0x0180 = 384 / 256 = 1.5, and
    // counts just for join 2; the other joins keep the default limit.
    const Case cases[] = {
        {"round", 0, 0, 0, 0x0300, 0, 0, defaultLimit},
        {"noneCapBevel", 1, 2, 1, 0x0300, 1, 2, defaultLimit},
        {"squareCapMiter", 2, 0, 2, 0x0300, 2, 1, 3.0},
        {"miterFraction", 0, 0, 2, 0x0180, 0, 1, 1.5},
    };
    for (const Case& c : cases) {
        LINESTYLE2 line;
        line.width = 0;
        line.color = Rgba(0, 255, 0, 255);
        line.startCapStyle = c.startCap;
        line.endCapStyle = c.endCap;
        line.joinStyle = c.join;
        line.miterLimitFactor = c.miter;
        const auto stroke = ConvertLineStyle(line, 0.05);
        EXPECT_EQ(stroke.width, 0.0) << "a hairline stays one: " << c.name;
        EXPECT_EQ(stroke.cap, c.cap) << c.name;
        EXPECT_EQ(stroke.join, c.expectedJoin) << c.name;
        EXPECT_EQ(stroke.miterLimit, c.miterLimit) << c.name;
        EXPECT_EQ(stroke.fill, FillStyle(Color(0, 1, 0, 1))) << c.name;
    }
    LINESTYLE2 filled;
    filled.width = 100;
    // With this flag the stroke is painted by fillStyle rather than by the line's colour.
    filled.hasFill = true;
    filled.fillStyle = Gradient(0x10, {0, 255});
    const auto stroke = ConvertLineStyle(filled, 0.05);
    EXPECT_DOUBLE_EQ(stroke.width, 5.0);
    EXPECT_EQ(stroke.fill.stops.size(), 2u);
    filled.fillStyle.type = 0x41;
    // A stroke's fill goes through the same fallback as a shape's: a bitmap type gives magenta.
    EXPECT_EQ(ConvertLineStyle(filled, 0.05).fill, FillStyle(Color(1, 0, 1, 1)));
}

}  // namespace swfshape_exporter_test
