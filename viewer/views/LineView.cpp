/*
 * Builds a line's outline from its connector geometry and attaches it to the scene, sharing it
 * with equal lines while an outline memo is active.
 */
#include "viewer/views/LineView.h"

#include <numbers>

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ConnectorGeometry.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

namespace {

std::shared_ptr<render::Shape2D> MakeOutline(const ZLine& line) {
    const ConnectorGeometry g(line.startEndDistance, line.arcHeight);
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    shape->SetStrokeStyle(shape_views::LineStroke(line, line.thickness, 0, 0));
    shape->MoveTo(g.start.x, g.start.y);
    if (g.straight) {
        shape->LineTo(g.end.x, g.end.y);
    } else {
        // The half angle is in radians and the sweep in degrees: a half angle of pi / 4 gives 90,
        // turned to -90 when the bulge is positive.
        const double sweep = 2.0 * g.halfAngle * 180.0 / std::numbers::pi;
        shape->ArcTo(g.centre.x, g.centre.y, g.bulge > 0.0 ? -sweep : sweep);
    }
    // Left open: a line is stroked, never filled.
    return shape;
}

}  // namespace

LineView::LineView(const std::shared_ptr<render::Scene>& scene, ZLine& line) : EntityView(line) {
    // The key must hold every value MakeOutline reads, or lines that differ would share one
    // outline. Cap and join are the same for each line and can stay out.
    shape_views::OutlineKey key(shape_views::kLineOutline);
    key.Add(line.startEndDistance);
    key.Add(line.arcHeight);
    key.Add(line.thickness);
    const HasFill& paint = line;  // the stroke's colour, as LineStroke takes it
    key.Add(paint.color.WithAlpha(paint.alpha));
    AttachShape(shape_views::OutlineMemo::Outline(key, true, [&] { return MakeOutline(line); }), *scene);
}

}  // namespace zavra::viewer
