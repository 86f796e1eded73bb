/*
 * Carries out the navigation of a kolvo document, joining the controller's decisions to the
 * camera, the fades and the video player. A command runs through a chain of preprocessors and then
 * reaches the controller, whose reactions come back as camera transitions, visibility fades and
 * slideshow pauses. The ends of camera transitions and slideshow pauses are reported to the
 * controller, which can then move on. Init must come first: until then there is no controller,
 * commands are dropped and queries give neutral answers.
 */
#include "viewer/navigation/kolvo/NavigationSystem.h"

#include <json/value.h>

#include <sstream>
#include <string>
#include <utility>

#include "foundation/HostInterface.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/CameraConstraints.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/navigation/kolvo/NavigationController.h"
#include "viewer/navigation/kolvo/NavigationState.h"
#include "viewer/navigation/kolvo/RotateFilter.h"
#include "viewer/navigation/kolvo/SmartNavigator.h"
#include "viewer/navigation/kolvo/TopicConstraints.h"
#include "viewer/navigation/kolvo/ZoomInOutPreprocessor.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/EntityView.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer::kolvo {

namespace {

constexpr const char* kOnPath = "on_path";
constexpr const char* kInFlight = "in_flight";
constexpr const char* kCurrentTopic = "current_topic";
constexpr const char* kFocusObject = "focus_object";
constexpr const char* kPath = "path";
constexpr const char* kCamera = "camera";

// The registered settings, or the defaults when none are registered.
ZavraViewerConfig ViewerConfig() {
    // Looked up again on each call, so newly registered settings reach the next transition or
    // fade; the preprocessors keep the values they were built with.
    const std::shared_ptr<ZavraViewerConfig> config = ZavraViewerConfig::Get();
    return config != nullptr ? *config : ZavraViewerConfig();
}

std::string IdOf(const ZObject* object) { return object != nullptr ? object->GetId() : std::string(); }

// The member when `state` is an object holding it, else null.
const Json::Value& StateMember(const Json::Value& state, const char* name) {
    // The type test comes first because JsonCpp's operator[] does not accept an array or a scalar.
    // A missing member gives the same null value.
    return state.isObject() ? state[name] : Json::Value::nullSingleton();
}

// Reads what the saved state holds under `name`; a member of another kind
// than it should have reads as missing and its name is added to `unusable`.
bool ReadFlag(const Json::Value& state, const char* name, std::vector<std::string>& unusable) {
    const Json::Value& value = StateMember(state, name);
    // A missing or null flag is simply false. A number such as 1 is false too, but its name is
    // reported.
    if (!value.isNull() && !value.isBool()) {
        unusable.emplace_back(name);
    }
    return value.isBool() && value.asBool();
}

ZObject* ReadObject(const Json::Value& state, const char* name, const Scene& scene,
                    std::vector<std::string>& unusable) {
    const Json::Value& value = StateMember(state, name);
    if (!value.isString()) {
        if (!value.isNull()) {
            unusable.emplace_back(name);
        }
        return nullptr;
    }
    // An id the scene does not find is not added to `unusable`; the result of the lookup is passed
    // on as it is.
    return scene.FindEntity(value.asString());
}

// Whether the object, placed and with a view, is drawn at the canvas point
// and its view takes the point.
bool IsHitAt(const ZObject& object, const Vector2d& point) {
    if (!object.IsDrawn() || object.view == nullptr) {
        return false;
    }
    // The point is brought into the object's own coordinates, so the bounds test also holds for a
    // transformed object. Edges count as inside: with x 10 and width 20, local.x may be 10 to 30.
    const Vector2d local = object.GetTransform().ApplyInverse(point);
    const Rectangle bounds = object.GetLocalBounds();
    if (local.x < bounds.x || local.y < bounds.y || local.x > bounds.x + bounds.width ||
        local.y > bounds.y + bounds.height) {
        return false;
    }
    return object.view->HitTest(local);
}

// A chapter opens on its first page; any other object is its own topic.
ZObject* TopicFor(ZObject* object) {
    if (!object->IsChapter()) {
        return object;
    }
    // The first page in child order wins; a chapter without a page stays its own topic.
    for (ZObject* child : object->GetChildren()) {
        if (child->IsPage()) {
            return child;
        }
    }
    return object;
}

}  // namespace

// self_ is a shared handle to this system. Transition callbacks keep weak references to it, which
// expire when the system is destroyed.
NavigationSystem::NavigationSystem(CameraController& camera, const PresentationPath& path)
    : NavigationSystemBase(camera, path), self_(std::make_shared<NavigationSystem*>(this)) {}

NavigationSystem::~NavigationSystem() {
    // The preprocessors hold the controller; they go first.
    preprocessors_.clear();
    controller_.reset();
    ReleaseVideoPlayer();
}

void NavigationSystem::Init(Scene& scene) {
    NavigationSystemBase::Init(scene);
    // Must be ready before the controller starts, because starting sets the visibility of the
    // first step.
    visibility_ = ObjectVisibility(scene.GetEntities(), GetPath().GetSteps());
    // The old chain points into the old controller.
    preprocessors_.clear();
    controller_.reset();
    controller_ = std::make_unique<NavigationController>(GetActions(), GetPath());
    controller_->Start();
    // Added after Start, so the focus set while starting does not reach OnFocusChanged; later
    // changes do.
    controller_->GetFocusObjectObservable().AddObserver(
        MakeObserver<ZObject*>([this](ZObject* const& focus) { OnFocusChanged(focus); }));
    // Comes last because two of the preprocessors take a reference to the new controller.
    BuildPreprocessors();
}

// Appends to the chain, so the list must be empty and the controller built before the call.
void NavigationSystem::BuildPreprocessors() {
    const ZavraViewerConfig config = ViewerConfig();
    auto constraints = std::make_unique<CameraConstraints>(GetCameraController());
    constraints->SetPanSpringFactor(config.panSpringFactor);
    constraints->SetZoomSpringFactors(config.zoomMinSpringFactor, config.zoomMaxSpringFactor);
    // The camera may range over the overview's area enlarged 1.5 times about its centre. The
    // centre is taken before the size changes: x 0 and width 1000 give centre 500, width 1500 and
    // x -250, so the range is -250 to 1250.
    Rectangle limits = GetOverviewCamera().GetBounds();
    const Vector2d centre(limits.x + limits.width / 2.0, limits.y + limits.height / 2.0);
    limits.width *= 1.5;
    limits.height *= 1.5;
    limits.x = centre.x - limits.width / 2.0;
    limits.y = centre.y - limits.height / 2.0;
    constraints->SetSizeLimits(Vector2d(0.0, 0.0), Vector2d(limits.width, limits.height));
    constraints->SetBounds(Vector2d(limits.x, limits.y), Vector2d(limits.x + limits.width, limits.y + limits.height));

    // The order matters: commands pass through the chain in the order of these lines, each
    // preprocessor seeing what the one before it returned.
    preprocessors_.push_back(std::make_unique<RotateFilter>());
    preprocessors_.push_back(std::make_unique<ZoomInOutPreprocessor>(GetCameraController()));
    preprocessors_.push_back(std::make_unique<SmartNavigator>(*controller_, *this));
    preprocessors_.push_back(std::move(constraints));
    preprocessors_.push_back(std::make_unique<TopicConstraints>(*controller_));
}

void NavigationSystem::Update(float dtMs) {
    fades_.Update(dtMs);
    // With 50 ms left, a frame of 60 ms ends the pause in that frame. The 10 ms left over are not
    // carried into a later pause.
    if (slideshowTimer_) {
        slideshowCountdownMs_ -= dtMs;
        if (slideshowCountdownMs_ <= 0.0f) {
            // Cleared before the controller is told, since its reaction may call StartSlideshow
            // again; clearing it afterwards would cancel the new pause.
            slideshowTimer_ = false;
            if (controller_ != nullptr) {
                controller_->OnSlideshowEnded();
            }
        }
    }
    // Computed last, so it reflects fades that finished in this frame and transitions the
    // slideshow's end started. A running slideshow pause alone does not count as flight.
    SetInFlight(fades_.GetCount() > 0 || GetCameraController().IsInTransition());
}

void NavigationSystem::ProcessCommand(const NavigationCommand& command) {
    if (controller_ == nullptr) {
        return;
    }
    NavigationCommand processed = command;
    for (const std::unique_ptr<NavCmdPreprocessor>& preprocessor : preprocessors_) {
        processed = preprocessor->Process(processed);
        // None means a preprocessor has consumed the command; neither the rest of the chain nor
        // the controller sees it.
        if (processed.type == NavigationCommandType::None) {
            return;
        }
    }
    controller_->HandleCommand(processed);
}

PathPosition NavigationSystem::GetPathPosition() const {
    return controller_ != nullptr ? controller_->GetPathPosition() : PathPosition(0, 0);
}

Observable<PathPosition>& NavigationSystem::GetPathPositionObservable() {
    // The observers live with the controller, so register after Init, and again after a further
    // Init, which replaces the controller.
    return controller_ != nullptr ? controller_->GetPathPositionObservable() : noPathPosition_;
}

ZObject* NavigationSystem::GetFocusObject() const {
    return controller_ != nullptr ? controller_->GetFocusObject() : nullptr;
}

ZObject* NavigationSystem::GetZoomTargetAt(const Vector2d& point) {
    if (controller_ == nullptr || GetScene() == nullptr) {
        return nullptr;
    }
    // The search is relative to where the camera rests or is heading. In free navigation the
    // reference is null, so objects without a parent match.
    ZObject* reference = controller_->IsInFlight() ? controller_->GetFlightTarget() : controller_->GetFocusObject();
    ZObject* candidate = nullptr;
    for (ZObject* object : GetScene()->GetZObjectsAt(point.x, point.y)) {
        if (!IsHitAt(*object, point)) {
            continue;
        }
        // A cover stands for its parent. With page P as the reference, a point on the cover of
        // chapter C inside P makes C the candidate, and the result is C's first page.
        ZObject* hit = ZObject::IsCoverOfParent(object) ? object->GetParent() : object;
        if (hit->GetParent() == reference) {
            candidate = hit;
            break;
        }
    }
    // Nothing directly inside the reference was hit, so the target stays the reference itself,
    // which may be null.
    if (candidate == nullptr) {
        return reference;
    }
    if (candidate->IsPage()) {
        std::ostringstream text;
        text << *candidate;
        Log(kLogWarn, kLogTagCore, StringFormat("%s is a page. It shouldn't be", text.str()));
        return reference;
    }
    return TopicFor(candidate);
}

void NavigationSystem::SavePresentationState(Json::Value& state) const {
    if (controller_ == nullptr) {
        return;
    }
    // The controller supplies the state and the camera is passed in, so both are recorded for the
    // same moment.
    const NavigationState navigation = controller_->GetState(GetCameraController().GetCamera());
    state[kOnPath] = navigation.onPath;
    state[kInFlight] = navigation.inFlight;
    state[kCurrentTopic] = IdOf(navigation.currentTopic);
    state[kFocusObject] = IdOf(navigation.focusObject);
    WritePathPositionJson(state[kPath], navigation.pathPosition);
    WriteCameraJson(state[kCamera], navigation.camera);
}

void NavigationSystem::RestorePresentationState(const Json::Value& state) {
    if (controller_ == nullptr || GetScene() == nullptr) {
        return;
    }
    std::vector<std::string> unusable;
    // Null means nothing was saved and gives no warning here; any other non-object is reported,
    // and its members all read as missing.
    if (!state.isObject() && !state.isNull()) {
        unusable.emplace_back("state");
    }
    NavigationState navigation;
    navigation.onPath = ReadFlag(state, kOnPath, unusable);
    navigation.inFlight = ReadFlag(state, kInFlight, unusable);
    navigation.currentTopic = ReadObject(state, kCurrentTopic, *GetScene(), unusable);
    navigation.focusObject = ReadObject(state, kFocusObject, *GetScene(), unusable);
    if (!ReadPathPositionJson(StateMember(state, kPath), navigation.pathPosition)) {
        unusable.emplace_back(kPath);
    }
    if (!ReadCameraJson(StateMember(state, kCamera), navigation.camera)) {
        unusable.emplace_back(kCamera);
    }
    for (const std::string& name : unusable) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("NavigationSystem::RestorePresentationState: the saved \"%s\" is not usable and reads as "
                         "none",
                         name));
    }
    // Restores even when members were unusable, so one damaged entry does not discard the rest.
    controller_->RestoreState(navigation);
}

void NavigationSystem::PlayVideo(ZObject* video) {
    // Null, an object without a video view and a video without a location all return here, leaving
    // a current player untouched.
    const auto* view = video != nullptr ? dynamic_cast<const VideoView*>(video->view) : nullptr;
    if (view == nullptr || view->GetVideoLocation().empty()) {
        return;
    }
    const std::string location = view->GetVideoLocation();
    const std::shared_ptr<HostInterface> host = HostInterface::Get();
    std::unique_ptr<MediaPlayer> player = host != nullptr ? host->CreateMediaPlayer(view->GetVideoKind()) : nullptr;
    // The old player goes even when no new one could be created, so a failure leaves no earlier
    // video running.
    ReleaseVideoPlayer();
    if (player == nullptr) {
        Log(kLogError, kLogTagCore,
            StringFormat("NavigationSystem::PlayVideo: couldn't create media player for %s", location));
        return;
    }
    videoPlayer_ = std::move(player);
    videoPlayer_->Load(location);
    videoPlayer_->Show();
    videoPlayer_->Play();
}

void NavigationSystem::OnFocusChanged(ZObject* focus) {
    // Any focus change ends the current video. Since the machine clears the focus when a flight
    // begins, a video stops at take-off rather than on arrival.
    ReleaseVideoPlayer();
    if (focus != nullptr && focus->GetType() == ZObjectType::Video) {
        PlayVideo(focus);
    }
}

void NavigationSystem::ReleaseVideoPlayer() {
    // Without a player this does nothing, so callers need not check first.
    if (videoPlayer_ == nullptr) {
        return;
    }
    videoPlayer_->Stop();
    videoPlayer_->Hide();
    videoPlayer_.reset();
}

void NavigationSystem::PanCamera(const Vector2d& target) { GetCameraController().PanTo(target); }

void NavigationSystem::ZoomCamera(const Vector2d& anchor, const Vector2d& size) {
    GetCameraController().ZoomTo(anchor, size);
}

void NavigationSystem::RotateCamera(const Vector2d& anchor, float angleDegrees) {
    GetCameraController().RotateTo(anchor, angleDegrees);
}

void NavigationSystem::SetCamera(const Camera& camera) { GetCameraController().SetCamera(camera); }

void NavigationSystem::TransitionToObject(ZObject* object, EagleType type) {
    const Camera destination = GetCameraForObject(object);
    const EagleCameraMove move = GetEagleCameraMove(type);
    CameraController& camera = GetCameraController();
    // An instant move is complete on return; no transition is started and no flight end is
    // reported from here.
    if (move.instant) {
        camera.SetCamera(destination);
        return;
    }
    // The speed setting scales the move's own factor: a factor of 2 with a setting of 1.5 gives 3.
    const float speed = static_cast<float>(move.speedFactor) * ViewerConfig().pathStepSpeed;
    std::weak_ptr<NavigationSystem*> self = self_;
    // Starts from the present camera, so a flight that replaces another continues from where the
    // view is now.
    camera.StartTransition(CreateEagleTransition(camera.GetCamera(), destination, move.freeNavigationFlight, speed),
                           [self] {
                               // The camera controller holds this callback and may outlive the
                               // system, hence the weak reference. The controller is checked too,
                               // because Init removes the old one before building the next.
                               if (std::shared_ptr<NavigationSystem*> system = self.lock()) {
                                   if ((*system)->controller_ != nullptr) {
                                       (*system)->controller_->OnFlightEnded();
                                   }
                               }
                           });
}

void NavigationSystem::StartPathFlight(ZObject* topic, const PathPosition& position, EagleType type) {
    const EagleTiming timing = GetEagleTiming(type);
    // Handles just the fades; the camera is moved by TransitionToObject. Both use the same speed
    // setting, so they keep pace with each other, and Instant applies the visibility without
    // fading.
    ApplyVisibility(visibility_.Compute(topic, position), fades_,
                    ScaleFadeTiming({timing.delay, timing.duration}, ViewerConfig().pathStepSpeed),
                    type == EagleType::Instant);
}

void NavigationSystem::StartSlideshow() {
    // Calling this during a pause starts the full pause over. Update counts it down and reports
    // its end.
    slideshowTimer_ = true;
    slideshowCountdownMs_ = kSlideshowPauseMs;
}

}  // namespace zavra::viewer::kolvo
