#pragma once
// Draws a pencil stroke: from its last point back towards its first,
// through the midpoints between successive points with the points
// themselves as curve controls, in the pencil's fill colour with round ends
// and joins. Hit anywhere inside its bounds.

#include <memory>

#include "viewer/views/EntityView.h"

namespace zavra::viewer {

class ZPencil;

class PencilView : public EntityView {
public:
    PencilView(const std::shared_ptr<render::Scene>& scene, ZPencil& pencil);
};

}  // namespace zavra::viewer
