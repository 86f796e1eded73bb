#pragma once
// Which object a click on the canvas of a "converted-from-core" document
// zooms to: a frame-sized object around the click. The precise object hit
// wins when it is small enough; otherwise a container of it that is not too
// large for the view; and a click on the object the camera already rests on
// goes one level up. "Small enough" weighs object areas against a fifth of
// the current view's area.
//
// The classic navigation system answers GetZoomTargetAt with it; the canvas
// interaction then flies to the result (or to the overview for none).
// Frame thread only; nothing here changes the scene.

#include "foundation/Vector2.h"

namespace zavra::viewer {

class ContainmentMap;
class Scene;
class ZObject;
struct Camera;

// Null when nothing suitable lies under the canvas point. `focus` is where
// the camera rests, or null.
ZObject* GetClassicZoomTarget(const Scene& scene, const ContainmentMap& containment, const Camera& camera,
                              const ZObject* focus, const Vector2d& point);

}  // namespace zavra::viewer
