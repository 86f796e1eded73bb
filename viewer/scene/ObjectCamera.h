#pragma once
// The camera that frames one scene object, and the bounds it frames: the
// object's own bounds, for a chapter with a smart structure grown by its
// descendants (its covers and its structure's baseline left out), then
// scaled about their centre by the object's padding. The navigation flies to
// these cameras; the scene samples the flights between them to order the
// asset requests.
//
// Numbers that are not finite never reach a camera: an object scaled to
// nothing or by a value that is not a finite number, or whose framing comes
// out without a finite positive size, gets the default camera and reports
// that it has none.
//
// Threads: the frame thread only.

#include "foundation/Rectangle.h"
#include "viewer/navigation/Camera.h"

namespace zavra::viewer {

class ZObject;

// Scales the rectangle about its centre by the factor. A factor of exactly
// 0, or one that is not a finite number, leaves it as it is.
void ScaleAboutCentre(Rectangle& rect, double factor);

// The rectangle a camera frames for the object, in the object's own
// coordinates. Descendants whose mapped corners are not finite numbers are
// left out.
Rectangle GetFocusBounds(const ZObject& object);

// The camera showing GetFocusBounds of the object upright and whole in the
// viewport. `framed`, when given, tells whether the object could be framed;
// when it could not, the result is the default camera.
Camera GetObjectCamera(const ZObject& object, const IntRect& viewport, bool* framed = nullptr);

}  // namespace zavra::viewer
