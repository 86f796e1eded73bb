#pragma once
// The kind of a move on a topic-based ("kolvo") document. The navigation
// state machine picks one for every camera move and every visibility change
// it asks for; the navigation system turns the kind into a flight speed and
// flight kind (TransitionToObject) and into the delay and duration of the
// visibility fades (StartPathFlight).
//
// Values outside 0 to 4 can arrive (the state machine carries kinds as
// plain ints in its events); they write no name, fade with no delay and no
// duration, and move the camera as PageFade does.

#include <cstdint>
#include <iosfwd>

namespace zavra::viewer::kolvo {

enum class EagleType : int32_t {
    PageFade = 0,       // between pages of one parent
    FlyToOverview = 1,  // to the overview, or a flight off the path
    FlyToTopic = 2,     // to another topic
    Action = 3,         // an action within the topic: the camera is placed at once
    Instant = 4,        // backwards within the topic: alphas are set at once
};

// The name ("PageFade" ... "Instant"); nothing for other values.
std::ostream& operator<<(std::ostream& out, EagleType type);

// How the visibility fades of a kind run, in whole milliseconds at a path
// speed of 1 (the navigation system divides both by the path speed).
struct EagleTiming {
    int32_t delay = 0;
    int32_t duration = 0;

    bool operator==(const EagleTiming& o) const { return delay == o.delay && duration == o.duration; }
};

EagleTiming GetEagleTiming(EagleType type);

// How the camera goes to its target for a kind.
struct EagleCameraMove {
    // Placed at once, with no flight and so no flight-ended notice.
    bool instant = false;
    // A flight of the free-navigation kind rather than of the path kind.
    bool freeNavigationFlight = false;
    // Multiplies the path speed ("viewer.navigation.path_step_speed").
    double speedFactor = 1.0;

    bool operator==(const EagleCameraMove& o) const {
        return instant == o.instant && freeNavigationFlight == o.freeNavigationFlight && speedFactor == o.speedFactor;
    }
};

EagleCameraMove GetEagleCameraMove(EagleType type);

}  // namespace zavra::viewer::kolvo
