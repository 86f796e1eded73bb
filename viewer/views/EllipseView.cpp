#include "viewer/views/EllipseView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

namespace ellipse_view {

// An ellipse of radii rx, ry about the origin as two cubic halves, from the
// top down the right side and back up the left side.
void AddEllipse(render::Shape2D& shape, double rx, double ry) {
    const double c = 4.0 / 3.0 * rx;
    shape.MoveTo(0.0, -ry);
    shape.CubicTo(c, -ry, c, ry, 0.0, ry);
    shape.CubicTo(-c, ry, -c, -ry, 0.0, -ry);
}

// Whether (x, y) lies inside or on the ellipse of radii rx, ry about the
// origin.
bool InsideEllipse(double x, double y, double rx, double ry) {
    return x * x * ry * ry + y * y * rx * rx <= rx * rx * ry * ry;
}

}  // namespace ellipse_view

EllipseView::EllipseView(const std::shared_ptr<render::Scene>& scene, ZCircleFrame& frame)
    : EntityView(frame),
      width_(frame.width),
      height_(frame.height),
      thickness_(frame.thickness * shape_views::FrameUnit(frame.width, frame.height) / 10.0) {
    Build(*scene, frame, frame);
}

EllipseView::EllipseView(const std::shared_ptr<render::Scene>& scene, ZCircle& circle)
    : EntityView(circle),
      width_(2.0 * circle.Circular::radius),
      height_(2.0 * circle.Circular::radius),
      thickness_(circle.thickness * shape_views::FrameUnit(width_, height_) / 10.0) {
    Build(*scene, circle, circle);
}

EllipseView::EllipseView(const std::shared_ptr<render::Scene>& scene, ZShape& shape)
    : EntityView(shape),
      width_(shape.width),
      height_(shape.height),
      thickness_(shape.thickness * shape_views::FrameUnit(shape.width, shape.height) / 10.0) {
    Build(*scene, shape, shape);
}

void EllipseView::Build(render::Scene& scene, const HasFill& fill, const HasBorder& border) {
    if (!(width_ > 0.0) || !(height_ > 0.0)) {
        return;
    }
    shape_views::OutlineKey key(shape_views::kEllipseOutline);
    key.Add(width_);
    key.Add(height_);
    key.Add(thickness_);
    const bool memoable = key.AddPaint(fill, border);
    AttachShape(shape_views::OutlineMemo::Outline(key, memoable, [&] { return MakeOutline(fill, border); }), scene);
}

std::shared_ptr<render::Shape2D> EllipseView::MakeOutline(const HasFill& fill, const HasBorder& border) const {
    const double rx = width_ / 2.0;
    const double ry = height_ / 2.0;
    const double t = thickness_;
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    shape_views::SetShapeStyles(*shape, CreateFillStyle(fill), CreateStrokeStyle(border));
    // Closed in both forms: the renderer fills only closed contours. The
    // ring's inner contour cuts the hole under the even-odd rule.
    shape->BeginClosedPath();
    if (width_ == height_) {
        shape->MoveTo(-rx, 0.0);
        shape->ArcTo(0.0, 0.0, 360.0);
        // A ring at least as thick as the radius is a whole disc, as the
        // ellipse form and the hit test have it.
        if (t > 0.0 && rx > t) {
            shape->MoveTo(t - rx, 0.0);
            shape->ArcTo(0.0, 0.0, -360.0);
        }
    } else {
        ellipse_view::AddEllipse(*shape, rx, ry);
        if (t > 0.0 && rx > t && ry > t) {
            ellipse_view::AddEllipse(*shape, rx - t, ry - t);
        }
    }
    shape->BeginPath();
    return shape;
}

bool EllipseView::HitTest(const Vector2d& point) const {
    if (!(width_ > 0.0) || !(height_ > 0.0)) {
        return false;  // nothing drawn
    }
    const double rx = width_ / 2.0;
    const double ry = height_ / 2.0;
    if (!ellipse_view::InsideEllipse(point.x, point.y, rx, ry)) {
        return false;
    }
    const double t = thickness_;
    if (t > 0.0 && rx - t > 0.0 && ry - t > 0.0) {
        return !ellipse_view::InsideEllipse(point.x, point.y, rx - t, ry - t);
    }
    return true;
}

}  // namespace zavra::viewer
