/*
 * Turns navigation commands into camera moves, path steps, fades, sounds and videos. A command
 * passes through the constraints and the dispatcher and comes back to HandleCommand, so Init,
 * which connects the dispatcher and builds the fade groups, has to come first. A move to an object
 * only starts a transition; when the controller reports its end, the target becomes the focus and
 * its video or the step's sounds start. The cursor holds the place in the path, while onPath_
 * tells whether the camera currently follows it: a free move clears the flag but keeps the cursor,
 * so the next step returns to the same place.
 */
#include "viewer/navigation/classic/NavigationSystem.h"

#include <json/value.h>

#include <cmath>
#include <string>

#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "viewer/SoundManager.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/ClassicZoomTarget.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer::core {

namespace {

constexpr SoundManager::SoundType kBackgroundMusic = SoundManager::kBackgroundMusic;
constexpr SoundManager::SoundType kVoiceOver = SoundManager::kVoiceOver;
// The background music's volume under a step's voice-over.
constexpr float kDuckedVolume = 0.6f;
// One ZoomIn or ZoomOut command.
constexpr double kZoomStep = 1.4;

// Saving and restoring share these member names. Renaming one makes states saved earlier read as
// if that member were missing.
constexpr const char* kPresentationState = "presentation_state";
constexpr const char* kCameraState = "camera_state";
constexpr const char* kCamera = "camera";
constexpr const char* kFocus = "focus";
constexpr const char* kObjectId = "object_id";
constexpr const char* kType = "type";
constexpr const char* kPath = "path";

// The returned reference may point into the object that `holder` keeps alive, so `holder` has to
// live as long as the settings are used. With no registered configuration the reference is to the
// static defaults and `holder` stays empty.
const ZavraViewerConfig& ClassicSettings(std::shared_ptr<ZavraViewerConfig>& holder) {
    static const ZavraViewerConfig defaults;
    holder = ZavraViewerConfig::Get();
    return holder ? *holder : defaults;
}

// The member, or null when it is missing or `value` is no object.
const Json::Value& StateMember(const Json::Value& value, const char* name) {
    // Static because it is returned by reference. A missing parent yields this null, which the
    // next call accepts, so lookups can be nested without checking each level.
    static const Json::Value null;
    if (!value.isObject()) return null;
    const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr ? *member : null;
}

void WarnRestore(const std::string& what) {
    Log(kLogWarn, kLogTagCore, "NavigationSystem::RestorePresentationState: " + what);
}

// The comparisons with zero also reject negative sizes; the finite checks reject NaN and infinity
// in the position as well as in the size.
bool HasUsableSize(const Camera& camera) {
    return std::isfinite(camera.width) && std::isfinite(camera.height) && camera.width > 0.0 && camera.height > 0.0 &&
           std::isfinite(camera.x) && std::isfinite(camera.y);
}

}  // namespace

// The spring factors and the snap threshold are read once, here; flight speeds are read anew for
// each flight.
NavigationSystem::NavigationSystem(CameraController& controller, const PresentationPath& path, SoundManager& sounds)
    : NavigationSystemBase(controller, path),
      sounds_(sounds),
      fadeGroups_(path),
      cursor_(path),
      constraints_(controller) {
    std::shared_ptr<ZavraViewerConfig> holder;
    const ZavraViewerConfig& settings = ClassicSettings(holder);
    constraints_.SetPanSpringFactor(settings.panSpringFactor);
    constraints_.SetZoomSpringFactors(settings.zoomMinSpringFactor, settings.zoomMaxSpringFactor);
    constraints_.SetRotationSnapThreshold(settings.rotateSnapThreshold);
}

NavigationSystem::~NavigationSystem() {
    if (GetScene() != nullptr && sceneListener_ != -1) GetScene()->RemoveEntitiesChangedListener(sceneListener_);
    // The controller outlives this system: the completion of a flight of
    // ours must not run once the system is gone.
    if (inFlight_) GetCameraController().StopTransition();
}

void NavigationSystem::Init(Scene& scene) {
    // A repeated Init first takes the listener off the scene held so far, while GetScene still
    // returns that one; -1 means none is registered. The listener captures this object, so it must
    // not stay behind in a scene.
    if (GetScene() != nullptr && sceneListener_ != -1) GetScene()->RemoveEntitiesChangedListener(sceneListener_);
    NavigationSystemBase::Init(scene);
    fadeGroups_.Build(scene);
    dispatcher_.SetOwner(this);
    dispatcher_.SetHandlers({this});
    // Needs the groups built above, since it hides their members; on a path with steps it also
    // puts the cursor at the start.
    fadeGroups_.Reset(cursor_);
    sceneListener_ = scene.AddEntitiesChangedListener(
        [this](const std::vector<SceneEntity*>& changed) { OnEntitiesChanged(changed); });
}

void NavigationSystem::Update(float dtMs) {
    fadeGroups_.Update(dtMs);
    // A running fade counts as movement just as a camera flight does. The fades are advanced
    // first, so one that ends in this frame is no longer counted.
    SetInFlight(inFlight_ || fadeGroups_.GetRunningCount() > 0);
}

void NavigationSystem::ProcessCommand(const NavigationCommand& command) {
    dispatcher_.Notify(this, constraints_.Process(command));
}

void NavigationSystem::HandleCommand(const NavigationCommand& command) {
    CameraController& controller = GetCameraController();
    // Cleared for every command and set again only by FlyToObject, so that a path step after an
    // object flight goes back to the path's speed.
    objectFlight_ = false;
    StopVideo();
    switch (command.type) {
        case NavigationCommandType::Step:
            Step(command.forward);
            break;
        case NavigationCommandType::GoToPath:
            StepOntoPath(command.path_position);
            break;
        case NavigationCommandType::SetCamera:
            controller.SetCamera(command.camera);
            EndFreeMove();
            break;
        case NavigationCommandType::FlyToObject:
            // Not final: when the object is the target of a path step, Step sets the flag again
            // and the camera is back on the path.
            onPath_ = false;
            objectFlight_ = true;
            FlyToObjectOrStep(command.target);
            break;
        case NavigationCommandType::ZoomIn:
        case NavigationCommandType::ZoomOut: {
            // The factor applies to the visible size, so zooming in shrinks it: a width of 700
            // becomes 500 with 1 / 1.4, and one ZoomOut brings it back to 700.
            const double factor = command.type == NavigationCommandType::ZoomIn ? 1.0 / kZoomStep : kZoomStep;
            const Vector2d size = controller.GetZoomTarget();
            controller.ZoomTo(controller.GetZoomAnchor(), {size.x * factor, size.y * factor});
            EndFreeMove();
            break;
        }
        case NavigationCommandType::Pan:
            // The running flight keeps the camera; panning waits for its end.
            if (inFlight_) break;
            controller.PanTo(command.pan_target);
            EndFreeMove();
            break;
        case NavigationCommandType::Zoom:
            controller.ZoomTo(command.zoom_center, command.zoom_size);
            EndFreeMove();
            break;
        case NavigationCommandType::Rotate:
            controller.RotateTo(command.rotation_center, command.rotation_angle);
            EndFreeMove();
            break;
        case NavigationCommandType::MoveCamera:
            onPath_ = false;
            controller.ZoomTo(command.zoom_center, command.zoom_size);
            controller.PanTo(command.pan_target);
            controller.RotateTo(command.rotation_center, command.rotation_angle);
            // The controller dropped a running flight without its completion:
            // left set, the flag would ignore every later pan and report a
            // flight that no longer runs.
            if (inFlight_ && !controller.IsInTransition()) {
                inFlight_ = false;
                flightTarget_ = nullptr;
            }
            break;
        case NavigationCommandType::None:
        case NavigationCommandType::BeginGesture:
        case NavigationCommandType::EndGesture:
            break;
    }
    // Runs after the move, so that a free camera is recorded where the controller has put it.
    RecordCameraState(command);
}

// The end of every free camera move: off the path, no flight, resting on
// nothing.
void NavigationSystem::EndFreeMove() {
    onPath_ = false;
    inFlight_ = false;
    GetCameraController().StopTransition();
    // Without this, FlyTo would take a later flight to the same object as already done and leave
    // the camera where the free move put it. flightTarget_ may keep its old value, because FlyTo
    // compares it only while inFlight_ is set.
    focusObject_ = nullptr;
}

// Keeps the kind of the last recorded move, which SavePresentationState writes and
// RestorePresentationState uses to choose between the free camera, the focus object and the path.
void NavigationSystem::RecordCameraState(const NavigationCommand& command) {
    switch (command.type) {
        case NavigationCommandType::SetCamera:
        case NavigationCommandType::Pan:
        case NavigationCommandType::Zoom:
        case NavigationCommandType::Rotate:
            cameraState_.type = kFreeCamera;
            cameraState_.camera = GetCameraController().GetCamera();
            break;
        case NavigationCommandType::Step:
        case NavigationCommandType::GoToPath:
            if (GetPath().GetStepCount() > 0) cameraState_.type = kOnPath;
            break;
        case NavigationCommandType::FlyToObject:
            cameraState_.type = kFocusObject;
            cameraState_.focusId = command.target != nullptr ? command.target->GetId() : std::string();
            break;
        default:
            break;
    }
}

// On the path, moves the cursor by one and carries out the difference: a flight when the step
// changed, otherwise one action. Off the path, the cursor stays, the camera flies to its step and
// the fades up to it are played again. An empty path does nothing.
void NavigationSystem::Step(bool forward) {
    const PresentationPath& path = GetPath();
    if (path.GetStepCount() == 0) return;
    if (onPath_) {
        const PathPosition before = cursor_.GetPosition();
        cursor_.Step(forward);
        const PathPosition after = cursor_.GetPosition();
        if (after.step != before.step) {
            FlyTo(path.GetStep(after.step).GetTarget());
        } else if (after.action != before.action) {
            // Forward: the action just performed; backward: the one undone.
            const int index = forward ? after.action - 1 : before.action - 1;
            fadeGroups_.Play(path.GetStep(after.step).GetAction(index), forward, true);
        }
        return;
    }
    // Back onto the path where the cursor stands, without moving it.
    onPath_ = true;
    const PathPosition at = cursor_.GetPosition();
    FlyTo(path.GetStep(at.step).GetTarget());
    if (at.action < 0) return;
    // All actions of the earlier steps take effect at once, in path order, so that the objects
    // they show are visible whatever the fades were before.
    for (int s = 0; s < at.step; ++s) {
        for (const PresentationPathAction& action : path.GetStep(s).GetActions()) {
            fadeGroups_.Play(action, true, false);
        }
    }
    for (int a = 0; a < at.action; ++a) {
        // Only the newest action is animated, and only when moving forward. With three actions
        // performed, 0 and 1 apply at once and 2 fades in; going backward, all three apply at
        // once.
        const bool last = a == at.action - 1;
        fadeGroups_.Play(path.GetStep(at.step).GetAction(a), true, last && forward);
    }
}

void NavigationSystem::StepOntoPath(const PathPosition& position) {
    if (position.step < 0 || position.step >= GetPath().GetStepCount()) {
        Log(kLogError, kLogTagCore,
            StringFormat("NavigationSystem::StepOntoPath: path step %i is out of range", position.step));
        return;
    }
    // Compared before the reset, which moves the cursor to the start and would lose the direction.
    const bool forward = position > cursor_.GetPosition();
    fadeGroups_.Reset(cursor_);
    // Makes Step take its branch for returning to the path, which flies to the cursor's step and
    // replays the fades instead of advancing the cursor past the requested position.
    onPath_ = false;
    cursor_.SetPosition(position);
    Step(forward);
}

void NavigationSystem::FlyToObjectOrStep(ZObject* object) {
    // A null object matches no step, not even one that flies to the overview; it gets a plain
    // flight to the overview and leaves the cursor alone.
    const int step = object != nullptr ? GetPath().FindStep(object) : -1;
    if (step >= 0) {
        // Action 0 means that none of this step's own actions have been performed, while those of
        // the earlier steps are applied.
        StepOntoPath({step, 0});
    } else {
        FlyTo(object);
    }
}

void NavigationSystem::FlyTo(ZObject* object) {
    // Does nothing when the camera already rests on the object, or, by the next check, already
    // flies to it. The overview is null and never becomes the focus, so a flight there starts
    // again unless one is under way.
    if (focusObject_ != nullptr && focusObject_ == object && !inFlight_) return;
    if (object == flightTarget_ && inFlight_) return;
    focusObject_ = nullptr;
    flightTarget_ = object;
    UpdateEagleSettings();
    inFlight_ = true;
}

void NavigationSystem::UpdateEagleSettings() {
    CameraController& controller = GetCameraController();
    const Camera destination = GetCameraForObject(flightTarget_);
    std::shared_ptr<ZavraViewerConfig> holder;
    const ZavraViewerConfig& settings = ClassicSettings(holder);
    // The speed follows the command, not the destination: FlyToObject keeps its own speed even
    // when the object turns out to be a path step. The flight starts from the current camera, so
    // one that replaces another goes on from where the camera is.
    const float speed = objectFlight_ ? settings.flyToSpeed : settings.pathStepSpeed;
    controller.StartTransition(CreateEagleTransition(controller.GetCamera(), destination, false, speed),
                               [this] { OnFlightFinished(); });
}

void NavigationSystem::OnFlightFinished() {
    inFlight_ = false;
    // After a flight to the overview the sounds stay as they are and no object takes the focus.
    if (flightTarget_ == nullptr) return;
    if (flightTarget_->GetType() == ZObjectType::Video) {
        PlayVideo(flightTarget_);
    } else {
        UpdateStepSounds();
    }
    focusObject_ = flightTarget_;
    flightTarget_ = nullptr;
}

// The cursor's step decides, even after a flight to an object off the path.
void NavigationSystem::UpdateStepSounds() {
    const PresentationPath& path = GetPath();
    if (path.GetStepCount() == 0) return;
    // Starts the music only if it is loaded and silent, so arriving at a step does not start
    // playing music again.
    if (sounds_.HasPlayer(kBackgroundMusic) && !sounds_.IsPlaying(kBackgroundMusic)) sounds_.Play(kBackgroundMusic);
    const std::string track = path.GetStep(cursor_.GetPosition().step).GetTrackId();
    if (!track.empty()) {
        // A step with a sound lowers the music to 0.6 under the voice; a step without one restores
        // full volume and drops the previous step's voice.
        sounds_.SetVolume(kBackgroundMusic, kDuckedVolume);
        sounds_.Load(kVoiceOver, track);
        sounds_.Play(kVoiceOver);
    } else {
        sounds_.SetVolume(kBackgroundMusic, 1.0f);
        sounds_.Unload(kVoiceOver);
    }
}

void NavigationSystem::StopVideo() {
    // Leaving here without a player also keeps commands that interrupt no video from starting the
    // music; it resumes only after a video that had silenced it.
    if (videoPlayer_ == nullptr) return;
    videoPlayer_->Stop();
    videoPlayer_->Hide();
    videoPlayer_.reset();
    if (sounds_.HasPlayer(kBackgroundMusic) && !sounds_.IsPlaying(kBackgroundMusic)) sounds_.Play(kBackgroundMusic);
}

void NavigationSystem::PlayVideo(ZObject* video) {
    // An object with no view, a view of another kind or an empty location returns before any sound
    // is touched.
    const auto* view = video != nullptr ? dynamic_cast<const VideoView*>(video->view) : nullptr;
    if (view == nullptr) return;
    const std::string location = view->GetVideoLocation();
    if (location.empty()) return;
    sounds_.Stop(kBackgroundMusic);
    sounds_.Unload(kVoiceOver);
    const std::shared_ptr<HostInterface> host = HostInterface::Get();
    // No host and a host that creates no player both leave the pointer null and end in the error
    // below.
    videoPlayer_ = host != nullptr ? std::shared_ptr<MediaPlayer>(host->CreateMediaPlayer(view->GetVideoKind())) : nullptr;
    if (videoPlayer_ == nullptr) {
        Log(kLogError, kLogTagCore,
            StringFormat("NavigationSystem::PlayVideo: couldn't create media player for %s", location.c_str()));
        return;
    }
    videoPlayer_->Load(location);
    videoPlayer_->Show();
    videoPlayer_->Play();
}

ZObject* NavigationSystem::GetZoomTargetAt(const Vector2d& point) {
    if (GetScene() == nullptr) return nullptr;
    return GetClassicZoomTarget(*GetScene(), fadeGroups_.GetContainmentMap(), GetCameraController().GetCamera(),
                                 focusObject_, point);
}

// Sets the camera limits from the scene's padded bounds and then places the camera at its start:
// on the first path step, or on the overview when the path is empty.
void NavigationSystem::UpdateConstraints() {
    Scene* scene = GetScene();
    if (scene == nullptr) return;
    CameraController& controller = GetCameraController();
    const Rectangle bounds = scene->GetPaddedBounds();
    // Empty or non-finite bounds leave the previous limits in place. Otherwise the bounds are
    // passed on as two corners: x -100 with width 400 allows -100 to 300.
    if (bounds.width != 0.0 && bounds.height != 0.0 && std::isfinite(bounds.width) && std::isfinite(bounds.height)) {
        constraints_.SetSizeLimits({0.0, 0.0}, {bounds.width, bounds.height});
        constraints_.SetBounds({bounds.x, bounds.y}, {bounds.x + bounds.width, bounds.y + bounds.height});
    }
    const PresentationPath& path = GetPath();
    if (path.GetStepCount() > 0) {
        // A first step that flies to the overview starts there, as one that
        // flies to an object starts on it.
        controller.SetCamera(GetCameraForObject(path.GetStep(0).GetTarget()));
        // The camera already stands at the destination, but the flight is still started: its
        // completion sets the focus and starts the first step's video or sounds.
        StepOntoPath({0, 0});
        cameraState_.type = kOnPath;
        cameraState_.camera = controller.GetCamera();
        return;
    }
    std::shared_ptr<ZavraViewerConfig> holder;
    Camera overview = GetOverviewCamera();
    overview.Zoom(ClassicSettings(holder).coreOverviewZoom);
    controller.SetCamera(overview);
    onPath_ = false;
    cameraState_.type = kFreeCamera;
    cameraState_.camera = controller.GetCamera();
}

// Writes the live camera, whatever kind of move came last. The focus id is that of the last
// FlyToObject command and matters on restore only when the type is kFocusObject.
void NavigationSystem::SavePresentationState(Json::Value& state) const {
    Json::Value& saved = state[kPresentationState];
    Json::Value& camera = saved[kCameraState];
    WriteCameraJson(camera[kCamera], GetCameraController().GetCamera());
    camera[kFocus][kObjectId] = Json::Value(cameraState_.focusId);
    camera[kType] = Json::Value(cameraState_.type);
    WritePathPositionJson(saved[kPath], cursor_.GetPosition());
}

// Replays the saved state as ordinary commands, so constraints, fades and flights behave as in
// normal use. Unreadable parts are logged and the rest is still restored.
void NavigationSystem::RestorePresentationState(const Json::Value& state) {
    const Json::Value& saved = StateMember(state, kPresentationState);
    if (!saved.isNull() && !saved.isObject()) WarnRestore("\"presentation_state\" is not an object");
    const Json::Value& cameraState = StateMember(saved, kCameraState);

    Camera camera;
    // Starts with no size, so that a camera the state does not fill in fails HasUsableSize below.
    camera.SetSize(0.0, 0.0);
    if (!ReadCameraJson(StateMember(cameraState, kCamera), camera)) WarnRestore("the camera is unreadable");
    const Json::Value& focusId = StateMember(StateMember(cameraState, kFocus), kObjectId);
    if (!focusId.isNull() && !focusId.isString()) WarnRestore("the focus object id is not a string");
    const std::string focus = focusId.isString() ? focusId.asString() : std::string();
    const Json::Value& typeValue = StateMember(cameraState, kType);
    // A missing or unknown type counts as a free camera.
    int type = kFreeCamera;
    if (typeValue.isInt() && (typeValue.asInt() == kFocusObject || typeValue.asInt() == kOnPath)) {
        type = typeValue.asInt();
    }
    PathPosition position;
    if (!ReadPathPositionJson(StateMember(saved, kPath), position)) WarnRestore("the path position is unreadable");

    // A camera of no size cannot be shown; the camera then stays where the
    // path or the focus puts it.
    const bool cameraUsable = HasUsableSize(camera);
    // Gives the path flight below its starting point: a state saved on the path flies from the
    // saved camera to the step.
    if (cameraUsable) ProcessCommand(NavigationCommand::SetCamera(camera));
    ProcessCommand(NavigationCommand::GoToPath(position));
    if (type == kFreeCamera && cameraUsable) {
        // GoToPath was needed for the cursor and the fades, but it also started a flight. Setting
        // the camera a second time ends that flight and puts the saved view back.
        ProcessCommand(NavigationCommand::SetCamera(camera));
    } else if (type == kFocusObject) {
        // An id that is no longer in the scene gives null, which flies to the overview.
        ProcessCommand(NavigationCommand::FlyToObject(GetScene() != nullptr ? GetScene()->FindById(focus) : nullptr));
    }
}

void NavigationSystem::OnEntitiesChanged(const std::vector<SceneEntity*>& changed) {
    if (GetScene() != nullptr) fadeGroups_.OnEntitiesChanged(*GetScene(), changed);
}

}  // namespace zavra::viewer::core
