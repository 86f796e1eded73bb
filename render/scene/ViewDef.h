#pragma once
// The camera and viewport with which a scene is rendered.

#include "foundation/BoundingBox.h"
#include "render/scene/CameraDef.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Viewport.h"

namespace zavra::render {

struct ViewDef {
    Viewport viewport;
    Matrix4 view;
    Matrix4 projection;
    // projection * view, by UpdateMatrices.
    Matrix4 viewProjection;
    // The world bounds of the viewport at view depth 0, by UpdateMatrices;
    // invalidated until then.
    BoundingBox<float> visibleBounds = InvalidBounds();

    // Called at the start of every scene render.
    void UpdateMatrices();
    void SetCamera(const CameraDef& camera);
    // The identity when the view-projection is singular.
    Matrix4 GetInverseViewProjection() const;

private:
    static BoundingBox<float> InvalidBounds() {
        BoundingBox<float> box;
        box.Invalidate();
        return box;
    }
};

}  // namespace zavra::render
