#include "viewer/views/RectangleView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

namespace rectangle_view {

// The circle-approximating distance of a cubic Bezier control point along
// the tangent, as a fraction of the radius, and its complement.
constexpr double kKappa = 0.5522847498308;
constexpr double kKappaRest = 0.4477152501692;

// k x corner + k' x tangent point: a corner's control coordinate.
double Mix(double corner, double tangentPoint) { return corner * kKappa + tangentPoint * kKappaRest; }

// The outline of a width x height rectangle centred on the origin, each
// corner rounded by a quarter ellipse of radius r (not clamped to the half
// sides; with r = 0 the corners are points).
std::shared_ptr<render::Shape2D> Build(double width, double height, double r, const HasFill& paint,
                                       const HasBorder& borderPaint) {
    const double hw = width / 2.0;
    const double hh = height / 2.0;
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    shape_views::SetShapeStyles(*shape, CreateFillStyle(paint), CreateStrokeStyle(borderPaint));
    shape->BeginClosedPath();
    // A move, four sides and corners, and the closing line: the opening of a
    // large document makes thousands of these.
    shape->Reserve(10, 18);
    shape->MoveTo(r - hw, -hh);
    shape->LineTo(hw - r, -hh);
    shape->CubicTo(Mix(hw, hw - r), -hh, hw, Mix(-hh, r - hh), hw, r - hh);
    shape->LineTo(hw, hh - r);
    shape->CubicTo(hw, Mix(hh, hh - r), Mix(hw, hw - r), hh, hw - r, hh);
    shape->LineTo(r - hw, hh);
    shape->CubicTo(Mix(-hw, r - hw), hh, -hw, Mix(hh, hh - r), -hw, hh - r);
    shape->LineTo(-hw, r - hh);
    shape->CubicTo(-hw, Mix(-hh, r - hh), Mix(-hw, r - hw), -hh, r - hw, -hh);
    shape->BeginPath();
    return shape;
}

// Build's outline, shared with the views alike while an outline memo lives.
std::shared_ptr<render::Shape2D> Outline(double width, double height, double r, const HasFill& paint,
                                         const HasBorder& borderPaint) {
    shape_views::OutlineKey key(shape_views::kRectangleOutline);
    key.Add(width);
    key.Add(height);
    key.Add(r);
    const bool memoable = key.AddPaint(paint, borderPaint);
    return shape_views::OutlineMemo::Outline(key, memoable,
                                             [&] { return Build(width, height, r, paint, borderPaint); });
}

}  // namespace rectangle_view

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZRectangleFrame& frame)
    : EntityView(frame) {
    const double radius = frame.HasRadius::radius * shape_views::FrameUnit(frame.width, frame.height) / 20.0;
    AttachShape(rectangle_view::Outline(frame.width, frame.height, radius, frame, frame), *scene);
}

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZSquare& square) : EntityView(square) {
    AttachShape(rectangle_view::Outline(square.width, square.height, 0.0, square, square), *scene);
}

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZShape& shape) : EntityView(shape) {
    AttachShape(rectangle_view::Outline(shape.width, shape.height, 0.0, shape, shape), *scene);
}

}  // namespace zavra::viewer
