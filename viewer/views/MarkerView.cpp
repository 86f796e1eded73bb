#include "viewer/views/MarkerView.h"

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ShapeViewSupport.h"

namespace zavra::viewer {

MarkerView::MarkerView(const std::shared_ptr<render::Scene>& scene, ZMarker& marker) : EntityView(marker) {
    const std::vector<Point>& p = marker.points;
    const size_t n = p.size();
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    if (n >= 2) {
        shape->MoveTo(p[0].x, p[0].y);
        // Odd points are controls, even points ends; the last point is
        // reached by a straight piece.
        for (size_t i = 1; i + 1 < n; i += 2) {
            shape->QuadTo(p[i].x, p[i].y, p[i + 1].x, p[i + 1].y);
        }
        shape->LineTo(p[n - 1].x, p[n - 1].y);
    }
    shape->SetStrokeStyle(shape_views::LineStroke(marker, marker.thickness, 2, 2));
    AttachShape(std::move(shape), *scene);
}

}  // namespace zavra::viewer
