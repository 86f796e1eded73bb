#pragma once
// The navigation system of topic-based ("kolvo") documents. It decides
// nothing itself: every command passes a chain of preprocessors (rotate
// filter, zoom-button conversion, smart navigator, camera constraints,
// topic constraints) and what is left goes to the navigation controller,
// whose state machine decides and calls back through the actions interface
// this system implements: camera moves and flights, the visibility fades of
// topics and path positions, and the slideshow timer. It also plays a video
// when one becomes the focus, picks the object a click zooms to, and saves
// and restores the controller's navigation state.
//
// The viewer makes one per opened "kolvo" document over the camera
// controller and the path (neither owned, both outlive it) and calls Init
// with the scene before anything else; the controller, the preprocessors,
// the fades and the video player are owned and die with the system.
//
// Threads: no locks; one thread at a time, as INavigationSystem says. The
// state machine's reactions call the actions synchronously from within
// ProcessCommand, Update and the camera controller's Update (flight ends).


#include <memory>
#include <vector>

#include "foundation/MediaPlayer.h"
#include "viewer/navigation/EntityFades.h"
#include "viewer/navigation/NavCmdPreprocessor.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/kolvo/INavigationSystemActions.h"
#include "viewer/navigation/kolvo/ObjectVisibility.h"

namespace zavra::viewer::kolvo {

class NavigationController;

namespace detail {

// The actions interface with its camera moves under names of their own.
// INavigationSystem has Pan, Zoom and Rotate of the same signatures, which
// turn a request into a command for the preprocessors and the state
// machine; one class cannot override the two same-named operations apart,
// and overriding both with the camera move would let a user's pan skip the
// chain (and a shown topic's constraints) and leave the machine unaware of
// it.
class ActionsWithCameraMoves : public INavigationSystemActions {
public:
    void Pan(const Vector2d& target) final { PanCamera(target); }
    void Zoom(const Vector2d& anchor, const Vector2d& size) final { ZoomCamera(anchor, size); }
    void Rotate(const Vector2d& anchor, float angleDegrees) final { RotateCamera(anchor, angleDegrees); }

protected:
    ~ActionsWithCameraMoves() = default;
    virtual void PanCamera(const Vector2d& target) = 0;
    virtual void ZoomCamera(const Vector2d& anchor, const Vector2d& size) = 0;
    virtual void RotateCamera(const Vector2d& anchor, float angleDegrees) = 0;
};

}  // namespace detail

class NavigationSystem : public NavigationSystemBase, public detail::ActionsWithCameraMoves {
public:
    // How long the slideshow waits for the next step before it ends.
    static constexpr float kSlideshowPauseMs = 1200.0f;

    NavigationSystem(CameraController& camera, const PresentationPath& path);
    ~NavigationSystem() override;

    // The user's requests (commands through the chain), not the camera
    // moves of the actions interface.
    using NavigationSystemBase::Pan;
    using NavigationSystemBase::Rotate;
    using NavigationSystemBase::Zoom;

    // Takes the object list and the path's steps for the visibility, makes
    // and starts a new navigation controller (the first path position is
    // shown at once), and builds the preprocessor chain with the camera
    // constraints set from the overview and the viewer configuration.
    void Init(Scene& scene) override;
    // Advances the fades and the slideshow timer, then publishes whether
    // fades or a camera flight run.
    void Update(float dtMs) override;
    // Through the preprocessors to the controller; a request any of them
    // drops goes no further. Nothing before Init.
    void ProcessCommand(const NavigationCommand& command) override;

    // (0, 0) before Init.
    PathPosition GetPathPosition() const override;
    Observable<PathPosition>& GetPathPositionObservable() override;
    void UpdateConstraints() override {}
    // None before Init.
    ZObject* GetFocusObject() const override;
    // The topic a click at the canvas point zooms to: the drawn object under
    // it (a cover standing for its chapter) whose parent is the object now
    // shown or flown to, a chapter's first page for the chapter; else the
    // object now shown or flown to.
    ZObject* GetZoomTargetAt(const Vector2d& point) override;
    // Writes the controller's navigation state into `state`: "on_path",
    // "in_flight", "current_topic", "focus_object" (ids, "" for none),
    // "path" and "camera". Nothing before Init.
    void SavePresentationState(Json::Value& state) const override;
    // Reads what SavePresentationState writes and replays it through the
    // state machine. Ids that name no object read as none; a path position
    // outside the path keeps the cursor where it is. Nothing before Init.
    void RestorePresentationState(const Json::Value& state) override;
    // Plays the video view's video in a new media player (the previous one
    // released); logs an error when the host makes none.
    void PlayVideo(ZObject* video) override;
    void OnEntitiesChanged(const std::vector<SceneEntity*>&) override {}

    // The actions the state machine calls (the camera moves are those of
    // ActionsWithCameraMoves).
    void SetCamera(const Camera& camera) override;
    void TransitionToObject(ZObject* object, EagleType type) override;
    void StartPathFlight(ZObject* topic, const PathPosition& position, EagleType type) override;
    void StartSlideshow() override;

    INavigationSystemActions& GetActions() { return *this; }
    // None before Init.
    NavigationController* GetController() const { return controller_.get(); }
    const std::vector<std::unique_ptr<NavCmdPreprocessor>>& GetPreprocessors() const { return preprocessors_; }
    EntityFades& GetFades() { return fades_; }
    bool IsSlideshowTimerRunning() const { return slideshowTimer_; }
    MediaPlayer* GetVideoPlayer() const { return videoPlayer_.get(); }

protected:
    void PanCamera(const Vector2d& target) override;
    void ZoomCamera(const Vector2d& anchor, const Vector2d& size) override;
    void RotateCamera(const Vector2d& anchor, float angleDegrees) override;

private:
    void BuildPreprocessors();
    void OnFocusChanged(ZObject* focus);
    void ReleaseVideoPlayer();

    std::unique_ptr<NavigationController> controller_;
    std::vector<std::unique_ptr<NavCmdPreprocessor>> preprocessors_;
    ObjectVisibility visibility_;
    EntityFades fades_;
    std::shared_ptr<MediaPlayer> videoPlayer_;
    float slideshowCountdownMs_ = 0.0f;
    bool slideshowTimer_ = false;
    // Before Init there is no controller and so no cursor to publish.
    Observable<PathPosition> noPathPosition_{PathPosition(0, 0)};
    // Flight completions hold it weakly: a flight that ends after the
    // system is gone tells nobody.
    std::shared_ptr<NavigationSystem*> self_;
};

}  // namespace zavra::viewer::kolvo
