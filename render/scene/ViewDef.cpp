/*
 * Derives the combined matrix and visible bounds from view and projection; SetCamera replaces only
 * those two, so UpdateMatrices has to follow it.
 */
#include "render/scene/ViewDef.h"

namespace zavra::render {

void ViewDef::UpdateMatrices() {
    viewProjection = projection * view;
    visibleBounds = ComputeVisibleBounds(projection, viewProjection, 0.0);
}

void ViewDef::SetCamera(const CameraDef& camera) {
    view = GetViewMatrix(camera);
    projection = camera.projection;
}

Matrix4 ViewDef::GetInverseViewProjection() const {
    Matrix4 inverse;
    viewProjection.Invert(inverse);
    return inverse;
}

}  // namespace zavra::render
