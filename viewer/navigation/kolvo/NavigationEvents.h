#pragma once
// The events of the topic-based navigation state machine (NavigationSM).
// The navigation controller sends EvStep, EvGoToPath, EvFlyToObject,
// EvFreeNavigation, EvFlightEnded, EvSlidehowEnded and
// EvRestoreNavigationState; the machine's reactions post EvStartPathFlight,
// EvStartJetFly and EvSlideshowJump, and re-post some of the others.
//
// Events point to scene objects they do not own.

#include <cstdint>
#include <optional>

#include <boost/statechart/event.hpp>

#include "foundation/Vector2.h"
#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/kolvo/NavigationState.h"

namespace zavra::viewer {
class ZObject;
}

namespace zavra::viewer::kolvo {

// Next (forward) or previous.
struct EvStep : boost::statechart::event<EvStep> {
    explicit EvStep(bool forward_) : forward(forward_) {}
    bool forward;
};

struct EvGoToPath : boost::statechart::event<EvGoToPath> {
    EvGoToPath(const PathPosition& position_, uint8_t flightType_) : position(position_), flightType(flightType_) {}
    PathPosition position;
    // Handed on unchanged as the kind of the camera move: 0 (PageFade) from
    // the controller and from a step off the path, 1 (FlyToOverview) for a
    // fly-to of an object on the path.
    uint8_t flightType;
};

// A null object flies to the overview.
struct EvFlyToObject : boost::statechart::event<EvFlyToObject> {
    explicit EvFlyToObject(ZObject* object_) : object(object_) {}
    ZObject* object;
};

// Free camera navigation: any of a pan, a rotation and a zoom, applied in
// that order.
struct EvFreeNavigation : boost::statechart::event<EvFreeNavigation> {
    struct Rotation {
        Vector2d center;
        float angle = 0.0f;  // degrees
    };
    struct ZoomPart {
        Vector2d center;
        Vector2d size;  // the camera width and height to zoom to
    };
    std::optional<Vector2d> pan;
    std::optional<Rotation> rotation;
    std::optional<ZoomPart> zoom;
};

// A camera flight started by TransitionToObject has reached its end.
struct EvFlightEnded : boost::statechart::event<EvFlightEnded> {};

// The slideshow timer has run out.
struct EvSlidehowEnded : boost::statechart::event<EvSlidehowEnded> {};

struct EvRestoreNavigationState : boost::statechart::event<EvRestoreNavigationState> {
    explicit EvRestoreNavigationState(const NavigationState& state_) : state(state_) {}
    NavigationState state;
};

// Posted by the machine on the path: fly to `target` and fade to the
// cursor's position. The kinds are EagleType values carried as ints.
struct EvStartPathFlight : boost::statechart::event<EvStartPathFlight> {
    EvStartPathFlight(ZObject* target_, bool forward_, int transitionType_, int fadeKind_)
        : target(target_), forward(forward_), transitionType(transitionType_), fadeKind(fadeKind_) {}
    ZObject* target;
    bool forward;
    int transitionType;
    int fadeKind;
};

// Posted by the machine: the running flight goes on at triple speed.
struct EvStartJetFly : boost::statechart::event<EvStartJetFly> {};

// Posted by the machine: place the camera at the cursor's position at once.
struct EvSlideshowJump : boost::statechart::event<EvSlideshowJump> {
    explicit EvSlideshowJump(bool forward_) : forward(forward_) {}
    bool forward;
};

}  // namespace zavra::viewer::kolvo
