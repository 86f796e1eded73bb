#pragma once
// Draws rectangle frames (corners rounded by the frame's radius), squares
// and rectangle shapes (sharp corners). Hit anywhere inside its bounds.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZRectangleFrame;
class ZShape;
class ZSquare;

class RectangleView : public EntityView {
public:
    RectangleView(const std::shared_ptr<render::Scene>& scene, ZRectangleFrame& frame);
    RectangleView(const std::shared_ptr<render::Scene>& scene, ZSquare& square);
    // A shape whose shape type is "rectangle".
    RectangleView(const std::shared_ptr<render::Scene>& scene, ZShape& shape);
};

}  // namespace zavra::viewer
