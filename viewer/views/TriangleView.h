#pragma once
// Draws triangles and triangle shapes: apex at the top centre of the bounds,
// base along the bottom. Hit inside the triangle, edges included.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZShape;
class ZTriangle;

class TriangleView : public EntityView {
public:
    TriangleView(const std::shared_ptr<render::Scene>& scene, ZTriangle& triangle);
    // A shape whose shape type is "triangle".
    TriangleView(const std::shared_ptr<render::Scene>& scene, ZShape& shape);

    bool HitTest(const Vector2d& point) const override;
};

}  // namespace zavra::viewer
