/*
 * Answers navigation queries from what a test has set and only records commands; starting, the
 * ends of flights and slideshows, and restoring a state do nothing, so a test has to put every
 * change in place itself.
 */
#pragma once
// A navigation controller for the preprocessor tests: its navigation data
// are plain fields a test sets, and every command handed to it is kept.

#include <vector>

#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/kolvo/INavigationController.h"

namespace zavra::viewer::kolvo::test {

class FakeNavigationController : public INavigationController {
public:
    ZObject* currentTopic = nullptr;
    ZObject* focus = nullptr;
    ZObject* flightOrigin = nullptr;
    ZObject* flightTarget = nullptr;
    bool inFlight = false;
    bool onPath = true;
    std::vector<NavigationCommand> handled;

    void Start() override {}
    void HandleCommand(const NavigationCommand& command) override { handled.push_back(command); }
    void OnFlightEnded() override {}
    void OnSlideshowEnded() override {}
    // Read from the observable itself, so the position returned here and the one its observers see
    // cannot differ.
    PathPosition GetPathPosition() const override { return position_.Get(); }
    Observable<PathPosition>& GetPathPositionObservable() override { return position_; }
    ZObject* GetCurrentTopic() const override { return currentTopic; }
    ZObject* GetFocusObject() const override { return focus; }
    Observable<ZObject*>& GetFocusObjectObservable() override { return focusObservable_; }
    ZObject* GetFlightTarget() const override { return flightTarget; }
    ZObject* GetFlightOrigin() const override { return flightOrigin; }
    bool IsInFlight() const override { return inFlight; }
    bool IsOnPath() const override { return onPath; }
    // Only the camera is filled in; the other parts of the record keep their defaults even when
    // the fields above are set.
    NavigationState GetState(const Camera& camera) const override {
        NavigationState state;
        state.camera = camera;
        return state;
    }
    void RestoreState(const NavigationState&) override {}

private:
    Observable<PathPosition> position_{PathPosition(0, 0)};
    // Separate from the focus field: assigning focus changes what GetFocusObject() returns but
    // notifies no observer here.
    Observable<ZObject*> focusObservable_{nullptr};
};

}  // namespace zavra::viewer::kolvo::test
