#pragma once
// Where the navigation of a topic-based ("kolvo") document stands, as one
// record: the navigation controller takes it from its state machine, the
// kolvo navigation system saves it in the viewer state (objects by document
// id) and hands it back to be replayed through the machine.
//
// The record points to scene objects it does not own.

#include <iosfwd>

#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"

namespace zavra::viewer {
class ZObject;
}

namespace zavra::viewer::kolvo {

struct NavigationState {
    bool onPath = false;
    bool inFlight = false;
    ZObject* currentTopic = nullptr;
    // The flight target while in flight.
    ZObject* focusObject = nullptr;
    PathPosition pathPosition{0, 0};
    Camera camera;

    // Every field equal; the objects by identity, the camera by its own
    // (exact) equality.
    bool operator==(const NavigationState& o) const {
        return onPath == o.onPath && inFlight == o.inFlight && currentTopic == o.currentTopic &&
               focusObject == o.focusObject && pathPosition == o.pathPosition && camera == o.camera;
    }
    bool operator!=(const NavigationState& o) const { return !(*this == o); }
};

// "NavigationState(on_path=1, in_flight=0, topic=t1, focus=none, path=(0, 0),
// Camera(...))", objects by document id.
std::ostream& operator<<(std::ostream& out, const NavigationState& state);

}  // namespace zavra::viewer::kolvo
