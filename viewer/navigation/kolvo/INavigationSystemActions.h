#pragma once
// What the navigation of a topic-based ("kolvo") document can do to the
// canvas: the state machine decides, the kolvo navigation system implements
// this interface and carries the decisions out on the camera, the scene
// objects' alphas and the slideshow timer.
//
// Contract the state machine relies on:
// - Every operation is called synchronously from within an event reaction
//   or from the machine's start, on the thread that drives the navigation
//   system, and returns without calling back into the machine.
// - Pan, Zoom, Rotate and SetCamera discard a running camera flight, which
//   then never reports its end (Zoom keeps it when asked for the zoom
//   already requested).
// - TransitionToObject moves the camera to the camera that frames the
//   object (none: the overview camera) as the kind's EagleCameraMove says:
//   Action places it at once and reports nothing; every other kind starts
//   a flight, replacing a running one whose end is then never reported, and
//   tells the navigation controller once when the flight reaches its end
//   (OnFlightEnded).
// - StartPathFlight brings every scene object's alpha to the visibility the
//   topic and the path position require, with the kind's EagleTiming
//   (Instant: at once). The camera does not move; nothing is reported.
// - StartSlideshow (re)starts the slideshow timer at 1200 ms; when it runs
//   out the navigation controller hears OnSlideshowEnded once.
//
// The controller and the machine hold the interface as a pointer they do not
// own and never delete through it.

#include "foundation/Vector2.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/kolvo/EagleType.h"

namespace zavra::viewer {
class ZObject;
}

namespace zavra::viewer::kolvo {

class INavigationSystemActions {
public:
    // Canvas coordinates.
    virtual void Pan(const Vector2d& target) = 0;
    // `size` is the camera width and height to zoom to.
    virtual void Zoom(const Vector2d& anchor, const Vector2d& size) = 0;
    virtual void Rotate(const Vector2d& anchor, float angleDegrees) = 0;
    virtual void SetCamera(const Camera& camera) = 0;
    // `object` may be none: the overview.
    virtual void TransitionToObject(ZObject* object, EagleType type) = 0;
    // `topic` may be none: the overview.
    virtual void StartPathFlight(ZObject* topic, const PathPosition& position, EagleType type) = 0;
    virtual void StartSlideshow() = 0;

protected:
    ~INavigationSystemActions() = default;
};

}  // namespace zavra::viewer::kolvo
