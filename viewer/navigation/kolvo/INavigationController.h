#pragma once
// What the kolvo navigation system and its command preprocessors see of the
// navigation controller: commands and completion notices in, the navigation
// data out, and the navigation state as a record to save and restore.
//
// Threads: whichever thread uses the navigation system, one at a time; no
// locks.

#include "viewer/Observable.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/kolvo/NavigationState.h"

namespace zavra::viewer {
class ZObject;
struct NavigationCommand;
}  // namespace zavra::viewer

namespace zavra::viewer::kolvo {

class INavigationController {
public:
    virtual ~INavigationController() = default;

    // Starts the navigation at the first path position.
    virtual void Start() = 0;
    // Step, GoToPath, FlyToObject, Pan, Zoom, Rotate and MoveCamera become
    // navigation events; other commands are ignored.
    virtual void HandleCommand(const NavigationCommand& command) = 0;
    // The camera flight that the navigation system started has ended.
    virtual void OnFlightEnded() = 0;
    // The slideshow timer has run out.
    virtual void OnSlideshowEnded() = 0;

    virtual PathPosition GetPathPosition() const = 0;
    virtual Observable<PathPosition>& GetPathPositionObservable() = 0;
    virtual ZObject* GetCurrentTopic() const = 0;
    // Null during flights and free navigation.
    virtual ZObject* GetFocusObject() const = 0;
    // Observers appended here hear each change of the focus object and are
    // destroyed with the controller.
    virtual Observable<ZObject*>& GetFocusObjectObservable() = 0;
    virtual ZObject* GetFlightTarget() const = 0;
    virtual ZObject* GetFlightOrigin() const = 0;
    virtual bool IsInFlight() const = 0;
    virtual bool IsOnPath() const = 0;

    // The navigation state with the given camera; while in flight the focus
    // object is the flight target.
    virtual NavigationState GetState(const Camera& camera) const = 0;
    // Replays the record through the navigation: the camera is placed at
    // once, on the focus object (none: the overview) when the record is on
    // the path, in flight or has a focus object, else at its camera.
    virtual void RestoreState(const NavigationState& state) = 0;
};

}  // namespace zavra::viewer::kolvo
