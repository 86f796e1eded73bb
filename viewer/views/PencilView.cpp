/*
 * Turns a pencil's points into one smoothed open stroke and attaches it to the scene. With no
 * points the shape has a stroke style but no path, and with one or two it has only the starting
 * move.
 */
#include "viewer/views/PencilView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

PencilView::PencilView(const std::shared_ptr<render::Scene>& scene, ZPencil& pencil) : EntityView(pencil) {
    const std::vector<Point>& p = pencil.points;
    const size_t n = p.size();
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    if (n >= 1) {
        shape->MoveTo(p[n - 1].x, p[n - 1].y);
    }
    if (n >= 3) {
        // The walk starts two points back: the last but one point takes no
        // part in the stroke.
        Vector2d q(p[n - 1].x, p[n - 1].y);
        // With five points k runs 2, 1, 0: a straight piece to the midpoint of p4 and p2, then
        // curves controlled by p2 and p1, ending midway between p1 and p0. Testing k before
        // lowering it lets the unsigned index stop after 0.
        for (size_t k = n - 2; k-- > 0;) {
            const Vector2d pk(p[k].x, p[k].y);
            const Vector2d m((q.x + pk.x) / 2.0, (q.y + pk.y) / 2.0);
            if (k == n - 3) {
                shape->LineTo(m.x, m.y);
            } else {
                shape->QuadTo(q.x, q.y, m.x, m.y);
            }
            q = pk;
        }
    }
    shape->SetStrokeStyle(shape_views::LineStroke(pencil, pencil.thickness, 0, 0));
    AttachShape(std::move(shape), *scene);
}

}  // namespace zavra::viewer
