#pragma once
// Draws a line: a stroke from the connector's start to its end, straight or
// along its arc, in the line's fill colour with round ends and joins. Hit
// anywhere inside its bounds.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZLine;

class LineView : public EntityView {
public:
    LineView(const std::shared_ptr<render::Scene>& scene, ZLine& line);
};

}  // namespace zavra::viewer
