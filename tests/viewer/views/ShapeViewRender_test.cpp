// Headless renders (EGL, Mesa) of every shape and connector view through the
// renderer, compared pixel by pixel with Cairo's drawing of the same
// geometry: frames, shapes, rings, a rotated and bordered triangle, a
// gradient with a border, lines, arrows straight and curved with their
// gradient, marker and pencil strokes, and an object's alpha. The tolerance
// is CairoOracle.h's: pixels Cairo covers to 90 % or more carry its colour
// within the stated difference per channel, pixels it covers to 10 % or
// less stay empty, outline pixels are free.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

#include "ViewRenderFixture.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ArrowView.h"
#include "viewer/views/BracketView.h"
#include "viewer/views/EllipseView.h"
#include "viewer/views/LineView.h"
#include "viewer/views/MarkerView.h"
#include "viewer/views/PencilView.h"
#include "viewer/views/RectangleView.h"
#include "viewer/views/TriangleView.h"

namespace zavra::viewer {
namespace shape_view_render_test {

using namespace test;
using test::xml::Kind;
using test::xml::Prop;
using render::test::RGBA;

constexpr double kPi = std::numbers::pi;
constexpr int kSize = render::test::kTargetSize;

using ShapeViewRender = test::ViewRenderTest;

// The two bases are separate parameters, so callers pass the same object twice. The paint's alpha
// is given apart from the colour's own: the triangle below has colour alpha 1 and paint alpha 0.8,
// and is compared with 0.8.
void PaintSolid(HasFill& fill, HasBorder& border, Color colour, double alpha) {
    fill.fillType = FillKind::Solid;
    fill.color = colour;
    fill.alpha = alpha;
    // Switches the border off, so a test that wants one must call PaintBorder after this.
    border.borderThickness = -1;
}

CairoPicture::Path Polygon(std::vector<Vector2d> points) {
    // The points are captured by copy, because the path runs later, when the argument is gone. At
    // least one point is needed, as points[0] is read unchecked.
    return [points](cairo_t* cr) {
        cairo_move_to(cr, points[0].x, points[0].y);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].x, points[i].y);
        cairo_close_path(cr);
    };
}

TEST_F(ShapeViewRender, BracketFrame) {
    auto s = Load(Kind("zBracketFrame", "b", Size(56, 40)));
    auto& frame = s->Get<ZBracketFrame>("b");
    PaintSolid(frame, frame, Color(0.9f, 0.3f, 0.1f, 1), 1.0);
    // The numbers fit a unit of a twentieth of the shorter side, 40 / 20 = 2, with the thickness
    // counted in tenths of it: 15 tenths of 2 are 3.
    frame.thickness = 15;  // unit 2: bars 3 thick; arms 40 / 7 long
    BracketView view(s->renderScene, frame);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    const double a = 40.0 / 7.0;
    // Each bracket as its bar and two arms.
    auto bracket = [a](double side) {
        // The left bar spans x -28 to -25 and the right one 25 to 28. Arms start at the outer edge
        // for the left bracket but at 25 - a, about 19.3, for the right one, so both reach inwards
        // by a.
        return [a, side](cairo_t* cr) {
            cairo_rectangle(cr, side < 0 ? -28 : 25, -20, 3, 40);
            cairo_rectangle(cr, side < 0 ? -28 : 25 - a, -20, 3 + a, 3);
            cairo_rectangle(cr, side < 0 ? -28 : 25 - a, 17, 3 + a, 3);
        };
    };
    // Bar and arms overlap in 3 by 3 squares at the corners. The winding rule keeps those filled,
    // where even-odd would cut them out.
    cairo.Fill(bracket(-1), Solid(0.9, 0.3, 0.1, 1), CAIRO_FILL_RULE_WINDING);
    cairo.Fill(bracket(1), Solid(0.9, 0.3, 0.1, 1), CAIRO_FILL_RULE_WINDING);
    Expect(ours, cairo, 3, 200);
}

TEST_F(ShapeViewRender, RoundedRectangleWithGradientAndBorder) {
    auto s = Load(Kind("zRectangleFrame", "r", Size(50, 36)));
    auto& frame = s->Get<ZRectangleFrame>("r");
    PaintGradient(frame, Color(1, 0, 0, 1), 1.0, Color(0, 0, 1, 1), 1.0);
    // With the shorter side 36 the unit is 36 / 20 = 1.8, and the radius of 9 is five units, half
    // of the 18 from the centre to the upper border.
    frame.HasRadius::radius = 100;  // unit 1.8: corner radius 9
    PaintBorder(frame, 2, Color(0, 0.5f, 0, 1), 1);
    RectangleView view(s->renderScene, frame);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    auto rounded = [](cairo_t* cr) {
        const double r = 9;
        // Keeps the first arc from being joined to a point left over from an earlier path. The
        // straight sides need no calls of their own, since cairo_arc draws a line from the current
        // point to its start: the first arc ends at (25, -9) and the second begins at (25, 9).
        cairo_new_sub_path(cr);
        cairo_arc(cr, 25 - r, -18 + r, r, -kPi / 2, 0);
        cairo_arc(cr, 25 - r, 18 - r, r, 0, kPi / 2);
        cairo_arc(cr, -25 + r, 18 - r, r, kPi / 2, kPi);
        cairo_arc(cr, -25 + r, -18 + r, r, kPi, 3 * kPi / 2);
        cairo_close_path(cr);
    };
    // Top to bottom over the filled area.
    cairo.Fill(rounded, [](cairo_t* cr) {
        // The y axis points down, so -18 is the top, where the start colour belongs.
        cairo_pattern_t* gradient = cairo_pattern_create_linear(0, -18, 0, 18);
        cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 1);
        cairo_set_source(cr, gradient);
        // The context holds its own reference after cairo_set_source, so ours can be dropped
        // before the fill.
        cairo_pattern_destroy(gradient);
    });
    // Stroked after the fill, because the border is centred on the outline and its inner half, 1
    // wide, covers the gradient.
    cairo.Stroke(rounded, Solid(0, 0.5, 0, 1), 2, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    // The gradient gets a wider colour tolerance, 8 against the 3 of the plain fills.
    Expect(ours, cairo, 8, 900);
}

TEST_F(ShapeViewRender, RingAndTranslucentFilledOval) {
    // The ring covers y -28 to 0 and the oval y 7 to 29. They don't touch, so the order in which
    // the two are drawn can't change the picture.
    auto s = Load(Kind("zCircle", "ring", Prop("radius", xml::Dbl(14)) + xml::Transform(-14, -14, 1, 0)) +
                  Kind("zCircleFrame", "oval", Size(56, 22) + xml::Transform(0, 18, 1, 0)));
    auto& ring = s->Get<ZCircle>("ring");
    PaintSolid(ring, ring, Color(0.2f, 0.6f, 1, 1), 1.0);
    // Again in tenths of the unit: the shorter side is 28, the unit 28 / 20 = 1.4, and 30 tenths
    // of it are 4.2.
    ring.thickness = 30;  // unit 1.4: a ring 4.2 wide
    auto& oval = s->Get<ZCircleFrame>("oval");
    PaintSolid(oval, oval, Color(1, 0.8f, 0, 1), 1.0);
    // A thickness of 0 means filled right through, not a ring without width.
    oval.thickness = 0;
    // The base is named because the fill has an alpha too. The fill's stays 1, so the expected
    // opacity is 1 * 0.5.
    oval.SceneEntity::alpha = 0.5f;  // the object's opacity, not its paint
    EllipseView ringView(s->renderScene, ring);
    EllipseView ovalView(s->renderScene, oval);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    cairo.Fill(
        [](cairo_t* cr) {
            cairo_arc(cr, -14, -14, 14, 0, 2 * kPi);
            // Without a new sub-path a line would join the two circles. Both run in the same
            // direction, so the hole of radius 9.8 depends on the even-odd rule; winding, as asked
            // for with the brackets, would fill it.
            cairo_new_sub_path(cr);
            cairo_arc(cr, -14, -14, 14 - 4.2, 0, 2 * kPi);
        },
        Solid(0.2, 0.6, 1, 1));
    cairo.Fill(
        [](cairo_t* cr) {
            // The unit circle is stretched to half axes of 28 and 11. Path points are transformed
            // as they are added, so the scale can be undone before the fill.
            cairo_save(cr);
            cairo_translate(cr, 0, 18);
            cairo_scale(cr, 28, 11);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
        },
        Solid(1, 0.8, 0, 0.5));
    Expect(ours, cairo, 3, 600);
}

TEST_F(ShapeViewRender, RotatedBorderedTriangle) {
    auto s = Load(Kind("zTriangle", "t", Size(40, 36) + xml::Transform(2, -3, 1.2, kPi / 6)));
    auto& triangle = s->Get<ZTriangle>("t");
    PaintSolid(triangle, triangle, Color(0.5f, 0, 0.8f, 1), 0.8);
    // Must follow PaintSolid, which sets the border thickness to -1.
    PaintBorder(triangle, 1.5, Color(0, 0, 0, 1), 1);
    TriangleView view(s->renderScene, triangle);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    // Move, scale and turn as in the document above, set before the fill and the stroke so that
    // both get them. The outline itself stays in the triangle's own coordinates.
    cairo.Transform(2, -3, 1.2, kPi / 6);
    const auto outline = Polygon({{0, -18}, {20, 18}, {-20, 18}});
    cairo.Fill(outline, Solid(0.5, 0, 0.8, 0.8));
    // The opaque border comes last and hides the edge of the translucent fill; the other order
    // would tint its inner half.
    cairo.Stroke(outline, Solid(0, 0, 0, 1), 1.5, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    Expect(ours, cairo, 3, 500);
}

// An arc height of 0 gives a straight connector, and a negative length one that runs from right to
// left. The last argument is further markup for the object, here its transform.
std::string Connector(const char* kind, const std::string& id, double length, double arcHeight,
                      const std::string& more = "") {
    return Kind(kind, id, Prop("startEndDistance", xml::Dbl(length)) + Prop("arcHeight", xml::Dbl(arcHeight)) + more);
}

TEST_F(ShapeViewRender, StraightAndCurvedLines) {
    auto s = Load(Connector("zLine", "straight", 50, 0, xml::Transform(0, -18, 1, 0)) +
                  Connector("zLine", "curved", 50, 14, xml::Transform(0, 4, 1, 0)));
    auto& straight = s->Get<ZLine>("straight");
    auto& curved = s->Get<ZLine>("curved");
    for (ZLine* line : {&straight, &curved}) {
        line->fillType = FillKind::Solid;
        line->color = Color(0.1f, 0.7f, 0.3f, 1);
        line->HasFill::alpha = 1;
        line->thickness = 4;
    }
    LineView straightView(s->renderScene, straight);
    LineView curvedView(s->renderScene, curved);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    const auto paint = Solid(0.1, 0.7, 0.3, 1);
    cairo.Stroke(
        [](cairo_t* cr) {
            cairo_move_to(cr, -25, -18);
            cairo_line_to(cr, 25, -18);
        },
        paint, 4, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    // Chord 50 at y = 4 - 7, sagitta 14: the circle through both ends and
    // (0, 4 + 7).
    const double R = 50.0 * 50.0 / (8 * 14) + 7;
    // The radius is chord² / (8 * sagitta) + sagitta / 2, so 2500 / 112 + 7 = 29.32. The chord
    // lies R - 14 = 15.32 below the centre, which puts the centre at y -18.32; adding R gives 11,
    // the lowest point of the curve.
    const double cy = 4 - 7 - (R - 14);
    cairo.Stroke(
        [=](cairo_t* cr) {
            // cairo_arc goes by rising angles, which with y down leads from the right end at about
            // 31.5 degrees through 90, the lowest point, to the left end at about 148.5. With the
            // ends swapped it would draw the long way round.
            cairo_arc(cr, 0, cy, R, std::atan2(4 - 7 - cy, 25), std::atan2(4 - 7 - cy, -25));
        },
        paint, 4, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    Expect(ours, cairo, 3, 250);
}

TEST_F(ShapeViewRender, StraightArrowWithItsGradientAlongTheShaft) {
    auto s = Load(Connector("zArrow", "a", 56, 0));
    auto& arrow = s->Get<ZArrow>("a");
    arrow.thickness = 6;  // half thickness 3: head 24 long and wide
    // The two alphas differ on purpose of the comparison: equal ones could not show which end of
    // the shaft each of them reaches.
    PaintGradient(arrow, Color(1, 0, 0, 1), 0.5, Color(0, 0, 1, 1), 1.0);
    arrow.borderThickness = -1;
    ArrowView view(s->renderScene, arrow);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    // Cairo has only cubic curves, so a quadratic one is raised: each control point lies two
    // thirds of the way from its end to q. From (4, -12) by (10, -12) to (28, 0) they are (8, -12)
    // and (16, -8). The start passed in must be the current point.
    auto quad = [](cairo_t* cr, double x0, double y0, double qx, double qy, double x, double y) {
        cairo_curve_to(cr, x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0), x + 2.0 / 3 * (qx - x),
                       y + 2.0 / 3 * (qy - y), x, y);
    };
    // Head points (tip at 28) and the notched tail (back at -28).
    cairo.Fill(
        [&](cairo_t* cr) {
            // The head's back corners are at x = 28 - 24 = 4, and the shaft meets it at 6.4, a
            // tenth of the head's length further on, so the back of the head slants inwards.
            cairo_move_to(cr, 6.4, -3);
            cairo_line_to(cr, 4, -12);
            quad(cr, 4, -12, 10, -12, 28, 0);
            quad(cr, 28, 0, 10, 12, 4, 12);
            cairo_line_to(cr, 6.4, 3);
            // The tail's corners are rounded over 1.8, which is 0.6 of the half thickness 3: hence
            // -28 + 1.8 = -26.2 and 3 - 1.8 = 1.2.
            cairo_line_to(cr, -26.2, 3);
            quad(cr, -26.2, 3, -28, 3, -28, 1.2);
            cairo_line_to(cr, -28, -1.2);
            quad(cr, -28, -1.2, -28, -3, -26.2, -3);
            cairo_close_path(cr);
        },
        [](cairo_t* cr) {
            // Tail: start colour at the end alpha; head: end colour at the
            // start alpha.
            cairo_pattern_t* gradient = cairo_pattern_create_linear(-28, 0, 28, 0);
            cairo_pattern_add_color_stop_rgba(gradient, 0, 1, 0, 0, 1.0);
            cairo_pattern_add_color_stop_rgba(gradient, 1, 0, 0, 1, 0.5);
            cairo_set_source(cr, gradient);
            cairo_pattern_destroy(gradient);
        });
    Expect(ours, cairo, 8, 300);
}

TEST_F(ShapeViewRender, CurvedArrowsBothWays) {
    auto s = Load(Connector("zArrow", "down", 52, 12, xml::Transform(0, -12, 1, 0)) +
                  Connector("zArrow", "up", -52, 12, xml::Transform(0, 16, 1, 0)));
    // Kept to the end of the test, because the Cairo paths below refer to sub-paths that belong to
    // these views.
    std::vector<std::unique_ptr<ArrowView>> views;
    for (const char* id : {"down", "up"}) {
        auto& arrow = s->Get<ZArrow>(id);
        PaintSolid(arrow, arrow, Color(0.8f, 0.2f, 0.6f, 1), 1.0);
        arrow.thickness = 4;
        PaintBorder(arrow, 1, Color(0, 0, 0, 1), 1);
        views.push_back(std::make_unique<ArrowView>(s->renderScene, arrow));
    }
    const std::vector<RGBA> ours = Render(s->renderScene);

    // The outline the command tables check, drawn and bordered by Cairo.
    CairoPicture cairo;
    for (size_t i = 0; i < views.size(); ++i) {
        // The outline comes from the view itself, so this comparison tells about filling,
        // bordering and placing, not about the arrow's shape.
        const render::SubPath& sub = *DrawnSubPaths(*views[i])[0];
        // The sub-path is in the arrow's own coordinates, so the offsets of the document are
        // repeated here, in the order the views were added.
        const double y = i == 0 ? -12 : 16;
        const auto path = [&sub, y](cairo_t* cr) {
            // The translation holds only while points are added; fill and stroke then run on
            // points already in place.
            cairo_save(cr);
            cairo_translate(cr, 0, y);
            AddSubPath(cr, sub);
            cairo_restore(cr);
        };
        cairo.Fill(path, Solid(0.8, 0.2, 0.6, 1));
        cairo.Stroke(path, Solid(0, 0, 0, 1), 1, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    }
    Expect(ours, cairo, 3, 150);
}

TEST_F(ShapeViewRender, MarkerAndPencilStrokes) {
    // Five points make two curves that share the middle one: the 1st, 3rd and 5th lie on the
    // stroke, the 2nd and 4th only pull it.
    const std::vector<Vector2d> marker = {{-28, -20}, {-10, -30}, {5, -12}, {20, -26}, {26, -8}};
    const std::vector<Vector2d> pencil = {{-26, 24}, {-14, 8}, {0, 22}, {12, 6}, {26, 20}};
    auto s = Load(Kind("zMarker", "m", Points(marker)) + Kind("zPencil", "p", Points(pencil)));
    auto& m = s->Get<ZMarker>("m");
    m.fillType = FillKind::Solid;
    m.color = Color(0.9f, 0.9f, 0, 1);
    m.HasFill::alpha = 1;
    m.thickness = 5;
    auto& p = s->Get<ZPencil>("p");
    p.fillType = FillKind::Solid;
    p.color = Color(0, 0.4f, 0.9f, 1);
    p.HasFill::alpha = 1;
    p.thickness = 3;
    MarkerView markerView(s->renderScene, m);
    PencilView pencilView(s->renderScene, p);
    const std::vector<RGBA> ours = Render(s->renderScene);

    CairoPicture cairo;
    auto quad = [](cairo_t* cr, Vector2d from, Vector2d q, Vector2d to) {
        cairo_curve_to(cr, from.x + 2.0 / 3 * (q.x - from.x), from.y + 2.0 / 3 * (q.y - from.y),
                       to.x + 2.0 / 3 * (q.x - to.x), to.y + 2.0 / 3 * (q.y - to.y), to.x, to.y);
    };
    // Marker: curves through the odd points, square ends, bevelled joins.
    cairo.Stroke(
        [&](cairo_t* cr) {
            cairo_move_to(cr, marker[0].x, marker[0].y);
            quad(cr, marker[0], marker[1], marker[2]);
            quad(cr, marker[2], marker[3], marker[4]);
        },
        Solid(0.9, 0.9, 0, 1), 5, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_JOIN_BEVEL);
    // Pencil: from the last point through midpoints, the last but one left
    // out, round ends.
    auto mid = [](Vector2d a, Vector2d b) { return (a + b) * 0.5; };
    cairo.Stroke(
        [&](cairo_t* cr) {
            cairo_move_to(cr, pencil[4].x, pencil[4].y);
            // The fourth point is skipped, so the first midpoint is that of the fifth and third,
            // (13, 21), reached by a straight line.
            const Vector2d m1 = mid(pencil[4], pencil[2]);
            cairo_line_to(cr, m1.x, m1.y);
            quad(cr, m1, pencil[2], mid(pencil[2], pencil[1]));
            // Ends at the midpoint of the second and first points, (-20, 16), so the stroke stops
            // short of the first point at (-26, 24).
            quad(cr, mid(pencil[2], pencil[1]), pencil[1], mid(pencil[1], pencil[0]));
        },
        Solid(0, 0.4, 0.9, 1), 3, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
    // The renderer squares off the marker's "bevel" joins (its stroker has
    // no bevel join): at the sharp join at (5, -12) one pixel centre lies
    // within the square corner but beyond Cairo's bevel.
    Expect(ours, cairo, 3, 250, 1);
}

// Nothing is compared with Cairo here. The test passes if each view has a render entity and bounds
// that are numbers, and the render returns.
TEST_F(ShapeViewRender, DegenerateGeometryIsDrawnWithoutHarm) {
    // Values no document should hold: each view still builds (coordinates
    // the shape refuses are logged and left out) and the frame completes.
    auto s = Load(Kind("zBracketFrame", "bracket", Size(40, 20)) + Kind("zRectangleFrame", "rect", Size(30, 30)) +
                  Kind("zCircleFrame", "oval", Size(20, 10)) + Kind("zTriangle", "tri", Size(10, 10)) +
                  Connector("zLine", "line", 40, 10) + Connector("zArrow", "arrow", 0, 15) +
                  Connector("zArrow", "thin", 30, 8) + Kind("zMarker", "marker", Points({{0, 0}, {5, 5}})) +
                  Kind("zPencil", "pencil", Points({{0, 0}, {5, 5}, {9, 1}})));
    const double nan = std::nan("");
    auto& bracket = s->Get<ZBracketFrame>("bracket");
    bracket.thickness = 1e300;  // bars wider than the frame
    auto& rect = s->Get<ZRectangleFrame>("rect");
    // The half sides are 15, so the radius has to be limited for the corners to fit.
    rect.HasRadius::radius = 1e6;  // corners far beyond the half sides
    auto& oval = s->Get<ZCircleFrame>("oval");
    oval.thickness = nan;
    auto& tri = s->Get<ZTriangle>("tri");
    tri.borderThickness = std::numeric_limits<double>::infinity();
    auto& line = s->Get<ZLine>("line");
    // Two bad values at once: a width below zero and a bulge that is no number.
    line.thickness = -3;
    line.arcHeight = nan;
    // With a chord of 0 the start and end coincide, so the direction from one to the other is
    // undefined.
    auto& arrow = s->Get<ZArrow>("arrow");  // no length, only a bulge
    arrow.thickness = 4;
    auto& thin = s->Get<ZArrow>("thin");
    // The head is sized by the thickness, 24 long for a half thickness of 3 in the straight arrow
    // above, so here it shrinks to nothing as well.
    thin.thickness = 0;
    // Has only two points, one fewer than a curve with its control point takes, besides a width
    // that is no number.
    auto& marker = s->Get<ZMarker>("marker");
    marker.thickness = nan;
    auto& pencil = s->Get<ZPencil>("pencil");
    pencil.points[1].x = std::numeric_limits<double>::infinity();
    // Held through the base class, so one loop can check all kinds of view, and kept alive until
    // the render below is done.
    std::vector<std::unique_ptr<EntityView>> views;
    views.push_back(std::make_unique<BracketView>(s->renderScene, bracket));
    views.push_back(std::make_unique<RectangleView>(s->renderScene, rect));
    views.push_back(std::make_unique<EllipseView>(s->renderScene, oval));
    views.push_back(std::make_unique<TriangleView>(s->renderScene, tri));
    views.push_back(std::make_unique<LineView>(s->renderScene, line));
    views.push_back(std::make_unique<ArrowView>(s->renderScene, arrow));
    views.push_back(std::make_unique<ArrowView>(s->renderScene, thin));
    views.push_back(std::make_unique<MarkerView>(s->renderScene, marker));
    views.push_back(std::make_unique<PencilView>(s->renderScene, pencil));
    for (const auto& view : views) {
        EXPECT_NE(view->GetRenderEntity(), nullptr);
        const Rectangle bounds = view->GetLocalBounds();
        // One NaN among the four makes the sum NaN, so a single check covers them all. Infinities
        // of opposite sign fail it too, while a lone infinity passes.
        EXPECT_FALSE(std::isnan(bounds.x + bounds.y + bounds.width + bounds.height));
    }
    // The pixels are dropped, as completing the frame is what counts.
    Render(s->renderScene);
}

}  // namespace shape_view_render_test
}  // namespace zavra::viewer
