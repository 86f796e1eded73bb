/*
 * Builds both brackets as two outlines in one shape, with a bar thickness and arm length worked
 * out from the frame when the view is made. HitTest reuses these two sizes with the scene entity's
 * bounds and does not consult the shape.
 */
#include "viewer/views/BracketView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

BracketView::BracketView(const std::shared_ptr<render::Scene>& scene, ZBracketFrame& frame)
    : EntityView(frame),
      thickness_(frame.thickness * shape_views::FrameUnit(frame.width, frame.height) / 10.0),
      armLength_(std::min(frame.height / 7.0, frame.width / 4.0)) {
    const double hw = frame.width / 2.0;
    const double hh = frame.height / 2.0;
    const double t = thickness_;
    // A frame 60 wide and 140 high gives min(20, 15) = 15. The arm is drawn from the bar's inner
    // edge, so with t = 5 the left bracket runs from x = -30 to -10.
    const double a = armLength_;
    const render::FillStyle fill = CreateFillStyle(frame);
    const render::StrokeStyle border = CreateStrokeStyle(frame);
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();

    shape_views::SetShapeStyles(*shape, fill, border);
    shape->BeginClosedPath();
    shape->MoveTo(-hw, -hh);
    shape->LineTo(t - hw + a, -hh);
    shape->LineTo(t - hw + a, t - hh);
    shape->LineTo(t - hw, t - hh);
    shape->LineTo(t - hw, hh - t);
    shape->LineTo(t - hw + a, hh - t);
    shape->LineTo(t - hw + a, hh);
    shape->LineTo(-hw, hh);
    shape->LineTo(-hw, -hh);
    shape->BeginPath();

    shape->BeginFill(fill);
    // Width -1 is CreateStrokeStyle's mark for no border.
    if (border.width != -1.0) {
        shape->SetStrokeStyle(border);
    }
    // The left bracket's corners in the same order, with x negated.
    shape->MoveTo(hw, -hh);
    shape->LineTo(hw - t - a, -hh);
    shape->LineTo(hw - t - a, t - hh);
    shape->LineTo(hw - t, t - hh);
    shape->LineTo(hw - t, hh - t);
    shape->LineTo(hw - t - a, hh - t);
    shape->LineTo(hw - t - a, hh);
    shape->LineTo(hw, hh);
    shape->LineTo(hw, -hh);
    shape->BeginPath();

    AttachShape(std::move(shape), *scene);
}

bool BracketView::HitTest(const Vector2d& point) const {
    const Rectangle r = GetSceneEntity().GetBounds();
    const double x0 = r.x;
    const double y0 = r.y;
    const double x1 = r.x + r.width;
    const double y1 = r.y + r.height;
    const double px = point.x;
    const double py = point.y;
    const bool inside = px >= x0 && px <= x1 && py >= y0 && py <= y1;
    const double t = thickness_;
    const double a = armLength_;
    // The bounds inset by t on each side. If 2t exceeds the width or height, the range is empty
    // and excludes nothing.
    const bool inInner = px >= x0 + t && px <= x1 - t && py >= y0 + t && py <= y1 - t;
    const bool inBetweenArms = px >= x0 + a && px <= x1 - a && py >= y0 && py <= y1;
    return inside && !inInner && !inBetweenArms;
}

}  // namespace zavra::viewer
