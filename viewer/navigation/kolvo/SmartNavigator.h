#pragma once
// Turns zooming on a topic-based document into flights between topics: a
// zoom in on something that can be a topic flies into it, a zoom out flies
// to the parent topic (or back out of a flight that was going in, or to the
// overview), and a zoom that would only turn an inward flight round again
// is dropped. Zooms with nothing to fly to pass on as free camera zooms
// (which the topic constraints then drop while a topic is shown).
//
// Only Zoom commands are judged; the zoom buttons' requests reach it as
// Zoom commands through the zoom conversion before it.
//
// The navigation controller and the navigation system are not owned; the
// system owns this preprocessor and the controller and outlives both.
// Threads: as NavCmdPreprocessor.

#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer {
class CameraController;
class NavigationSystemBase;
class ZObject;
}  // namespace zavra::viewer

namespace zavra::viewer::kolvo {

class INavigationController;

class SmartNavigator : public NavCmdPreprocessor {
public:
    // The camera controller is the system's.
    SmartNavigator(INavigationController& controller, NavigationSystemBase& system);

    NavigationCommand Process(const NavigationCommand& command) override;
    std::string GetName() const override { return "SmartNavigator"; }

    // Whether a zoom in may fly into the object: pages, chapters,
    // containers, and SWF graphics, images, texts, videos and PDF pages.
    static bool IsZoomInTarget(const ZObject& object);

private:
    NavigationCommand ZoomOutInFlight(const NavigationCommand& command) const;
    NavigationCommand ZoomOutAtRest(const NavigationCommand& command) const;
    NavigationCommand ZoomInInFlight(const NavigationCommand& command) const;
    NavigationCommand ZoomInAtRest(const NavigationCommand& command) const;

    INavigationController& controller_;
    NavigationSystemBase& system_;
    CameraController& camera_;
};

}  // namespace zavra::viewer::kolvo
