#pragma once
// The navigation system of "converted-from-core" documents. It flies the
// camera along the presentation path step by step, and the actions of a
// step fade groups of objects in, one action per Next (ClassicFadeGroups).
// The user may leave the path (pan, zoom, rotate, fly to any object or to
// the overview); the next step command then flies back to where the path
// stood, without advancing. A flight that ends on a video plays it; a
// flight that ends anywhere else plays the voice-over of the cursor's step,
// with the background music lowered under it. The state (camera, path
// position, what the camera rests on) is saved and restored by replaying
// commands.
//
// Every command passes through the camera constraints, then reaches
// HandleCommand through the system's own dispatcher, which Init connects;
// before Init commands reach nothing.
//
// The viewer creates the system over its camera controller, the path and the
// sound manager, which all outlive it; Init binds the scene, UpdateConstraints
// runs once loading has finished, Update every frame. Frame thread only, no
// locks; a flight's completion and the fades run inside the controller's
// and this system's Update.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/MediaPlayer.h"
#include "viewer/navigation/CameraConstraints.h"
#include "viewer/navigation/NavigationCommandDispatcher.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/classic/ClassicFadeGroups.h"

namespace zavra::viewer {

class SoundManager;

namespace core {

class NavigationSystem : public NavigationSystemBase,
                         public NavigationCommandSource,
                         public NavigationCommandHandler {
public:
    enum CameraStateType : int32_t {
        kFreeCamera = 0,
        kFocusObject = 1,
        kOnPath = 2,
    };

    // What the saved state records of the camera.
    struct CameraState {
        PathPosition position{0, 0};  // filled from the cursor when saved
        int32_t type = kFreeCamera;
        Camera camera;
        std::string focusId;  // the focus object's document id; empty for the overview
    };

    NavigationSystem(CameraController& controller, const PresentationPath& path, SoundManager& sounds);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // Builds the fade groups, connects the dispatcher, hides every group
    // (the cursor at step 0, action 0) and listens for objects whose bounds
    // change.
    void Init(Scene& scene) override;
    // Advances the fades and publishes whether a flight or a fade runs.
    void Update(float dtMs) override;
    void ProcessCommand(const NavigationCommand& command) override;
    void HandleCommand(const NavigationCommand& command) override;

    PathPosition GetPathPosition() const override { return cursor_.GetPosition(); }
    Observable<PathPosition>& GetPathPositionObservable() override { return cursor_.GetObservers(); }
    // Where the camera rests after its last completed flight.
    ZObject* GetFocusObject() const override { return focusObject_; }
    ZObject* GetZoomTargetAt(const Vector2d& point) override;
    // Plays the video of the object's view, silencing the path's sounds; the
    // next command stops it.
    void PlayVideo(ZObject* video) override;
    // Sets the constraints from the scene's padded bounds and puts the camera
    // on the first step (or on the zoomed overview of a path without steps).
    void UpdateConstraints() override;
    // Writes "presentation_state" into the object.
    void SavePresentationState(Json::Value& state) const override;
    // Replays the saved camera, path position and focus as commands. A saved
    // camera without a positive finite size is not applied.
    void RestorePresentationState(const Json::Value& state) override;
    void OnEntitiesChanged(const std::vector<SceneEntity*>& changed) override;

    // Starts the flight to the flight target.
    void UpdateEagleSettings();

    bool IsOnPath() const { return onPath_; }
    bool IsFlying() const { return inFlight_; }
    const CameraState& GetCameraState() const { return cameraState_; }
    const ClassicFadeGroups& GetFadeGroups() const { return fadeGroups_; }
    CameraConstraints& GetConstraints() { return constraints_; }
    MediaPlayer* GetVideoPlayer() const { return videoPlayer_.get(); }

private:
    void Step(bool forward);
    void StepOntoPath(const PathPosition& position);
    void FlyToObjectOrStep(ZObject* object);
    void FlyTo(ZObject* object);
    void OnFlightFinished();
    void UpdateStepSounds();
    void StopVideo();
    void EndFreeMove();
    void RecordCameraState(const NavigationCommand& command);

    SoundManager& sounds_;
    int32_t sceneListener_ = -1;
    ClassicFadeGroups fadeGroups_;
    bool onPath_ = false;
    PathCursor cursor_;
    NavigationCommandDispatcher dispatcher_;
    bool inFlight_ = false;
    bool objectFlight_ = false;
    CameraConstraints constraints_;
    CameraState cameraState_;
    ZObject* flightTarget_ = nullptr;
    ZObject* focusObject_ = nullptr;
    std::shared_ptr<MediaPlayer> videoPlayer_;
};

}  // namespace core
}  // namespace zavra::viewer
