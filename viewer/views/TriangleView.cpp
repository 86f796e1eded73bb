#include "viewer/views/TriangleView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

namespace triangle_view {

std::shared_ptr<render::Shape2D> Build(double width, double height, const HasFill& fill, const HasBorder& border) {
    const double hw = width / 2.0;
    const double hh = height / 2.0;
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    shape_views::SetShapeStyles(*shape, CreateFillStyle(fill), CreateStrokeStyle(border));
    shape->BeginClosedPath();
    shape->MoveTo(0.0, -hh);
    shape->LineTo(hw, hh);
    shape->LineTo(-hw, hh);
    shape->BeginPath();
    return shape;
}

// Build's outline, shared with the views alike while an outline memo lives.
std::shared_ptr<render::Shape2D> Outline(double width, double height, const HasFill& fill, const HasBorder& border) {
    shape_views::OutlineKey key(shape_views::kTriangleOutline);
    key.Add(width);
    key.Add(height);
    const bool memoable = key.AddPaint(fill, border);
    return shape_views::OutlineMemo::Outline(key, memoable, [&] { return Build(width, height, fill, border); });
}

// The z component of (b - a) x (p - a): positive when p lies to one side of
// a->b, negative on the other, 0 on the line.
double Side(const Vector2d& a, const Vector2d& b, const Vector2d& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

}  // namespace triangle_view

TriangleView::TriangleView(const std::shared_ptr<render::Scene>& scene, ZTriangle& triangle)
    : EntityView(triangle) {
    AttachShape(triangle_view::Outline(triangle.width, triangle.height, triangle, triangle), *scene);
}

TriangleView::TriangleView(const std::shared_ptr<render::Scene>& scene, ZShape& shape) : EntityView(shape) {
    AttachShape(triangle_view::Outline(shape.width, shape.height, shape, shape), *scene);
}

bool TriangleView::HitTest(const Vector2d& point) const {
    const Rectangle r = GetSceneEntity().GetBounds();
    // The triangle lies within its bounds; testing them first also keeps a
    // flat triangle (all three sides 0 everywhere) from taking every point.
    if (!(point.x >= r.x && point.x <= r.x + r.width && point.y >= r.y && point.y <= r.y + r.height)) {
        return false;
    }
    const Vector2d apex(r.x + r.width / 2.0, r.y);
    const Vector2d right(r.x + r.width, r.y + r.height);
    const Vector2d left(r.x, r.y + r.height);
    const double s1 = triangle_view::Side(apex, right, point);
    const double s2 = triangle_view::Side(right, left, point);
    const double s3 = triangle_view::Side(left, apex, point);
    // Inside or on an edge: no two sides of opposite sign.
    const bool anyNegative = s1 < 0.0 || s2 < 0.0 || s3 < 0.0;
    const bool anyPositive = s1 > 0.0 || s2 > 0.0 || s3 > 0.0;
    return !(anyNegative && anyPositive);
}

}  // namespace zavra::viewer
