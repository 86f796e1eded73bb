// The vector shapes of frames and shapes (brackets, rounded and sharp
// rectangles, rings and filled ellipses, triangles) as tables of drawing
// commands, worked out by hand from their geometry or checked against a
// property the outline must have (a rounded corner's midpoint lies on its
// circle), their paint, and their hit tests inside, on the edge and outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <map>
#include <functional>
#include <numbers>

#include "ViewFixtures.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ArrowView.h"
#include "viewer/views/BracketView.h"
#include "viewer/views/EllipseView.h"
#include "viewer/views/LineView.h"
#include "viewer/views/RectangleView.h"
#include "viewer/views/TriangleView.h"
#include "viewer/views/ViewSet.h"

namespace zavra::viewer {
namespace shape_views_test {

using namespace test;
using test::xml::Kind;
using test::xml::Prop;

// The sweep of a full circle in radians. The ring test expects it positive for the outer arc and
// negated for the hole's arc.
constexpr double kTwoPi = 2.0 * std::numbers::pi;
const Color kRed(0.8f, 0.1f, 0.2f, 1.0f);

// A solid fill and no border.
void PaintSolid(HasFill& fill, HasBorder& border) {
    // The view reads its paint from the object, so the tests call this before they make the view.
    // Frames are passed twice, since one object is both the fill and the border.
    fill.fillType = FillKind::Solid;
    fill.color = kRed;
    // The opacity is kept apart from the colour, whose own alpha is 1. The two meet in the drawn
    // fill, which the bracket test expects to be kRed with alpha 0.5.
    fill.alpha = 0.5;
    // A negative thickness means no stroke at all, so tests that want a border must set one after
    // this call.
    border.borderThickness = -1;
}

// A point in the object's own coordinates, with the origin at its centre and y growing downwards,
// and whether it should hit. A 200 by 140 frame thus spans -100 to 100 and -70 to 70.
struct HitCase {
    Vector2d point;
    bool hit;
};

// Checks the points one after another without stopping at a miss, so one run reports each wrong
// point with its coordinates.
void ExpectHits(const EntityView& view, const std::vector<HitCase>& cases) {
    for (const HitCase& c : cases) {
        EXPECT_EQ(view.HitTest(c.point), c.hit) << "at (" << c.point.x << ", " << c.point.y << ")";
    }
}

// Builds the XML of a generic zShape whose shapeType picks the figure. Tests set it beside the
// dedicated kind, such as zTriangle, to show that one view class draws both alike.
std::string ShapeOfType(const std::string& id, const char* type, double width, double height) {
    return Kind("zShape", id, Size(width, height) + Prop("shapeType", "<xEnum type=\"shapeType\" value=\"" +
                                                                         std::string(type) + "\"/>"));
}

// Thickness and arm length scale with the frame: the unit is the shorter side over 20, here 140 /
// 20 = 7, and the bar is thickness x unit / 10 = 7. The arm's 20 is counted from the bar's inner
// edge, so it ends at x = -100 + 7 + 20 = -73.
TEST(BracketView, TwoFilledBracketsOfTheFramesThicknessAndArmLength) {
    auto s = LoadViewScene(Kind("zBracketFrame", "b", Size(200, 140)));
    auto& frame = s->Get<ZBracketFrame>("b");
    PaintSolid(frame, frame);
    frame.thickness = 10;  // unit 7, bar 7; arms min(140 / 7, 200 / 4) = 20
    BracketView view(s->renderScene, frame);
    const auto subs = DrawnSubPaths(view);
    // Fatal on purpose: the lines below index both sub-paths, which a shorter list would not have.
    ASSERT_EQ(subs.size(), 2u);
    // The outline starts at the outer top corner, runs along the top arm, down the inner side of
    // the bar at x = -93 and back up the outer side. The last line returns to the start
    // explicitly, although the sub-path is also marked closed.
    ExpectOps(OpsOf(*subs[0]), {{kMove, {{-100, -70}}},
                                {kLine, {{-73, -70}}},
                                {kLine, {{-73, -63}}},
                                {kLine, {{-93, -63}}},
                                {kLine, {{-93, 63}}},
                                {kLine, {{-73, 63}}},
                                {kLine, {{-73, 70}}},
                                {kLine, {{-100, 70}}},
                                {kLine, {{-100, -70}}}});
    // The left bracket with every x negated. The points keep their order, so this outline runs
    // round the opposite way.
    ExpectOps(OpsOf(*subs[1]), {{kMove, {{100, -70}}},
                                {kLine, {{73, -70}}},
                                {kLine, {{73, -63}}},
                                {kLine, {{93, -63}}},
                                {kLine, {{93, 63}}},
                                {kLine, {{73, 63}}},
                                {kLine, {{73, 70}}},
                                {kLine, {{100, 70}}},
                                {kLine, {{100, -70}}}});
    for (const render::SubPath* sub : subs) {
        EXPECT_TRUE(sub->closed);
        EXPECT_EQ(sub->fill, render::FillStyle::Solid(kRed.WithAlpha(0.5)));
        EXPECT_FALSE(sub->stroke.IsDrawn());
    }
    // The hit area is not the drawn outline: the arm is drawn as far as x = -73, yet x = -79
    // already misses. Outer edges count as hits and the bar's inner edge does not, so -100 hits
    // while -93 misses.
    ExpectHits(view, {
                         {{0, 0}, false},      // the middle
                         {{-97, 0}, true},     // the left bar
                         {{-100, 0}, true},    // its outer edge
                         {{-93.1, 0}, true},   // just outside its inner edge
                         {{-93, 0}, false},    // the inner edge belongs to the hole
                         {{97, 30}, true},     // the right bar
                         {{-85, -68}, true},   // the left bracket's top arm
                         {{-85, 68}, true},    // its bottom arm
                         {{-79, -68}, false},  // past the arm's hit length
                         {{0, -68}, false},    // between the arms
                         {{-100.1, 0}, false}, // outside
                         {{-97, 70.1}, false},
                     });
}

// The stroke belongs to each bracket's own sub-path, so both must carry the same width and colour.
TEST(BracketView, ABorderWithAWidthOutlinesBothBrackets) {
    auto s = LoadViewScene(Kind("zBracketFrame", "b", Size(200, 140)));
    auto& frame = s->Get<ZBracketFrame>("b");
    PaintSolid(frame, frame);
    frame.thickness = 10;
    // This has to follow PaintSolid, which sets the thickness to -1 and would otherwise wipe the
    // border out again.
    PaintBorder(frame, 2, Color(0, 0, 1, 1), 1);
    BracketView view(s->renderScene, frame);
    for (const render::SubPath* sub : DrawnSubPaths(view)) {
        EXPECT_EQ(sub->stroke.width, 2);
        EXPECT_EQ(sub->stroke.fill, render::FillStyle::Solid(Color(0, 0, 1, 1)));
    }
}

// The corner radius scales with the shorter side: the unit is 60 / 20 = 3. Straight edges
// therefore end 6 short of each corner, at x = 44 and y = 24, and a cubic joins them.
TEST(RectangleView, RoundedCornersAreQuarterCirclesOfTheFrameRadius) {
    auto s = LoadViewScene(Kind("zRectangleFrame", "r", Size(100, 60)));
    auto& frame = s->Get<ZRectangleFrame>("r");
    PaintSolid(frame, frame);
    frame.HasRadius::radius = 40;  // unit 3: corner radius 40 x 3 / 20 = 6
    RectangleView view(s->renderScene, frame);
    const auto subs = DrawnSubPaths(view);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_TRUE(subs[0]->closed);
    // Control points of the usual cubic approximation of a quarter circle: they lie
    // 0.5522847498308 of the way from the point where the edge ends to the sharp corner, 44
    // towards 50 here and 24 towards 30 below.
    const double c = 47.313708498984795;  // 44 + 6 x 0.5522847498308
    const double d = 27.3137084989848;    // 24 + 6 x 0.5522847498308
    ExpectOps(OpsOf(*subs[0]), {{kMove, {{-44, -30}}},
                                {kLine, {{44, -30}}},
                                {kCubic, {{c, -30}, {50, -d}, {50, -24}}},
                                {kLine, {{50, 24}}},
                                {kCubic, {{50, d}, {c, 30}, {44, 30}}},
                                {kLine, {{-44, 30}}},
                                {kCubic, {{-c, 30}, {-50, d}, {-50, 24}}},
                                {kLine, {{-50, -24}}},
                                {kCubic, {{-50, -d}, {-c, -30}, {-44, -30}}}},
              1e-12);
    // The factor puts each corner curve's midpoint on its circle.
    const std::vector<Op> ops = OpsOf(*subs[0]);
    // Listed in the order in which the outline reaches its corners: top right, bottom right,
    // bottom left, top left. The counter below relies on that order.
    const Vector2d centres[] = {{44, -24}, {44, 24}, {-44, 24}, {-44, -24}};
    int corner = 0;
    // Starts at 1 because a curve's start is read from the command before it, and the first
    // command is the move.
    for (size_t i = 1; i < ops.size(); ++i) {
        if (ops[i].command != kCubic) continue;
        // A cubic stores two control points and its end. Its start is wherever the previous
        // command ended.
        const Vector2d p0 = ops[i - 1].points.back();
        const auto& q = ops[i].points;
        // The curve at t = 1/2, where the weights are 1, 3, 3, 1 over 8. At the top right corner x
        // = (44 + 3 x 47.3137 + 3 x 50 + 50) / 8 = 48.2426, which is 4.2426 from the centre; y
        // differs by as much, and the hypotenuse is 6.
        const Vector2d mid((p0.x + 3 * q[0].x + 3 * q[1].x + q[2].x) / 8, (p0.y + 3 * q[0].y + 3 * q[1].y + q[2].y) / 8);
        const Vector2d centre = centres[corner++];
        EXPECT_NEAR(std::hypot(mid.x - centre.x, mid.y - centre.y), 6.0, 1e-9);
    }
    // Without this the loop would also pass if it had met no curve at all.
    EXPECT_EQ(corner, 4);
    // Hits go by the bounding rectangle, edges included. The point (50, 30) hits even though the
    // rounded corner is drawn inside it.
    ExpectHits(view, {{{0, 0}, true}, {{50, 30}, true}, {{-50, -30}, true}, {{50.01, 0}, false}, {{0, -30.01}, false}});
}

// The rectangle's shape whole (its contour, paint, flags and the empty
// sub-path after it) equals the one the shape's own calls build step by
// step, for sizes the shape takes and for ones whose coordinates it refuses
// (each such call is dropped on its own), with a border, without one and
// with one too wide to draw.
TEST(RectangleView, TheShapeEqualsTheOneItsCallsBuildStepByStep) {
    // One size, radius and border to compare. A border of -1 means none.
    struct Case {
        const char* name;
        double width, height, radius, border;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The radius past the half sides gives 400 x 1 / 20 = 20 against half sides of 15 and 10, so
    // edges run backwards. The negative width gives a negative radius, 10 x -2.5 / 20 = -1.25.
    // Neither is clamped in the expected outline. A width of 4e9 puts the corners at x = 2e9
    // either side.
    const Case cases[] = {
        {"rounded", 100, 60, 40, -1},
        {"sharp with a border", 80, 40, 0, 2},
        {"radius past the half sides", 30, 20, 400, 3},
        {"empty", 0, 0, 0, -1},
        {"negative", -50, 20, 10, 1},
        {"beyond the shape's range", 4e9, 20, 0, -1},
        {"one side not a number", nan, 20, 10, 2},
        {"infinite", inf, 10, 0, -1},
        {"a border too wide to draw", 50, 50, 0, 2e9},
    };
    constexpr double kKappa = 0.5522847498308;
    constexpr double kRest = 0.4477152501692;
    // Weighs the sharp corner against the edge's end; the two weights add up to 1. With 50 and 44
    // it gives 27.6142 + 19.6995 = 47.3137. The points are compared bit for bit below, so
    // rewriting this as an equivalent formula could change the last digit and fail the test.
    const auto mix = [](double corner, double tangent) { return corner * kKappa + tangent * kRest; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loaded at a harmless size first. The odd values are then written straight into the
        // object, so NaN and infinity need not pass through the XML.
        auto s = LoadViewScene(Kind("zRectangleFrame", "r", Size(10, 10)));
        auto& frame = s->Get<ZRectangleFrame>("r");
        PaintSolid(frame, frame);
        frame.width = c.width;
        frame.height = c.height;
        frame.HasRadius::radius = c.radius;
        frame.borderThickness = c.border;
        frame.borderColor = Color(0, 0, 1, 1);
        RectangleView view(s->renderScene, frame);
        const auto shapes = ShapesOf(view);
        ASSERT_EQ(shapes.size(), 1u);

        const double hw = c.width / 2, hh = c.height / 2;
        // The shorter side over 20 is the unit, and the radius counts twentieths of it. With a NaN
        // width std::min returns its first argument, because the comparison is false, so the
        // radius becomes NaN as well.
        const double r = c.radius * (std::min(c.width, c.height) / 20.0) / 20.0;
        render::Shape2D expected;
        // The paint comes from the same conversion functions for any object, so this test is about
        // the geometry and the sequence of calls rather than the conversion itself.
        expected.SetFillStyle(CreateFillStyle(frame));
        // A width of -1 is the mark for no border. In that case the stroke is left as a new shape
        // has it.
        if (CreateStrokeStyle(frame).width != -1.0) expected.SetStrokeStyle(CreateStrokeStyle(frame));
        expected.BeginClosedPath();
        // The path starts where the top edge begins, just after the top left corner, and goes
        // round by way of the right, bottom and left sides. The calls stay separate because each
        // may be refused on its own, leaving the others in place.
        expected.MoveTo(r - hw, -hh);
        expected.LineTo(hw - r, -hh);
        expected.CubicTo(mix(hw, hw - r), -hh, hw, mix(-hh, r - hh), hw, r - hh);
        expected.LineTo(hw, hh - r);
        expected.CubicTo(hw, mix(hh, hh - r), mix(hw, hw - r), hh, hw - r, hh);
        expected.LineTo(r - hw, hh);
        expected.CubicTo(mix(-hw, r - hw), hh, -hw, mix(hh, hh - r), -hw, hh - r);
        expected.LineTo(-hw, r - hh);
        expected.CubicTo(-hw, mix(-hh, r - hh), mix(-hw, r - hw), -hh, r - hw, -hh);
        expected.BeginPath();

        const std::vector<render::SubPath>& got = shapes[0]->GetSubPaths();
        const std::vector<render::SubPath>& want = expected.GetSubPaths();
        // Fatal, as is the point count below, since the loops index both lists by the size of the
        // first.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].commands, want[i].commands);
            ASSERT_EQ(got[i].points.size(), want[i].points.size());
            for (size_t k = 0; k < got[i].points.size(); ++k) {
                // Compares bits rather than values, which tells -0.0 from 0.0 and would let
                // identical NaNs match. The empty case needs it: there the top edge's y is -hh =
                // -0.0, while the first corner ends at r - hh = 0.0.
                EXPECT_EQ(std::memcmp(&got[i].points[k], &want[i].points[k], sizeof(got[i].points[k])), 0) << k;
            }
            EXPECT_EQ(got[i].closed, want[i].closed);
            EXPECT_EQ(got[i].subPathTag, want[i].subPathTag);
            EXPECT_EQ(got[i].fill, want[i].fill);
            EXPECT_EQ(got[i].stroke, want[i].stroke);
        }
    }
}

// One view class draws three kinds of object, and the same table has to hold for each of them.
// Only the frame has its radius set to 0 here; the square and the shape are expected to be sharp
// without it.
TEST(RectangleView, NoRadiusSquaresAndRectangleShapesHaveSharpCorners) {
    auto s = LoadViewScene(Kind("zRectangleFrame", "frame", Size(80, 40)) + Kind("zSquare", "square", Size(80, 40)) +
                           ShapeOfType("shape", "rectangle", 80, 40));
    auto& frame = s->Get<ZRectangleFrame>("frame");
    frame.HasRadius::radius = 0;
    auto& square = s->Get<ZSquare>("square");
    auto& shape = s->Get<ZShape>("shape");
    PaintSolid(frame, frame);
    PaintSolid(square, square);
    PaintSolid(shape, shape);
    RectangleView views[] = {{s->renderScene, frame}, {s->renderScene, square}, {s->renderScene, shape}};
    for (const RectangleView& view : views) {
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        // Every corner curve collapses onto its corner.
        ExpectOps(OpsOf(*subs[0]), {{kMove, {{-40, -20}}},
                                    {kLine, {{40, -20}}},
                                    {kCubic, {{40, -20}, {40, -20}, {40, -20}}},
                                    {kLine, {{40, 20}}},
                                    {kCubic, {{40, 20}, {40, 20}, {40, 20}}},
                                    {kLine, {{-40, 20}}},
                                    {kCubic, {{-40, 20}, {-40, 20}, {-40, 20}}},
                                    {kLine, {{-40, -20}}},
                                    {kCubic, {{-40, -20}, {-40, -20}, {-40, -20}}}});
    }
}

// One hit table serves the filled circles and the ring: entries written as !c.ring are inside a
// disc but in the hole of a ring. Zero and negative thickness both mean filled.
TEST(EllipseView, ACircleIsOneFullArcFilledOrARingWithAHole) {
    struct Case {
        const char* name;
        double thickness;
        bool ring;
    };
    // Radius 50: unit 5, so thickness 10 makes a ring 5 wide.
    const Case cases[] = {{"filled", 0, false}, {"negative thickness", -3, false}, {"ring", 10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = LoadViewScene(Kind("zCircle", "c", Prop("radius", xml::Dbl(50))));
        auto& circle = s->Get<ZCircle>("c");
        PaintSolid(circle, circle);
        circle.thickness = c.thickness;
        EllipseView view(s->renderScene, circle);
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_TRUE(subs[0]->closed) << "filled, so closed";
        // With the even-odd rule the inner contour cuts a hole whichever way it runs.
        EXPECT_EQ(subs[0]->subPathTag, render::kWindingEvenOdd);
        std::vector<Op> ops = OpsOf(*subs[0]);
        // Drop the closing pieces the shape adds where an arc's end misses
        // its start by rounding.
        std::erase_if(ops, [](const Op& op) { return op.command == kLine; });
        // The arc's points are its centre, its sweep and its end. The end equals the start at
        // (-50, 0), since the sweep is a full turn.
        std::vector<Op> expected = {{kMove, {{-50, 0}}}, {kArc, {{0, 0}, {kTwoPi, 0}, {-50, 0}}}};
        // The hole's radius is 50 - 5 = 45. It is a second move and arc inside the same sub-path,
        // turning the other way, and not a sub-path of its own.
        if (c.ring) {
            expected.push_back({kMove, {{-45, 0}}});
            expected.push_back({kArc, {{0, 0}, {-kTwoPi, 0}, {-45, 0}}});
        }
        ExpectOps(ops, expected, 1e-9);
        // The hits follow the true circle: (35, 35) is 49.5 from the centre and (36, 36) is 50.9.
        // The outer edge at 50 belongs to the shape, the inner edge at 45 does not.
        ExpectHits(view, {
                             {{0, 0}, !c.ring},  // the centre
                             {{35, 35}, true},
                             {{36, 36}, false},
                             {{50, 0}, true},  // the outer edge
                             {{0, -50}, true},
                             {{50.01, 0}, false},
                             {{47, 0}, true},
                             {{45, 0}, !c.ring},  // the hole's edge misses
                             {{0, 44.9}, !c.ring},
                         });
    }
}

// An uneven width and height are drawn with two cubics, top to bottom on the right and back up on
// the left, in place of the circle's arc.
TEST(EllipseView, AnOvalIsTwoCubicHalvesAndItsRingTwoNestedOnes) {
    auto s = LoadViewScene(Kind("zCircleFrame", "frame", Size(100, 50)) + ShapeOfType("shape", "oval", 100, 50));
    auto& frame = s->Get<ZCircleFrame>("frame");
    auto& shape = s->Get<ZShape>("shape");
    PaintSolid(frame, frame);
    PaintSolid(shape, shape);
    frame.thickness = 10;  // unit 2.5: a ring 2.5 wide
    shape.thickness = 0;
    EllipseView ring(s->renderScene, frame);
    EllipseView filled(s->renderScene, shape);
    // With both control points at x = c, the curve's middle lies at 6c / 8, so c must be 4/3 of
    // the half width to reach it: 6 x 66.667 / 8 = 50.
    const double c = 66.66666666666667;  // 4/3 x 50
    const std::vector<Op> outer = {{kMove, {{0, -25}}},
                                   {kCubic, {{c, -25}, {c, 25}, {0, 25}}},
                                   {kCubic, {{-c, 25}, {-c, -25}, {0, -25}}}};
    const auto filledSubs = DrawnSubPaths(filled);
    ASSERT_EQ(filledSubs.size(), 1u);
    EXPECT_TRUE(filledSubs[0]->closed);
    ExpectOps(OpsOf(*filledSubs[0]), outer);
    const auto ringSubs = DrawnSubPaths(ring);
    ASSERT_EQ(ringSubs.size(), 1u);
    // The ring repeats the filled outline and appends the inner one to the same sub-path. The
    // inner half axes are 50 - 2.5 = 47.5 and 25 - 2.5 = 22.5.
    std::vector<Op> both = outer;
    const double ci = 63.333333333333336;  // 4/3 x 47.5
    both.push_back({kMove, {{0, -22.5}}});
    both.push_back({kCubic, {{ci, -22.5}, {ci, 22.5}, {0, 22.5}}});
    both.push_back({kCubic, {{-ci, 22.5}, {-ci, -22.5}, {0, -22.5}}});
    ExpectOps(OpsOf(*ringSubs[0]), both);
    // The point (40, 15) lies exactly on the ellipse, as 0.8 squared plus 0.6 squared is 1, and
    // edge points hit. For (45, 15) the sum is 0.81 + 0.36 = 1.17, so it misses.
    ExpectHits(filled, {{{0, 0}, true}, {{50, 0}, true}, {{0, 25}, true}, {{40, 15}, true}, {{45, 15}, false}});
    // The ring covers x from 47.5 to 50 on the long axis and y from 22.5 to 25 on the short one.
    // As with the circle, its inner edge misses.
    ExpectHits(ring, {{{0, 0}, false}, {{48.75, 0}, true}, {{0, 24}, true}, {{0, 22.5}, false}, {{50, 0}, true},
                      {{50.01, 0}, false}});
}

// A zero side, a negative side and a zero radius all leave the view without a render entity.
// Callers of GetRenderEntity must therefore expect null, and even the centre does not hit.
TEST(EllipseView, NothingIsDrawnOrHitWithoutAnArea) {
    auto s = LoadViewScene(Kind("zCircleFrame", "flat", Size(0, 50)) + Kind("zCircleFrame", "inverted", Size(40, -5)) +
                           Kind("zCircle", "point", Prop("radius", xml::Dbl(0))));
    for (const char* id : {"flat", "inverted"}) {
        auto& frame = s->Get<ZCircleFrame>(id);
        EllipseView view(s->renderScene, frame);
        EXPECT_EQ(view.GetRenderEntity(), nullptr) << id;
        EXPECT_FALSE(view.HitTest({0, 0})) << id;
    }
    EllipseView point(s->renderScene, s->Get<ZCircle>("point"));
    EXPECT_EQ(point.GetRenderEntity(), nullptr);
    EXPECT_FALSE(point.HitTest({0, 0}));
}

// Once the ring's width reaches the radius, or the smaller half axis of an oval, there is no hole
// left. An inner contour would then have a zero or negative size, so none may be drawn.
TEST(EllipseView, ARingAtLeastAsThickAsTheRadiusIsAWholeDisc) {
    // Radius 10: unit 1; thickness 200 makes a ring 20 wide.
    auto s = LoadViewScene(Kind("zCircle", "c", Prop("radius", xml::Dbl(10))) + Kind("zCircleFrame", "o", Size(20, 12)));
    auto& circle = s->Get<ZCircle>("c");
    PaintSolid(circle, circle);
    circle.thickness = 200;
    auto& oval = s->Get<ZCircleFrame>("o");
    PaintSolid(oval, oval);
    oval.thickness = 200;  // unit 0.6: 12 wide, more than the half height
    // The pointers are raw because the elements of an initializer list cannot be moved out into
    // unique_ptrs. Each pass takes ownership of its view first.
    for (EllipseView* view : {new EllipseView(s->renderScene, circle), new EllipseView(s->renderScene, oval)}) {
        std::unique_ptr<EllipseView> owned(view);
        const auto subs = DrawnSubPaths(*view);
        ASSERT_EQ(subs.size(), 1u);
        int moves = 0;
        // A hole would begin with a move of its own, so counting the moves counts the contours.
        for (const Op& op : OpsOf(*subs[0])) moves += op.command == kMove ? 1 : 0;
        EXPECT_EQ(moves, 1) << "no inner contour";
        EXPECT_TRUE(view->HitTest({0, 0}));
        EXPECT_TRUE(view->HitTest({3, 1}));
    }
}

// The zTriangle and the zShape of type triangle must give the same outline and hits. Unlike the
// rectangle, the triangle tests its real sides: points within its bounds but beside the slope
// miss.
TEST(TriangleView, ApexAtTheTopCentreAndHitsInsideOrOnTheEdges) {
    auto s = LoadViewScene(Kind("zTriangle", "t", Size(100, 80)) + ShapeOfType("s", "triangle", 100, 80));
    auto& triangle = s->Get<ZTriangle>("t");
    auto& shape = s->Get<ZShape>("s");
    PaintSolid(triangle, triangle);
    PaintSolid(shape, shape);
    TriangleView views[] = {{s->renderScene, triangle}, {s->renderScene, shape}};
    for (const TriangleView& view : views) {
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_TRUE(subs[0]->closed);
        ExpectOps(OpsOf(*subs[0]),
                  {{kMove, {{0, -40}}}, {kLine, {{50, 40}}}, {kLine, {{-50, 40}}}, {kLine, {{0, -40}}}});
        // The right side runs from (0, -40) to (50, 40), so at y = 0 it is at x = 25. That point
        // hits as an edge point and (26, 0) misses.
        ExpectHits(view, {
                             {{0, 0}, true},
                             {{0, -40}, true},    // the apex
                             {{25, 0}, true},     // on the right side
                             {{-25, 0}, true},    // on the left side
                             {{-50, 40}, true},   // a base corner
                             {{0, 40}, true},     // on the base
                             {{26, 0}, false},    // just right of it
                             {{-26, 0}, false},
                             {{0, 40.01}, false},
                             {{-49, -39}, false}, // inside the bounds only
                             {{49, -39}, false},
                         });
    }
}

// At size 0 the three corners coincide. The side of any point relative to a zero-length edge comes
// out as 0, so a test by sides alone would take the whole plane for an edge. The single point at
// the origin still hits, unlike a flat ellipse.
TEST(TriangleView, AFlatTriangleIsNotHitEverywhere) {
    auto s = LoadViewScene(Kind("zTriangle", "t", Size(0, 0)));
    TriangleView view(s->renderScene, s->Get<ZTriangle>("t"));
    EXPECT_TRUE(view.HitTest({0, 0}));
    EXPECT_FALSE(view.HitTest({5, 5}));
    EXPECT_FALSE(view.HitTest({-300, 1000}));
}

// Follows one square's paint, draw order and bounds from the object through the view to the render
// entity.
TEST(ShapeViews, TheObjectsPaintReachesTheOutline) {
    auto s = LoadViewScene(Kind("zSquare", "sq", Size(10, 10)));
    auto& square = s->Get<ZSquare>("sq");
    PaintGradient(square, Color(1, 0, 0, 1), 0.25, Color(0, 1, 0, 1), 0.75);
    // A thickness other than -1 shows that the stroke does not just copy the object's value: -0.5
    // must come out as a width of -1.
    square.borderThickness = -0.5;  // no stroke
    RectangleView view(s->renderScene, square);
    const auto subs = DrawnSubPaths(view);
    ASSERT_EQ(subs.size(), 1u);
    // Each end's separate opacity ends up as the alpha of its colour, 0.25 for the red and 0.75
    // for the green.
    EXPECT_EQ(subs[0]->fill, render::FillStyle::TwoColor(Color(1, 0, 0, 0.25f), Color(0, 1, 0, 0.75f)));
    EXPECT_FALSE(subs[0]->stroke.IsDrawn());
    EXPECT_EQ(subs[0]->stroke.width, -1);
    // The render entity follows the object: placed, layered and visible.
    const render::Entity* entity = view.GetRenderEntity();
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetKind(), render::EntityKind::Canvas);
    // The draw order fills the upper 32 bits of the depth, so it outweighs whatever the lower bits
    // hold when depths are compared.
    EXPECT_EQ(entity->GetDepth() >> 32, static_cast<uint64_t>(square.drawOrder));
    // Making a view registers it in its object. The sharing test below depends on this when it
    // makes a second view for an object that already has one.
    EXPECT_EQ(square.view, &view);
    // Position and size, not two corners: a 10 by 10 square centred on the origin starts at (-5,
    // -5).
    EXPECT_EQ(square.GetLocalBounds(), Rectangle(-5, -5, 10, 10));
}

// A view set gives the shapes and lines alike in kind, size and paint one
// outline,
// and every shape that differs in any one of them an outline of its own:
// each view's outline is the one a view made alone (outside any build)
// makes. A fill kind that is warned about is made, and warned about, for
// each view.
TEST(ShapeViews, ShapesAlikeShareAnOutlineAndTheOthersHaveTheirOwn) {
    // An object, how to paint it once loaded, and the outline it should end up with. Group numbers
    // are mere labels: equal ones must share an outline, and different ones must not.
    struct Case {
        const char* id;
        std::string object;
        std::function<void(ViewScene&)> paint;  // over a solid red fill, no border
        int group;                              // same group: one outline
    };
    const auto square = [](const char* id, double side) { return Kind("zSquare", id, Size(side, side)); };
    const auto line = [](const char* id, double length, double arc) {
        return Kind("zLine", id, Prop("startEndDistance", xml::Dbl(length)) + Prop("arcHeight", xml::Dbl(arc)));
    };
    const auto arrow = [](const char* id, double length, double arc) {
        return Kind("zArrow", id, Prop("startEndDistance", xml::Dbl(length)) + Prop("arcHeight", xml::Dbl(arc)));
    };
    // Returns a painter for later, since the objects exist only after the scene is loaded. It
    // looks the object up by id and finds out at run time whether it has a border.
    const auto solid = [](const char* id) {
        return [id](ViewScene& s) {
            ZObject* object = s.scene.FindEntity(id);
            auto& fill = dynamic_cast<HasFill&>(*object);
            if (auto* border = dynamic_cast<HasBorder*>(object)) {
                PaintSolid(fill, *border);
            } else {  // a line: its fill paints its stroke
                fill.fillType = FillKind::Solid;
                fill.color = kRed;
                fill.alpha = 0.5;
            }
        };
    };
    // For arrows. PaintSolid first removes the border, then the gradient from red to blue replaces
    // the solid fill.
    const auto graded = [](const char* id) {
        return [id](ViewScene& s) {
            auto& a = s.Get<ZArrow>(id);
            PaintSolid(a, a);
            PaintGradient(a, kRed, 0.5, Color(0, 0, 1, 1), 1);
        };
    };
    // Runs two painters in order, so the second can change a single property of what the first has
    // set. That keeps each such case one difference away from the plain one.
    const auto then = [](std::function<void(ViewScene&)> first, std::function<void(ViewScene&)> more) {
        return [first, more](ViewScene& s) {
            first(s);
            more(s);
        };
    };
    // Most cases differ from a plain one in a single respect, such as size, opacity, colour,
    // border, arc or thickness. The two radial squares are alike yet have groups 10 and 11,
    // because their unsupported fill is not shared. The leftward arrow has length -40 and must not
    // share with the one of length 40.
    const Case cases[] = {
        {"a", square("a", 10), solid("a"), 1},
        {"alike", square("alike", 10), solid("alike"), 1},
        {"wider", square("wider", 12), solid("wider"), 2},
        {"fainter", square("fainter", 10),
         then(solid("fainter"), [](ViewScene& s) { static_cast<HasFill&>(s.Get<ZSquare>("fainter")).alpha = 0.25; }), 3},
        {"bluer", square("bluer", 10),
         then(solid("bluer"), [](ViewScene& s) { s.Get<ZSquare>("bluer").color = Color(0, 0, 1, 1); }), 4},
        {"graded", square("graded", 10),
         [](ViewScene& s) {
             // Both ends are the solid fill's own colour and opacity, so this square has the same
             // red throughout. It still needs its own outline, as its kind of fill differs.
             auto& q = s.Get<ZSquare>("graded");
             PaintSolid(q, q);
             PaintGradient(q, kRed, 0.5, kRed, 0.5);
         },
         5},
        {"bordered", square("bordered", 10),
         then(solid("bordered"), [](ViewScene& s) { PaintBorder(s.Get<ZSquare>("bordered"), 2, kRed, 1); }), 6},
        {"bordered alike", square("bordered alike", 10),
         then(solid("bordered alike"),
              [](ViewScene& s) { PaintBorder(s.Get<ZSquare>("bordered alike"), 2, kRed, 1); }),
         6},
        {"border in blue", square("border in blue", 10),
         then(solid("border in blue"),
              [](ViewScene& s) { PaintBorder(s.Get<ZSquare>("border in blue"), 2, Color(0, 0, 1, 1), 1); }),
         7},
        {"circle", Kind("zCircle", "circle", Prop("radius", xml::Dbl(5))), solid("circle"), 8},
        {"circle alike", Kind("zCircle", "circle alike", Prop("radius", xml::Dbl(5))), solid("circle alike"), 8},
        {"triangle", Kind("zTriangle", "triangle", Size(10, 10)), solid("triangle"), 9},
        {"line", line("line", 40, 0), solid("line"), 12},
        {"line alike", line("line alike", 40, 0), solid("line alike"), 12},
        {"longer line", line("longer line", 50, 0), solid("longer line"), 13},
        {"arched line", line("arched line", 40, 5), solid("arched line"), 14},
        {"thicker line", line("thicker line", 40, 0),
         then(solid("thicker line"), [](ViewScene& s) { s.Get<ZLine>("thicker line").thickness = 7; }), 15},
        {"arrow", arrow("arrow", 40, 0), solid("arrow"), 16},
        {"arrow alike", arrow("arrow alike", 40, 0), solid("arrow alike"), 16},
        {"longer arrow", arrow("longer arrow", 50, 0), solid("longer arrow"), 17},
        {"arched arrow", arrow("arched arrow", 40, 5), solid("arched arrow"), 18},
        {"arched arrow alike", arrow("arched arrow alike", 40, 5), solid("arched arrow alike"), 18},
        {"thicker arrow", arrow("thicker arrow", 40, 0),
         then(solid("thicker arrow"), [](ViewScene& s) { s.Get<ZArrow>("thicker arrow").thickness = 7; }), 19},
        {"arrow in blue", arrow("arrow in blue", 40, 0),
         then(solid("arrow in blue"), [](ViewScene& s) { s.Get<ZArrow>("arrow in blue").color = Color(0, 0, 1, 1); }),
         20},
        {"graded arrow", arrow("graded arrow", 40, 0), graded("graded arrow"), 21},
        {"graded arrow alike", arrow("graded arrow alike", 40, 0), graded("graded arrow alike"), 21},
        {"leftward graded arrow", arrow("leftward graded arrow", -40, 0), graded("leftward graded arrow"), 22},
        {"radial", square("radial", 10),
         then(solid("radial"), [](ViewScene& s) { s.Get<ZSquare>("radial").fillType = FillKind::RadialGradient; }),
         10},
        {"radial alike", square("radial alike", 10),
         then(solid("radial alike"),
              [](ViewScene& s) { s.Get<ZSquare>("radial alike").fillType = FillKind::RadialGradient; }),
         11},
    };
    // The objects go into one scene so that a single Build meets them all, as sharing takes place
    // within a build.
    std::string objects;
    for (const Case& c : cases) objects += c.object;
    auto s = LoadViewScene(objects);
    for (const Case& c : cases) c.paint(*s);

    // The capture must exist before Build, whose warnings it collects.
    zavra::test::LogCapture log;
    ViewSet views([] { return std::make_shared<render::SceneLocal>(); });
    views.Build(s->scene);
    // One warning for each of the two radial squares. The count is taken before the loop below,
    // where views made alone would add warnings of their own.
    EXPECT_EQ(std::count(zavra::test::LogCapture::Lines().begin(), zavra::test::LogCapture::Lines().end(),
                         "WARN|zavra_log:core|CreateFillStyle: unsupported fill style"),
              2);

    // The first holds the outline found for each group, the second the outlines already claimed by
    // some group. Together they check sharing within groups and separation between them.
    std::map<int, const render::Shape2D*> groups;
    std::set<const render::Shape2D*> outlines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ZObject* object = s->scene.FindEntity(c.id);
        ASSERT_NE(object->view, nullptr);
        // Read before the lone view is made, because a new view puts itself into the object's view
        // pointer.
        const auto built = ShapesOf(*object->view);
        ASSERT_EQ(built.size(), 1u);
        // Makes the view class that suits the object's type, outside any build, as the reference
        // to compare with. The final cast is to a reference, so an object of an unexpected type
        // throws instead of passing on a null.
        const auto made = [&]() -> std::unique_ptr<EntityView> {
            if (auto* q = dynamic_cast<ZSquare*>(object)) return std::make_unique<RectangleView>(s->renderScene, *q);
            if (auto* e = dynamic_cast<ZCircle*>(object)) return std::make_unique<EllipseView>(s->renderScene, *e);
            if (auto* l = dynamic_cast<ZLine*>(object)) return std::make_unique<LineView>(s->renderScene, *l);
            if (auto* a = dynamic_cast<ZArrow*>(object)) return std::make_unique<ArrowView>(s->renderScene, *a);
            return std::make_unique<TriangleView>(s->renderScene, dynamic_cast<ZTriangle&>(*object));
        }();
        const auto alone = ShapesOf(*made);
        ASSERT_EQ(alone.size(), 1u);
        const auto& a = built[0]->GetSubPaths();
        const auto& b = alone[0]->GetSubPaths();
        ASSERT_EQ(a.size(), b.size());
        for (size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].commands, b[k].commands);
            EXPECT_EQ(a[k].points, b[k].points);
            EXPECT_EQ(a[k].fill, b[k].fill);
            EXPECT_EQ(a[k].stroke, b[k].stroke);
            EXPECT_EQ(a[k].closed, b[k].closed);
        }
        // emplace leaves an existing entry alone, so the group's first object records its outline
        // and later ones are compared with that record.
        const auto [at, first] = groups.emplace(c.group, built[0].get());
        EXPECT_EQ(at->second, built[0].get()) << "one outline per group";
        if (first) {
            // The insertion fails if another group has already claimed this outline. It is tried
            // only for a group's first object, since later members repeat the outline by design.
            EXPECT_TRUE(outlines.insert(built[0].get()).second) << "groups share no outline";
        }
    }
}

// Hundreds of outlines, each shared by two squares (or two circles) alike
// with all the others made between them: every view finds the outline of its
// own pair and no other, however many outlines the build has met before it.
TEST(ShapeViews, ManyOutlinesEachServeTheirViewsAlikeAndNoOthers) {
    // 300 sizes of two kinds make 600 outlines for 1200 views.
    constexpr int kSizes = 300;
    std::string objects;
    // The passes are the outer loop, so the two members of a pair stand 600 objects apart in the
    // scene and not side by side.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kSizes; ++i) {
            const std::string id = std::to_string(pass) + "-" + std::to_string(i);
            objects += Kind("zSquare", "q" + id, Size(10 + i, 10 + i));
            // The circle is 10 + 2i wide, so many circles have the same bounds as some square:
            // circle 5 and square 10 are both 20 wide. Size alone cannot tell the outlines apart.
            objects += Kind("zCircle", "c" + id, Prop("radius", xml::Dbl(5 + i)));
        }
    }
    auto s = LoadViewScene(objects);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < kSizes; ++i) {
            for (const char* kind : {"q", "c"}) {
                ZObject* object = s->scene.FindEntity(kind + std::to_string(pass) + "-" + std::to_string(i));
                // Casting to references makes a wrong kind of object throw here. The paint is the
                // same throughout, which leaves kind and size as the differences.
                PaintSolid(dynamic_cast<HasFill&>(*object), dynamic_cast<HasBorder&>(*object));
            }
        }
    }
    ViewSet views([] { return std::make_shared<render::SceneLocal>(); });
    views.Build(s->scene);
    // One set for squares and circles together, so an outline shared between the two kinds would
    // be noticed as well.
    std::set<const render::Shape2D*> seen;
    for (int i = 0; i < kSizes; ++i) {
        for (const char* kind : {"q", "c"}) {
            SCOPED_TRACE(kind + std::to_string(i));
            // The ids are those built above, such as q0-17 and its partner q1-17.
            const auto first = ShapesOf(*s->scene.FindEntity(kind + std::string("0-") + std::to_string(i))->view);
            const auto second = ShapesOf(*s->scene.FindEntity(kind + std::string("1-") + std::to_string(i))->view);
            ASSERT_EQ(first.size(), 1u);
            ASSERT_EQ(second.size(), 1u);
            // The same address is required, not just equal contents: the pair must share one shape
            // object.
            EXPECT_EQ(first[0].get(), second[0].get());
            // Fails if an earlier pair already uses this outline.
            EXPECT_TRUE(seen.insert(first[0].get()).second);
        }
    }
}

}  // namespace shape_views_test
}  // namespace zavra::viewer
