#pragma once
// What both navigation systems share: every public navigation call becomes a
// NavigationCommand handed to the system's own ProcessCommand; the path
// queries; the cameras for the overview and for scene objects; the
// published in-flight flag; and the JSON forms of a camera and of a path
// position that both systems write into their saved states.
//
// The camera controller and the path are not owned and outlive the system
// (the viewer owns them); the scene is bound by Init. Threads and locking as
// INavigationSystem says.

#include "viewer/navigation/INavigationSystem.h"

namespace zavra::viewer {

class CameraController;
class PresentationPath;

class NavigationSystemBase : public INavigationSystem {
public:
    NavigationSystemBase(CameraController& controller, const PresentationPath& path);

    // Each becomes one command through ProcessCommand.
    void GoToOverview() override;
    void Next() override;
    void Previous() override;
    void GoToPath(const PathPosition& position) override;
    // BeginGesture, then the zoom command, then EndGesture.
    void ZoomIn() override;
    void ZoomOut() override;
    void FlyToObject(ZObject* object) override;
    void BeginGesture() override;
    void EndGesture() override;
    void Pan(const Vector2d& panTarget) override;
    void Zoom(const Vector2d& zoomCenter, const Vector2d& zoomSize) override;
    void Rotate(const Vector2d& rotationCenter, float angleDegrees) override;

    int GetActionCount(int step) const override;
    int GetPathLength() const override;
    int GetCurrentStep() const override;
    int GetCurrentActionIndex() const override;
    Observable<bool>& GetInFlightObservable() override { return inFlight_; }

    // Implementations call this first.
    void Init(Scene& scene) override;
    // Puts the camera on the focus object at once, unless a flight runs.
    void OnViewportChanged() override;
    // The scene's overview bounds fitted, unrotated, to the viewport; the
    // default camera before Init.
    Camera GetOverviewCamera() const override;
    // The camera framing the object in the viewport; the current camera when
    // the object's transform has a zero scale (it cannot be framed).
    Camera GetCameraForObject(ZObject* object) const override;

    CameraController& GetCameraController() const { return controller_; }

protected:
    const PresentationPath& GetPath() const { return path_; }
    // None before Init.
    Scene* GetScene() const { return scene_; }
    // Publishes the in-flight flag when it changed.
    void SetInFlight(bool inFlight) { inFlight_.Set(inFlight); }

private:
    CameraController& controller_;
    const PresentationPath& path_;
    Scene* scene_ = nullptr;
    Observable<bool> inFlight_{false};
};

// The JSON form of a camera: "position" {"x", "y"} (the centre),
// "rotation" (degrees) and "size" {"x", "y"} (width and height).
void WriteCameraJson(Json::Value& value, const Camera& camera);
// Reads what WriteCameraJson writes; a missing member reads as 0 and the
// rotation is brought into [0, 360). False when a member is there but not a
// number (that part reads as 0).
bool ReadCameraJson(const Json::Value& value, Camera& camera);

// The JSON form of a path position: "step" and "action", integers.
void WritePathPositionJson(Json::Value& value, const PathPosition& position);
// A missing member reads as 0; false when a member is there but is not an
// integer that fits (that part reads as 0).
bool ReadPathPositionJson(const Json::Value& value, PathPosition& position);

}  // namespace zavra::viewer
