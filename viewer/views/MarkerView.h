#pragma once
// Draws a marker stroke: a chain of quadratic curves through the stroke's
// points in the marker's fill colour, with square ends and bevelled joins.
// Hit anywhere inside its bounds.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZMarker;

class MarkerView : public EntityView {
public:
    MarkerView(const std::shared_ptr<render::Scene>& scene, ZMarker& marker);
};

}  // namespace zavra::viewer
