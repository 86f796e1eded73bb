#include "viewer/views/RectangleView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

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

constexpr int kOutlinePoints = 17;
constexpr int32_t kOutlineCommands[] = {
    int32_t(render::PathCommand::MoveTo), int32_t(render::PathCommand::LineTo), int32_t(render::PathCommand::CubicTo),
    int32_t(render::PathCommand::LineTo), int32_t(render::PathCommand::CubicTo), int32_t(render::PathCommand::LineTo),
    int32_t(render::PathCommand::CubicTo), int32_t(render::PathCommand::LineTo), int32_t(render::PathCommand::CubicTo),
};

// A coordinate pair the shape takes (finite, within its range).
bool Usable(const Vector2<double>& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= render::kMaxShapeCoordinate &&
           std::fabs(p.y) <= render::kMaxShapeCoordinate;
}

// The outline of a width x height rectangle centred on the origin, each
// corner rounded by a quarter ellipse of radius r (not clamped to the half
// sides; with r = 0 the corners are points).
std::shared_ptr<render::Shape2D> Build(double width, double height, double r, const HasFill& paint,
                                       const HasBorder& borderPaint) {
    const double hw = width / 2.0;
    const double hh = height / 2.0;
    using Point = Vector2<double>;
    // A start, then for each side its end and the next corner's two
    // control points and end.
    const Point points[kOutlinePoints] = {
        {r - hw, -hh},
        {hw - r, -hh}, {Mix(hw, hw - r), -hh}, {hw, Mix(-hh, r - hh)}, {hw, r - hh},
        {hw, hh - r}, {hw, Mix(hh, hh - r)}, {Mix(hw, hw - r), hh}, {hw - r, hh},
        {r - hw, hh}, {Mix(-hw, r - hw), hh}, {-hw, Mix(hh, hh - r)}, {-hw, hh - r},
        {-hw, r - hh}, {-hw, Mix(-hh, r - hh)}, {Mix(-hw, r - hw), -hh}, {r - hw, -hh},
    };
    const render::FillStyle fill = CreateFillStyle(paint);
    const render::StrokeStyle border = CreateStrokeStyle(borderPaint);
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    if (std::all_of(std::begin(points), std::end(points), [](const Point& p) { return Usable(p); })) {
        // The contour the calls below would leave, handed over whole, each
        // list made at its size instead of grown call by call (the opening
        // of a large document makes thousands of these).
        std::vector<int32_t> commands(std::begin(kOutlineCommands), std::end(kOutlineCommands));
        std::vector<Point> outline(std::begin(points), std::end(points));
        // Closed as the shape closes a figure: back to the start if apart.
        if (outline.back() != outline.front()) {
            commands.push_back(int32_t(render::PathCommand::LineTo));
            outline.push_back(outline.front());
        }
        const render::StrokeStyle stroke = border.width != -1.0 ? border : shape->GetStrokeStyle();
        shape->AddSubPath(std::move(commands), std::move(outline), stroke, fill, shape->GetSubPathTag(), true);
    } else {
        // The shape drops each call with a refused coordinate and says so.
        shape_views::SetShapeStyles(*shape, fill, border);
        shape->BeginClosedPath();
        shape->MoveToPoint(points[0]);
        for (int side = 0; side < 4; ++side) {
            const Point* p = &points[1 + 4 * side];
            shape->LineToPoint(p[0]);
            shape->CubicToPoints(p[1], p[2], p[3]);
        }
    }
    shape->BeginPath();
    return shape;
}

}  // namespace rectangle_view

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZRectangleFrame& frame)
    : EntityView(frame) {
    const double radius = frame.HasRadius::radius * shape_views::FrameUnit(frame.width, frame.height) / 20.0;
    AttachShape(rectangle_view::Build(frame.width, frame.height, radius, frame, frame), *scene);
}

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZSquare& square) : EntityView(square) {
    AttachShape(rectangle_view::Build(square.width, square.height, 0.0, square, square), *scene);
}

RectangleView::RectangleView(const std::shared_ptr<render::Scene>& scene, ZShape& shape) : EntityView(shape) {
    AttachShape(rectangle_view::Build(shape.width, shape.height, 0.0, shape, shape), *scene);
}

}  // namespace zavra::viewer
