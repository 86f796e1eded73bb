// Lines, arrows, markers and pencil strokes: their vector shapes as tables
// of drawing commands (worked out by hand from the connector's chord and
// sagitta, or from the stroke's points), curved arrows checked against the
// circle they follow (tip on the end, tail on the start, shaft sides
// concentric with the arc and bending its way), the arrow's gradient with
// its exchanged stops, the strokes' paint and ends, and the hit tests of
// stroked shapes inside, on the edge and outside their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ViewFixtures.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ArrowView.h"
#include "viewer/views/LineView.h"
#include "viewer/views/MarkerView.h"
#include "viewer/views/PencilView.h"

namespace zavra::viewer {
namespace connector_views_test {

using namespace test;
using test::xml::Kind;
using test::xml::Prop;

constexpr double kPi = std::numbers::pi;
const Color kBlue(0.1f, 0.2f, 0.9f, 1.0f);

std::string Connector(const char* kind, const std::string& id, double length, double arcHeight) {
    return Kind(kind, id, Prop("startEndDistance", xml::Dbl(length)) + Prop("arcHeight", xml::Dbl(arcHeight)));
}

void PaintLine(HasFill& fill, HasThickness& thickness, double width) {
    fill.fillType = FillKind::Solid;
    fill.color = kBlue;
    fill.alpha = 0.75;
    thickness.thickness = width;
}

double Degrees(double radians) { return radians * 180.0 / kPi; }

TEST(LineView, StraightOrAlongTheArcOfItsChordAndSagitta) {
    struct Case {
        const char* name;
        double length, arcHeight;
        std::vector<Op> ops;
    };
    // L = 100, s = 20: R = 100² / 160 + 10 = 72.5, centre 62.5 above the
    // chord's middle, sweep 2 acos(1 - 20 / 72.5) = 87.2056 degrees, turned
    // back (negative) for a positive bulge.
    const double sweep = 2.0 * std::acos(1.0 - 20.0 / 72.5);
    const Case cases[] = {
        {"straight", 100, 0, {{kMove, {{-50, 0}}}, {kLine, {{50, 0}}}}},
        {"straight, reversed", -60, 0, {{kMove, {{30, 0}}}, {kLine, {{-30, 0}}}}},
        {"no length", 0, 20, {{kMove, {{0, 0}}}, {kLine, {{0, 0}}}}},
        {"bulging down", 100, 20, {{kMove, {{-50, -10}}}, {kArc, {{0, -62.5}, {-sweep, 0}, {50, -10}}}}},
        {"bulging up", 100, -20, {{kMove, {{-50, 10}}}, {kArc, {{0, 62.5}, {sweep, 0}, {50, 10}}}}},
        {"reversed, bulging down", -100, 20, {{kMove, {{50, -10}}}, {kArc, {{0, -62.5}, {sweep, 0}, {-50, -10}}}}},
        // A half circle: R = 50 with the centre on the chord.
        {"half circle", 100, 50, {{kMove, {{-50, -25}}}, {kArc, {{0, -25}, {-kPi, 0}, {50, -25}}}}},
    };
    EXPECT_NEAR(Degrees(sweep), 87.2056, 1e-4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = LoadViewScene(Connector("zLine", "l", c.length, c.arcHeight));
        auto& line = s->Get<ZLine>("l");
        PaintLine(line, line, 4);
        LineView view(s->renderScene, line);
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_FALSE(subs[0]->closed) << "stroked, never filled";
        ExpectOps(OpsOf(*subs[0]), c.ops, 1e-9);
        render::StrokeStyle stroke(kBlue.WithAlpha(0.75), 4);
        EXPECT_EQ(subs[0]->stroke, stroke) << "round ends and joins";
    }
}

TEST(StrokedViews, AreHitInsideTheirBoundsWidenedByHalfTheStroke) {
    auto s = LoadViewScene(Connector("zLine", "l", 100, 0) +
                           Kind("zMarker", "m", Points({{0, 0}, {10, 20}, {30, 0}})));
    auto& line = s->Get<ZLine>("l");
    PaintLine(line, line, 4);
    auto& marker = s->Get<ZMarker>("m");
    PaintLine(marker, marker, 2);
    LineView lineView(s->renderScene, line);
    MarkerView markerView(s->renderScene, marker);
    EXPECT_EQ(line.GetLocalBounds(), Rectangle(-52, -2, 104, 4));
    // The curve through (10, 20) peaks at y = 10.
    EXPECT_EQ(marker.GetLocalBounds(), Rectangle(-1, -1, 32, 12));
    struct Case {
        const EntityView* view;
        Vector2d point;
        bool hit;
    };
    const Case cases[] = {
        {&lineView, {0, 0}, true},      {&lineView, {52, 2}, true},      {&lineView, {-52, -2}, true},
        {&lineView, {0, 2.5}, false},   {&lineView, {52.5, 0}, false},   {&markerView, {15, 5}, true},
        {&markerView, {31, 11}, true},  {&markerView, {-1, -1}, true},   {&markerView, {15, 11.5}, false},
        {&markerView, {-1.5, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.view->HitTest(c.point), c.hit) << (c.view == &lineView ? "line" : "marker") << " at ("
                                                   << c.point.x << ", " << c.point.y << ")";
    }
}

TEST(ArrowView, AStraightArrowsOutlineHeadShaftAndNotchedTail) {
    auto s = LoadViewScene(Connector("zArrow", "a", 100, 0));
    auto& arrow = s->Get<ZArrow>("a");
    PaintLine(arrow, arrow, 10);
    arrow.borderThickness = -1;
    ArrowView view(s->renderScene, arrow);
    const auto subs = DrawnSubPaths(view);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_TRUE(subs[0]->closed);
    // Tip on (50, 0), barbs at (10, ±20), shaft 10 thick, tail notched at
    // x = -50.
    ExpectOps(OpsOf(*subs[0]), {{kMove, {{14, -5}}},
                                {kLine, {{10, -20}}},
                                {kQuad, {{20, -20}, {50, 0}}},
                                {kQuad, {{20, 20}, {10, 20}}},
                                {kLine, {{14, 5}}},
                                {kLine, {{-47, 5}}},
                                {kQuad, {{-50, 5}, {-50, 2}}},
                                {kLine, {{-50, -2}}},
                                {kQuad, {{-50, -5}, {-47, -5}}},
                                {kLine, {{14, -5}}}});
    EXPECT_EQ(subs[0]->fill, render::FillStyle::Solid(kBlue.WithAlpha(0.75)));
    EXPECT_FALSE(subs[0]->stroke.IsDrawn());
}

// A point rotated about a centre by an angle in radians, as the shape's arcs
// turn.
Vector2d Rotated(const Vector2d& p, const Vector2d& centre, double angle) {
    const Vector2d v = p - centre;
    return {centre.x + v.x * std::cos(angle) - v.y * std::sin(angle),
            centre.y + v.x * std::sin(angle) + v.y * std::cos(angle)};
}

double Distance(const Vector2d& a, const Vector2d& b) { return std::hypot(a.x - b.x, a.y - b.y); }

TEST(ArrowView, CurvedArrowsFollowTheirArcFromTailToTip) {
    struct Case {
        double length, arcHeight, thickness;
    };
    const Case cases[] = {
        {100, 20, 10}, {100, -20, 10}, {-100, 20, 10}, {-100, -20, 10}, {300, 60, 6}, {240, -200, 8}, {80, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "L " << c.length << " s " << c.arcHeight << " thickness " << c.thickness);
        auto s = LoadViewScene(Connector("zArrow", "a", c.length, c.arcHeight));
        auto& arrow = s->Get<ZArrow>("a");
        PaintLine(arrow, arrow, c.thickness);
        ArrowView view(s->renderScene, arrow);
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        const std::vector<Op> ops = OpsOf(*subs[0]);
        ASSERT_GE(ops.size(), 10u);
        const render::PathCommand shape[] = {kMove, kLine, kQuad, kQuad, kLine, kArc, kQuad, kLine, kQuad, kArc};
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(ops[i].command, shape[i]) << i;

        // The connector's circle, worked out here from chord and sagitta.
        const double L = c.length, sag = c.arcHeight, ht = c.thickness / 2;
        const double R = L * L / (8 * std::fabs(sag)) + std::fabs(sag) / 2;
        const Vector2d centre(0, -std::copysign(R - std::fabs(sag) / 2, sag));
        const Vector2d start(-L / 2, -sag / 2), end(L / 2, -sag / 2);
        const Vector2d apex(0, sag / 2);  // the arc's farthest point from the chord

        EXPECT_NEAR(Distance(ops[2].points[1], end), 0, 1e-9) << "the tip";
        const Vector2d h1 = ops[0].points[0], h7 = ops[4].points[0];
        EXPECT_NEAR(Distance((h1 + h7) * 0.5, centre), R, 1e-9) << "the head's back on the circle";
        EXPECT_NEAR(Distance(h1, h7), 2 * ht, 1e-9);
        const Vector2d t3 = ops[6].points[1], t4 = ops[7].points[0];
        EXPECT_NEAR(Distance((t3 + t4) * 0.5, start), 0, 1e-9) << "the tail's middle on the start";

        // Both shaft sides: arcs about (nearly) the connector's centre, one
        // outside the connector's arc and one inside, about a thickness
        // apart, each turning through the arc's apex. The first ends where
        // the tail begins (0.6 half thicknesses before its back corner, a
        // thickness from the other side's start), the second on the
        // outline's start.
        const Vector2d t1 = ops[5].points[2], t2 = ops[6].points[0], t6 = ops[8].points[1];
        EXPECT_NEAR(Distance(t1, t2), 0.6 * ht, 1e-6);
        EXPECT_NEAR(Distance(t1, t6), 2 * ht, 1e-6);
        EXPECT_NEAR(Distance(ops[9].points[2], h1), 0, 1e-6);
        const Vector2d froms[2] = {h7, t6};
        double radii[2];
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "first side" : "second side");
            const Op& arc = ops[k == 0 ? 5 : 9];
            const Vector2d K = arc.points[0];
            const double sweep = arc.points[1].x;
            radii[k] = Distance(froms[k], K);
            EXPECT_NEAR(Distance(arc.points[2], K), radii[k], 1e-6);
            EXPECT_LT(Distance(K, centre), 0.02 * R + ht);
            // The apex's direction lies within the swept angle.
            double toApex = std::atan2(apex.y - K.y, apex.x - K.x) -
                            std::atan2(froms[k].y - K.y, froms[k].x - K.x);
            while (sweep > 0 && toApex < 0) toApex += 2 * kPi;
            while (sweep < 0 && toApex > 0) toApex -= 2 * kPi;
            EXPECT_LE(std::fabs(toApex), std::fabs(sweep)) << "sweep " << Degrees(sweep);
            EXPECT_LT(std::fabs(sweep), 2 * kPi);
        }
        EXPECT_NEAR(std::fabs(radii[0] - radii[1]), 2 * ht, 0.3 * ht);
        EXPECT_NEAR((radii[0] + radii[1]) / 2, R, 0.02 * R);
    }
}

TEST(ArrowView, TheGradientRunsAlongTheChordWithItsStopsExchanged) {
    const Color startColour(1, 0, 0, 1), endColour(0, 0, 1, 1);
    struct Case {
        const char* name;
        double length, arcHeight;
        // Stop 0 (left end) and stop 1 (right end).
        Color left, right;
        double x0, x1;
    };
    // The tail shows the start colour at the end alpha, the head the end
    // colour at the start alpha; pointing left, the head is on the left.
    const Case cases[] = {
        {"pointing right", 100, 0, startColour.WithAlpha(0.25), endColour.WithAlpha(0.875), -50, 50},
        {"pointing right, curved", 100, 30, startColour.WithAlpha(0.25), endColour.WithAlpha(0.875), -50, 50},
        {"pointing left", -80, 0, endColour.WithAlpha(0.875), startColour.WithAlpha(0.25), -40, 40},
        {"pointing left, curved", -80, -10, endColour.WithAlpha(0.875), startColour.WithAlpha(0.25), -40, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = LoadViewScene(Connector("zArrow", "a", c.length, c.arcHeight));
        auto& arrow = s->Get<ZArrow>("a");
        arrow.thickness = 6;
        PaintGradient(arrow, startColour, 0.875, endColour, 0.25);
        PaintBorder(arrow, 1, Color(0, 0, 0, 1), 1);
        ArrowView view(s->renderScene, arrow);
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        const render::FillStyle& fill = subs[0]->fill;
        ASSERT_EQ(fill.stops.size(), 2u);
        EXPECT_EQ(fill.stops[0], (render::ColorStop{c.left, 0.0}));
        EXPECT_EQ(fill.stops[1], (render::ColorStop{c.right, 1.0}));
        EXPECT_EQ(fill.units, 1) << "in the arrow's own coordinates";
        EXPECT_EQ((std::vector<double>{fill.x0, fill.y0, fill.x1, fill.y1}), (std::vector<double>{c.x0, 0, c.x1, 0}));
        EXPECT_EQ(subs[0]->stroke.width, 1);
    }
}

// An arrow painted through the document's style: the declaration for
// arrows names a colour; the default style sheet gives arrows a linear fill
// (white at full alpha to black at 0.7), which a colour alone does not
// change, so the arrow runs from white at 0.7 at its tail to black at its
// head whatever the colour; a declared solid fill paints it in its colour.
TEST(ArrowView, TheDocumentsStyleDecidesBetweenTheDefaultGradientAndItsColour) {
    const std::string red = xml::Prop("color", "<color value=\"#C62828\"/>") +
                            xml::Prop("thickness", xml::Dbl(10)) + xml::Prop("alpha", xml::Dbl(1));
    struct Case {
        const char* name;
        std::string declared;
        std::vector<render::ColorStop> stops;  // tail first: the arrow points right
    };
    const Case cases[] = {
        {"a colour and no fill type", red,
         {{Color(1, 1, 1, 0.7f), 0.0}, {Color(0, 0, 0, 1), 1.0}}},
        {"a colour and a solid fill", red + xml::Prop("fillType", "<fillType value=\"solid\"/>"),
         {{Color(0xC6 / 255.0f, 0x28 / 255.0f, 0x28 / 255.0f, 1), 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewScene s;
        s.opened = OpenXml(xml::Document(
            Connector("zArrow", "a", 100, 0),
            "<documentStyle><documentStyle><styleDeclarations><array><styleDeclaration><styleBlock><styleBlock>" +
                c.declared +
                "</styleBlock></styleBlock><styleSelector><simpleSelector value=\"zArrow\"/></styleSelector>"
                "</styleDeclaration></array></styleDeclarations></documentStyle></documentStyle>"));
        s.scene.Load(*s.opened.document);
        ArrowView view(s.renderScene, s.Get<ZArrow>("a"));
        const auto subs = DrawnSubPaths(view);
        ASSERT_EQ(subs.size(), 1u);
        const render::FillStyle& fill = subs[0]->fill;
        ASSERT_EQ(fill.stops.size(), c.stops.size());
        for (size_t i = 0; i < c.stops.size(); ++i) {
            EXPECT_NEAR(fill.stops[i].color.r, c.stops[i].color.r, 1e-3) << i;
            EXPECT_NEAR(fill.stops[i].color.g, c.stops[i].color.g, 1e-3) << i;
            EXPECT_NEAR(fill.stops[i].color.b, c.stops[i].color.b, 1e-3) << i;
            EXPECT_NEAR(fill.stops[i].color.a, c.stops[i].color.a, 1e-3) << i;
            EXPECT_EQ(fill.stops[i].offset, c.stops[i].offset) << i;
        }
    }
}

TEST(MarkerView, QuadraticPiecesThroughOddControlsThenALineToTheLastPoint) {
    using P = std::vector<Vector2d>;
    struct Case {
        P points;
        std::vector<Op> ops;  // none: nothing drawn
    };
    const Vector2d a(0, 0), b(10, -20), c(30, 5), d(45, 40), e(60, 10);
    const Case cases[] = {
        {{}, {}},
        {{a}, {}},
        {{a, b}, {{kMove, {a}}, {kLine, {b}}}},
        {{a, b, c}, {{kMove, {a}}, {kQuad, {b, c}}, {kLine, {c}}}},
        {{a, b, c, d}, {{kMove, {a}}, {kQuad, {b, c}}, {kLine, {d}}}},
        {{a, b, c, d, e}, {{kMove, {a}}, {kQuad, {b, c}}, {kQuad, {d, e}}, {kLine, {e}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.points.size() << " points");
        auto s = LoadViewScene(Kind("zMarker", "m", Points(k.points)));
        auto& marker = s->Get<ZMarker>("m");
        PaintLine(marker, marker, 8);
        MarkerView view(s->renderScene, marker);
        const auto subs = DrawnSubPaths(view);
        if (k.ops.empty()) {
            EXPECT_TRUE(subs.empty());
            EXPECT_EQ(marker.GetLocalBounds().width, 0) << "no drawing, no area";
            continue;
        }
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_FALSE(subs[0]->closed);
        ExpectOps(OpsOf(*subs[0]), k.ops);
        render::StrokeStyle stroke(kBlue.WithAlpha(0.75), 8);
        stroke.cap = 2;   // square
        stroke.join = 2;  // bevel
        EXPECT_EQ(subs[0]->stroke, stroke);
    }
}

TEST(PencilView, WalksBackFromTheLastPointThroughMidpointsLeavingOutTheLastButOne) {
    using P = std::vector<Vector2d>;
    struct Case {
        P points;
        std::vector<Op> ops;
    };
    const Vector2d p0(0, 0), p1(20, 10), p2(40, -10), p3(60, 30), p4(80, 0);
    auto mid = [](const Vector2d& u, const Vector2d& v) { return (u + v) * 0.5; };
    const Case cases[] = {
        {{}, {}},
        {{p0}, {{kMove, {p0}}}},
        {{p0, p1}, {{kMove, {p1}}}},  // only its starting move
        {{p0, p1, p2}, {{kMove, {p2}}, {kLine, {mid(p2, p0)}}}},
        {{p0, p1, p2, p3}, {{kMove, {p3}}, {kLine, {mid(p3, p1)}}, {kQuad, {p1, mid(p1, p0)}}}},
        {{p0, p1, p2, p3, p4},
         {{kMove, {p4}}, {kLine, {mid(p4, p2)}}, {kQuad, {p2, mid(p2, p1)}}, {kQuad, {p1, mid(p1, p0)}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.points.size() << " points");
        auto s = LoadViewScene(Kind("zPencil", "p", Points(k.points)));
        auto& pencil = s->Get<ZPencil>("p");
        PaintLine(pencil, pencil, 3);
        PencilView view(s->renderScene, pencil);
        const auto shapes = ShapesOf(view);
        ASSERT_EQ(shapes.size(), 1u);
        const render::SubPath& sub = shapes[0]->GetSubPaths().back();
        EXPECT_FALSE(sub.closed);
        if (k.ops.empty()) {
            EXPECT_TRUE(sub.IsEmpty());
        } else {
            ExpectOps(OpsOf(sub), k.ops);
        }
        EXPECT_EQ(sub.stroke, render::StrokeStyle(kBlue.WithAlpha(0.75), 3)) << "round ends and joins";
    }
}

}  // namespace connector_views_test
}  // namespace zavra::viewer
