#include "viewer/views/ArrowView.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ConnectorGeometry.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

namespace arrow_view {

constexpr double kPi = std::numbers::pi;

double Sign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }

double AngleOf(const Vector2d& v) { return std::atan2(v.y, v.x); }

// The centre of the circle through a, b and p: where the perpendicular
// bisectors of a-p and b-p meet; the origin when they are parallel.
Vector2d CircleCentre(const Vector2d& a, const Vector2d& b, const Vector2d& p) {
    const Vector2d ap = a - p;
    const Vector2d bp = b - p;
    const double det = ap.x * bp.y - ap.y * bp.x;
    if (det == 0.0) {
        return Vector2d(0.0, 0.0);
    }
    const double ra = (a.x * a.x + a.y * a.y - p.x * p.x - p.y * p.y) / 2.0;
    const double rb = (b.x * b.x + b.y * b.y - p.x * p.x - p.y * p.y) / 2.0;
    return Vector2d((ra * bp.y - rb * ap.y) / det, (ap.x * rb - bp.x * ra) / det);
}

// One long side of a curved arrow's shaft, from the current point `from` to
// `to`, as an arc about the circle through both and through the point of
// the connector's arc offset by `offset` across the shaft. `tailSide` and
// `headSide` give the shaft's direction; `firstEdge` is the side that runs
// from head to tail.
void AddShaftArc(render::Shape2D& shape, const Vector2d& from, const Vector2d& to, const Vector2d& tailSide,
                 const Vector2d& headSide, double offset, const Vector2d& centre, double bulge, bool firstEdge) {
    Vector2d u = headSide - tailSide;
    const double length = std::hypot(u.x, u.y);
    u = length > 0.0 ? Vector2d(u.x / length, u.y / length) : Vector2d(0.0, 0.0);
    const Vector2d p = centre - Vector2d(u.y, -u.x) * offset;
    const Vector2d k = CircleCentre(from, to, p);
    double a1 = AngleOf(from - k);
    const double a2 = AngleOf(to - k);
    if (firstEdge) {
        if (bulge <= 0.0 && a1 < a2) a1 += 2.0 * kPi;
        if (bulge > 0.0 && a2 < a1) a1 -= 2.0 * kPi;
    } else {
        if (bulge <= 0.0 && a2 < a1) a1 -= 2.0 * kPi;
        if (bulge > 0.0 && a1 < a2) a1 += 2.0 * kPi;
    }
    shape.ArcTo(k.x, k.y, (a2 - a1) * 180.0 / kPi);
}

// The arrow's outline: it depends on the connector's distance and arc
// height, the thickness and the fill and border paint only.
std::shared_ptr<render::Shape2D> MakeOutline(const ZArrow& arrow) {
    const ConnectorGeometry g(arrow.startEndDistance, arrow.arcHeight);
    const double ht = arrow.thickness / 2.0;
    const double D = std::fabs(g.length);
    const double b = g.bulge;
    const double sigma = g.direction;
    const double beta = b > 0.0 ? 1.0 : -1.0;
    const double R = g.radius;
    const Vector2d& S = g.start;
    const Vector2d& E = g.end;
    // The chord's midpoint moved across the chord to the arc's centre.
    const Vector2d C(0.0, S.y - sigma * arrow_view::Sign(b) * (R - std::fabs(b)));

    // In the head's own frame (tip at (D, 0), shaft along -x) and the
    // tail's (back at the origin).
    Vector2d head[7] = {{D - 7.2 * ht, -ht}, {D - 8 * ht, -4 * ht}, {D - 6 * ht, -4 * ht}, {D, 0.0},
                        {D - 6 * ht, 4 * ht},  {D - 8 * ht, 4 * ht},  {D - 7.2 * ht, ht}};
    Vector2d tail[6] = {{0.6 * ht, ht}, {0.0, ht}, {0.0, 0.4 * ht}, {0.0, -0.4 * ht}, {0.0, -ht}, {0.6 * ht, -ht}};

    // Head and tail turn so that their axes run along the chords of the arc
    // they span.
    double headAngle = 0.0;
    double tailAngle = 0.0;
    if (!g.straight) {
        const Vector2d ec = E - C;
        const Vector2d sc = S - C;
        const double ecLength = std::hypot(ec.x, ec.y);
        const double scLength = std::hypot(sc.x, sc.y);
        headAngle = arrow_view::AngleOf(ec) + beta * std::asin(std::clamp(7.2 * ht / (2.0 * ecLength), -1.0, 1.0)) -
                    beta * kPi / 2.0;
        tailAngle = arrow_view::AngleOf(sc) + beta * std::asin(std::clamp(0.4 * ht / (2.0 * scLength), -1.0, 1.0)) -
                    beta * kPi / 2.0;
        if (sigma < 0.0) {
            headAngle = kPi - headAngle;
            tailAngle = kPi - tailAngle;
        }
    }
    const double ch = std::cos(headAngle), sh = std::sin(headAngle);
    const double ct = std::cos(tailAngle), st = std::sin(tailAngle);
    for (Vector2d& p : head) {
        p = Vector2d(sigma * ((p.x - D) * ch - p.y * sh + D / 2.0), (p.x - D) * sh + p.y * ch - b * sigma / 2.0);
    }
    for (Vector2d& p : tail) {
        p = Vector2d(sigma * (p.x * ct - p.y * st - D / 2.0), p.x * st + p.y * ct - b * sigma / 2.0);
    }

    // The gradient runs along the chord, in canvas units; its stops trade
    // alphas (and colours when the arrow points left).
    render::FillStyle fill = CreateFillStyle(arrow);
    if (fill.radius == 0.0 && fill.stops.size() >= 2) {
        std::swap(fill.stops[0].color.a, fill.stops[1].color.a);
        if (E.x < S.x) {
            std::swap(fill.stops[0].color, fill.stops[1].color);
        }
        fill.units = 1;
        fill.SetGradientPoints(std::min(S.x, E.x), 0.0, std::max(S.x, E.x), 0.0);
    }
    const render::StrokeStyle border = CreateStrokeStyle(arrow);

    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    shape_views::SetShapeStyles(*shape, fill, border);
    shape->BeginClosedPath();
    shape->MoveToPoint(head[0]);
    shape->LineToPoint(head[1]);
    shape->QuadToPoints(head[2], head[3]);
    shape->QuadToPoints(head[4], head[5]);
    shape->LineToPoint(head[6]);
    if (g.straight) {
        shape->LineToPoint(tail[0]);
    } else {
        arrow_view::AddShaftArc(*shape, head[6], tail[0], tail[0], head[6], sigma * ht + beta * R, C, b, true);
    }
    shape->QuadToPoints(tail[1], tail[2]);
    shape->LineToPoint(tail[3]);
    shape->QuadToPoints(tail[4], tail[5]);
    if (g.straight) {
        shape->LineToPoint(head[0]);
    } else {
        arrow_view::AddShaftArc(*shape, tail[5], head[0], tail[5], head[0], beta * R - sigma * ht, C, b, false);
    }
    shape->BeginPath();
    return shape;
}

}  // namespace arrow_view

ArrowView::ArrowView(const std::shared_ptr<render::Scene>& scene, ZArrow& arrow) : EntityView(arrow) {
    // Arrows alike (a document repeats its connectors) share one outline
    // while an outline memo lives.
    shape_views::OutlineKey key(shape_views::kArrowOutline);
    key.Add(arrow.startEndDistance);
    key.Add(arrow.arcHeight);
    key.Add(arrow.thickness);
    const bool memoable = key.AddPaint(arrow, arrow);
    AttachShape(shape_views::OutlineMemo::Outline(key, memoable, [&] { return arrow_view::MakeOutline(arrow); }),
                *scene);
}

}  // namespace zavra::viewer
