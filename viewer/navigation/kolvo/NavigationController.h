#pragma once
// The navigation controller of a topic-based ("kolvo") document: owns the
// navigation state machine, turns the navigation commands that passed the
// command preprocessors into its events, passes on the flight-ended and
// slideshow-ended notices, and gives read access to the navigation data.
//
// The kolvo navigation system builds one over itself (as the actions
// interface) and the path at its initialisation and calls Start at once.
// Every operation that sends an event returns once that event and all the
// events posted meanwhile have been handled.
//
// The actions and the path are not owned and outlive the controller.
// Threads: as INavigationController.

#include "viewer/navigation/kolvo/INavigationController.h"
#include "viewer/navigation/kolvo/NavigationSM.h"

namespace zavra::viewer {
class PresentationPath;
}

namespace zavra::viewer::kolvo {

class INavigationSystemActions;

class NavigationController : public INavigationController {
public:
    // The machine is built but not started.
    NavigationController(INavigationSystemActions& actions, const PresentationPath& path);
    NavigationController(const NavigationController&) = delete;
    NavigationController& operator=(const NavigationController&) = delete;
    ~NavigationController() override;

    void Start() override;
    void HandleCommand(const NavigationCommand& command) override;
    void OnFlightEnded() override;
    void OnSlideshowEnded() override;

    PathPosition GetPathPosition() const override;
    Observable<PathPosition>& GetPathPositionObservable() override;
    ZObject* GetCurrentTopic() const override;
    ZObject* GetFocusObject() const override;
    Observable<ZObject*>& GetFocusObjectObservable() override;
    ZObject* GetFlightTarget() const override;
    ZObject* GetFlightOrigin() const override;
    bool IsInFlight() const override;
    bool IsOnPath() const override;

    NavigationState GetState(const Camera& camera) const override;
    void RestoreState(const NavigationState& state) override;

    // The innermost active state of the machine, for diagnostics.
    const char* GetActiveStateName() const { return machine_.GetActiveStateName(); }

private:
    NavigationSM machine_;
};

}  // namespace zavra::viewer::kolvo
