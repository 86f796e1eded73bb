#pragma once
// Runs the one main window: creates the viewer bridge over the canvas and
// opens the presentation, serves as the engine's media-player factory and
// link handler, shows hosted and local videos over the canvas, drives the
// navigation bar (previous, next, home, zoom in, zoom out, play, mute,
// settings), the seek bar, the autoplay intervals and mute, follows the
// loading status, and announces each user action and state change as a
// notification (ZVNotifications.h) for the usage event logger.
//
// The window's pieces are the controller's: the hover zones (ZVMainWindow),
// the bars and the video view drawn over the canvas (ZVBarsOverlay, with the
// navigation bar and the seek bar), and the canvas's interaction listener.
// The main loop (ZVApplicationMain) feeds them events, asks the controller
// for the window's state (title, canvas hidden, keyboard focus) and draws.
//
// Threads: everything runs on the main thread. The engine's update runs
// there too (the main loop drives it), so the viewer's delegate calls, the
// player factory, the players' show and hide and the link handler arrive on
// the main thread; the audio players' end notifications are delivered
// through the main loop (`deliver`).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVHostedVideoPlayer.h"
#include "platform/linux/ZVMediaPlayer.h"
#include "platform/linux/ZVMediaPlayerFactory.h"
#include "platform/linux/ZVMuteController.h"
#include "platform/linux/ZVURLHandler.h"
#include "shell/RunLoop.h"
#include "shell/ZVAutoplayController.h"
#include "shell/ZVBarsOverlay.h"
#include "shell/ZVInteractionListener.h"
#include "shell/ZVMainWindow.h"
#include "shell/ZVPortableZavraMetadata.h"

namespace zavra::shell {

// The folder table: the six named folders the engine runs in.
using ZVPathTable = std::map<std::string, std::string>;

// Posted by the main loop when the application is about to end (the window
// was closed), before anything is torn down.
inline constexpr const char* kApplicationWillTerminateNotification = "ZVApplicationWillTerminateNotification";

// The viewer bridge as the window drives it (ZVZavraViewer over the canvas
// view in the program).
class ZVMainWindowViewer {
public:
    virtual ~ZVMainWindowViewer() = default;
    virtual bool OpenZavra(const std::string& path, const std::string& oid) = 0;
    virtual void GoToOverview() = 0;
    virtual void ZoomIn() = 0;
    virtual void ZoomOut() = 0;
    virtual void GoToNextPathStep() = 0;
    virtual void GoToPreviousPathStep() = 0;
    virtual void GoToActionIndexAtPathStep(int32_t action, int32_t step) = 0;
    virtual int64_t NumberOfActionsAtPathStep(int64_t step) = 0;
    virtual int64_t PathLength() = 0;
    virtual int64_t CurrentPathStep() = 0;
    virtual int64_t CurrentActionIndex() = 0;
    // 0 none, 1 downloading, 2 loading, 3 processing, 4 loaded.
    virtual int64_t LoadingStatus() = 0;
    virtual void Stop() = 0;
};

// Turns a video's picture into a texture of the window's GUI back end.
class ZVPictureTextures {
public:
    virtual ~ZVPictureTextures() = default;
    // The texture showing `picture`; the previous one may be reused or freed.
    virtual void* Upload(const platform::ZVPlayerView::Picture& picture) = 0;
    virtual void Release() = 0;
};

class ZVMainWindowController;

// What the controller needs of its surroundings.
struct ZVMainWindowEnvironment {
    RunLoop* loop = nullptr;
    platform::NotificationCenter* center = nullptr;
    // Makes the viewer bridge over the window's canvas view; the bridge
    // reports to the controller (ZavraViewerDid... below).
    std::function<std::unique_ptr<ZVMainWindowViewer>(const ZVPathTable& paths,
                                                      const std::optional<std::string>& configFile,
                                                      bool useSharedAssets, ZVMainWindowController& delegate)>
        makeViewer;
    // Makes the controller the engine host's media-player factory and link
    // handler (and null undoes it).
    std::function<void(ZVMainWindowController*)> registerServices;
    // Opens a link in the desktop's default browser.
    std::function<bool(const std::string& url)> openURLWithSystem;
    // Thumbnails and pages of hosted videos; where the audio players'
    // reports go (the main loop).
    platform::HostedVideoHost hostedVideoHost;
    platform::MediaDelivery deliver;
    // Textures of the videos' pictures; may be null (no picture shown).
    ZVPictureTextures* pictureTextures = nullptr;
};

class ZVMainWindowController final : public ZVMainWindowTrackingDelegate,
                                     public platform::ZVMediaPlayerFactory,
                                     public platform::ZVURLHandler,
                                     public platform::ZVVisibleMediaPlayerDelegate,
                                     public ZVAutoplayControllerDelegate,
                                     public ZVInteractionListenerDelegate {
public:
    // Autoplay interval values.
    static constexpr int64_t kAutoplay20Seconds = 0;
    static constexpr int64_t kAutoplay10Seconds = 1;
    static constexpr int64_t kAutoplay4Seconds = 2;
    static constexpr int64_t kAutoplayOff = 3;
    static constexpr const char* kDefaultTitle = "Zavra";
    // Seek bar set-up.
    static constexpr double kSeekBarKnobWidth = 26.0;
    static constexpr double kSeekBarKnobHeight = 30.0;
    static constexpr double kSeekBarCollapsedHeight = 2.0;

    // Keeps the arguments; nothing runs before WindowDidLoad. The mute
    // controller outlives the controller.
    ZVMainWindowController(ZVPathTable paths, std::optional<std::string> configFile, std::string zavraXMLPath,
                           std::optional<ZVPortableZavraMetadata> metadata, platform::ZVMuteController& muteController,
                           ZVMainWindowEnvironment environment);
    ~ZVMainWindowController() override;
    ZVMainWindowController(const ZVMainWindowController&) = delete;
    ZVMainWindowController& operator=(const ZVMainWindowController&) = delete;

    // Sets the window up and opens the presentation.
    void WindowDidLoad();

    // Button and seek-bar actions.
    void NextButtonPressed();
    void PrevButtonPressed();
    void SettingsButtonPressed();
    void HomeButtonPressed();
    void ZoomInButtonPressed();
    void ZoomOutButtonPressed();
    void PathStepSliderChanged();
    void PlayButtonPressed();
    void MuteButtonPressed();
    // The keyboard's stand-ins of the seek bar's increment and decrement:
    // one step along and there, as if picked with the pointer.
    void SeekBarIncrement();
    void SeekBarDecrement();

    int64_t AutoplayInterval() const { return autoplayInterval_; }
    void SetAutoplayInterval(int64_t value);
    void TurnOffAutoplay();
    void UpdateNavigationButtons();
    void UpdateViewerVisibility();
    void UpdateSliderAnimated(bool animated);
    void UpdateViewerAccessoriesAnimated(bool animated);
    void UpdatePixelBasedConstraints();

    // Derived properties.
    bool IsZavraLoaded() const;
    bool IsShowingVideo() const { return videoPlayer_ != nullptr; }
    bool Playing() const { return autoplayInterval_ != kAutoplayOff; }
    void SetPlaying(bool playing) { SetAutoplayInterval(playing ? kAutoplay4Seconds : kAutoplayOff); }
    bool Muted() const { return muteController_.IsMuted(); }
    void SetMuted(bool muted) { muteController_.SetMuted(muted); }

    // A key that reached the window rather than the canvas (the canvas is
    // hidden behind a video): hides the video and gives the canvas the keys.
    void KeyDown();

    // The window: its content size in points and pixels per point; a change
    // of either lays the window out again.
    void WindowDidResize(ZVSize size, double backingScale);
    // Where the canvas lies, in window points from the top left: the whole
    // width above the navigation bar. The presentation, its letterbox and
    // its logo stay there, in a window and in full screen alike, and a video
    // shown over the canvas covers the same frame; only the seek bar's
    // expanded knob reaches over its lower edge.
    ZVRect CanvasFrame() const;

    // Viewer bridge delegate.
    void ZavraViewerDidNavigateToPathPosition(int32_t step, int32_t action);
    void TransitionDidBeginForZavraViewer() {}
    void ZavraViewerDidChangeLoadingStatus(int64_t status);

    // Media-player factory (kinds of ZVMediaPlayerKind) and link handler.
    std::unique_ptr<platform::ZVMediaPlayer> CreateMediaPlayer(int64_t kind) override;
    void OpenURL(const std::string& url) override;

    // Visible players.
    void ShowMediaPlayer(platform::ZVVisibleMediaPlayer& player) override;
    void HideMediaPlayer(platform::ZVVisibleMediaPlayer& player) override;
    // Once per frame, before the bars are drawn: the shown video's newest
    // picture goes to its texture.
    void UpdateVideoPicture();

    // Tracking, autoplay and canvas delegates.
    void MouseDidEnterLowerAreaOfMainWindow(ZVMainWindow& window) override;
    void MouseDidExitLowerAreaOfMainWindow(ZVMainWindow& window) override;
    void MouseDidEnterRightMiddleAreaOfMainWindow(ZVMainWindow& window) override;
    void MouseDidExitRightMiddleAreaOfMainWindow(ZVMainWindow& window) override;
    void AutoplayControllerDidFire(ZVAutoplayController& controller) override;
    void DidInteractWithCanvas() override;

    // The window's pieces and state, for the main loop and for tests.
    const std::string& Title() const { return title_; }
    ZVMainWindow& Window() { return window_; }
    ZVBarsOverlay& Bars() { return bars_; }
    ZVPathSlider& PathSlider() { return bars_.Slider(); }
    ZVNavigationBarView& NavigationBar() { return bars_.NavigationBar(); }
    ZVInteractionListener& CanvasListener() { return canvasListener_; }
    ZVAutoplayController* Autoplay() { return autoplayController_.get(); }
    ZVMainWindowViewer* Viewer() { return zavraViewer_.get(); }
    bool IsCanvasHidden() const { return canvasHidden_; }
    bool IsCanvasFirstResponder() const { return canvasFirstResponder_; }
    double ViewerAccessoriesAlpha() const { return viewerAccessoriesAlpha_; }
    platform::ZVVisibleMediaPlayer* VideoPlayer() const { return videoPlayer_; }
    platform::ZVMediaPlayer* VoiceOverAudioPlayer() const;

private:
    class GuardedPlayer;
    friend class GuardedPlayer;

    void Post(const char* name, platform::NotificationInfo info = {});
    void ButtonPressed(ZVNavigationButton button);
    void LayOut();
    void PlayerWillBeDestroyed(platform::ZVMediaPlayer* player, const void* sender);
    std::vector<ZVMenuItem> SettingsMenuItems();
    // Whether next moves the path position (the document is loaded).
    bool CanGoToNextPosition();

    ZVPathTable paths_;
    std::optional<std::string> configFile_;
    std::string zavraXMLPath_;
    std::optional<ZVPortableZavraMetadata> metadata_;
    platform::ZVMuteController& muteController_;
    ZVMainWindowEnvironment env_;
    RunLoop& loop_;
    platform::NotificationCenter& center_;

    std::string title_;
    ZVMainWindow window_;
    ZVBarsOverlay bars_;
    ZVInteractionListener canvasListener_;
    ZVSize windowSize_{1024.0, 768.0};
    double backingScale_ = 1.0;
    bool canvasHidden_ = true;
    bool canvasFirstResponder_ = false;
    double viewerAccessoriesAlpha_ = 0.0;

    std::unique_ptr<ZVMainWindowViewer> zavraViewer_;
    std::unique_ptr<ZVAutoplayController> autoplayController_;
    int64_t autoplayInterval_ = kAutoplayOff;
    platform::ZVVisibleMediaPlayer* videoPlayer_ = nullptr;
    platform::ZVPlayerView::Picture videoPicture_;
    void* videoTexture_ = nullptr;
    // The players this controller made and that still exist, by the address
    // they post their notifications with.
    std::map<const void*, platform::ZVMediaPlayer*> liveAudioPlayers_;
    const void* voiceOverAudioPlayer_ = nullptr;
    std::set<platform::ZVVisibleMediaPlayer*> liveVisiblePlayers_;
    std::vector<platform::NotificationCenter::Token> notificationTokens_;
    platform::NotificationCenter::Token willTerminateToken_;
    bool servicesRegistered_ = false;
    // Lets the players the engine holds find out whether the controller
    // still exists.
    std::shared_ptr<ZVMainWindowController*> self_;
};

}  // namespace zavra::shell
