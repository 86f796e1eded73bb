#pragma once
// Draws an arrow: one closed outline of a head at the connector's end, a
// shaft as thick as the arrow (straight, or two concentric arcs along the
// connector's arc) and a notched tail at its start, filled and bordered.
// A gradient runs along the arrow from tail to head. Hit anywhere inside
// its bounds.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZArrow;

class ArrowView : public EntityView {
public:
    ArrowView(const std::shared_ptr<render::Scene>& scene, ZArrow& arrow);
};

}  // namespace zavra::viewer
