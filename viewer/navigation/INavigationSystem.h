#pragma once
// The one interface through which the viewer, the asynchronous navigator,
// the canvas interaction and the shell drive navigation, whatever the
// document type: the classic system of "converted-from-core" documents and
// the state-machine system of "kolvo" documents implement it over
// NavigationSystemBase.
//
// INavigator holds what the shell asks for (path moves, zooms, the path
// queries and the two published values); INavigationSystem adds what the
// viewer and the canvas interaction need.
//
// Threads: no locks. No two operations may run at once, and none may
// overlap the engine update; the shell's path moves reach the system through
// the asynchronous navigator's queue, its direct calls are kept apart from
// the update by the shell.

#include <vector>

#include "viewer/Observable.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"

namespace Json {
class Value;
}

namespace zavra::viewer {

class Scene;
class SceneEntity;
class ZObject;
struct NavigationCommand;

class INavigator {
public:
    virtual ~INavigator() = default;

    virtual void GoToOverview() = 0;
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void GoToPath(const PathPosition& position) = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;

    virtual PathPosition GetPathPosition() const = 0;
    // 0 for an empty path and for a step outside it.
    virtual int GetActionCount(int step) const = 0;
    // The number of path steps.
    virtual int GetPathLength() const = 0;
    // Published on every change of the path position.
    virtual Observable<PathPosition>& GetPathPositionObservable() = 0;
    // True while camera flights or fades run; published on every change.
    virtual Observable<bool>& GetInFlightObservable() = 0;
    virtual int GetCurrentStep() const = 0;
    virtual int GetCurrentActionIndex() const = 0;
};

class INavigationSystem : public INavigator {
public:
    // Binds the system to the scene of the opened document.
    virtual void Init(Scene& scene) = 0;
    // One frame of `dtMs` milliseconds.
    virtual void Update(float dtMs) = 0;
    // A null object flies to the overview.
    virtual void FlyToObject(ZObject* object) = 0;
    virtual void ProcessCommand(const NavigationCommand& command) = 0;
    virtual void BeginGesture() = 0;
    virtual void EndGesture() = 0;
    virtual void Pan(const Vector2d& panTarget) = 0;
    virtual void Zoom(const Vector2d& zoomCenter, const Vector2d& zoomSize) = 0;
    virtual void Rotate(const Vector2d& rotationCenter, float angleDegrees) = 0;
    virtual void UpdateConstraints() = 0;
    virtual ZObject* GetFocusObject() const = 0;
    // The object a click at the canvas point zooms to, or none.
    virtual ZObject* GetZoomTargetAt(const Vector2d& point) = 0;
    virtual void SavePresentationState(Json::Value& state) const = 0;
    virtual void RestorePresentationState(const Json::Value& state) = 0;
    virtual void PlayVideo(ZObject* video) = 0;
    // The presentation context changed the camera controller's viewport.
    virtual void OnViewportChanged() = 0;
    virtual void OnEntitiesChanged(const std::vector<SceneEntity*>& changed) = 0;
    virtual Camera GetOverviewCamera() const = 0;
    // The overview's camera for a null object.
    virtual Camera GetCameraForObject(ZObject* object) const = 0;
};

}  // namespace zavra::viewer
