#pragma once
// A navigation system for tests that records, as text, every operation the
// asynchronous navigator can call on it ("Next", "GoToPath(2, 0)" ...) and
// keeps the positions of GoToPath calls; every other operation is recorded
// by name too, so a test sees any call it did not expect.

#include <json/value.h>

#include <sstream>
#include <string>
#include <vector>

#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer::test {

class RecordingNavigationSystem : public INavigationSystem {
public:
    std::vector<std::string> calls;
    std::vector<PathPosition> positions;
    // Run after each recorded GoToPath (a test's hook into a running call).
    std::function<void()> onGoToPath;

    void GoToOverview() override { calls.push_back("GoToOverview"); }
    void Next() override { calls.push_back("Next"); }
    void Previous() override { calls.push_back("Previous"); }
    void GoToPath(const PathPosition& position) override {
        std::ostringstream text;
        text << "GoToPath" << position;
        calls.push_back(text.str());
        positions.push_back(position);
        if (onGoToPath) onGoToPath();
    }
    void ZoomIn() override { calls.push_back("ZoomIn"); }
    void ZoomOut() override { calls.push_back("ZoomOut"); }
    PathPosition GetPathPosition() const override { return {}; }
    int GetActionCount(int) const override { return 0; }
    int GetPathLength() const override { return 0; }
    Observable<PathPosition>& GetPathPositionObservable() override { return position_; }
    Observable<bool>& GetInFlightObservable() override { return inFlight_; }
    int GetCurrentStep() const override { return 0; }
    int GetCurrentActionIndex() const override { return 0; }
    void Init(Scene&) override { calls.push_back("Init"); }
    void Update(float) override { calls.push_back("Update"); }
    void FlyToObject(ZObject*) override { calls.push_back("FlyToObject"); }
    void ProcessCommand(const NavigationCommand&) override { calls.push_back("ProcessCommand"); }
    void BeginGesture() override { calls.push_back("BeginGesture"); }
    void EndGesture() override { calls.push_back("EndGesture"); }
    void Pan(const Vector2d&) override { calls.push_back("Pan"); }
    void Zoom(const Vector2d&, const Vector2d&) override { calls.push_back("Zoom"); }
    void Rotate(const Vector2d&, float) override { calls.push_back("Rotate"); }
    void UpdateConstraints() override { calls.push_back("UpdateConstraints"); }
    ZObject* GetFocusObject() const override { return nullptr; }
    ZObject* GetZoomTargetAt(const Vector2d&) override { return nullptr; }
    void SavePresentationState(Json::Value&) const override {}
    void RestorePresentationState(const Json::Value&) override { calls.push_back("RestorePresentationState"); }
    void PlayVideo(ZObject*) override { calls.push_back("PlayVideo"); }
    void OnViewportChanged() override { calls.push_back("OnViewportChanged"); }
    void OnEntitiesChanged(const std::vector<SceneEntity*>&) override { calls.push_back("OnEntitiesChanged"); }
    Camera GetOverviewCamera() const override { return {}; }
    Camera GetCameraForObject(ZObject*) const override { return {}; }

private:
    Observable<PathPosition> position_{PathPosition()};
    Observable<bool> inFlight_{false};
};

}  // namespace zavra::viewer::test
