/*
 * Connects one presentation viewer with the bars, the autoplay timer, the mute switch and the
 * media players. User actions come in through the button and slider methods, go to the viewer, and
 * mostly end by turning autoplay off; the viewer's reports come back through the ZavraViewerDid
 * methods, which refresh the slider, the buttons and the canvas state. Those refresh methods
 * derive what they show from the current viewer, video and pointer state, so they can be called
 * again after any change. WindowDidLoad must run before the window is used, since it creates the
 * autoplay timer and the viewer.
 */
#include "shell/ZVMainWindowController.h"

#include <algorithm>
#include <set>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVMoviePlayer.h"
#include "shell/ShellLog.h"
#include "shell/ZVColors.h"
#include "shell/ZVNotifications.h"

namespace zavra::shell {

namespace {

// The loading status from which the path length and position may be asked for. Any other status
// leaves the navigation buttons disabled and the slider hidden.
constexpr int64_t kLoaded = 4;
// The seek bar's frame reaches this far above the navigation bar. Its bar's
// bottom edge (which stays put as it grows) lies the collapsed height below
// the navigation bar's top: the collapsed strip is the navigation bar's top
// rows, clear of the canvas, and the expanded bar rises over the canvas's
// lower edge.
constexpr double kSeekBarRise = 20.0;

// Converts an interval choice to seconds, so 1 gives 10.0. Off and unknown values give 0.0, but
// SetAutoplayInterval filters both out before it calls this.
double IntervalSeconds(int64_t value) {
    switch (value) {
        case ZVMainWindowController::kAutoplay20Seconds: return 20.0;
        case ZVMainWindowController::kAutoplay10Seconds: return 10.0;
        case ZVMainWindowController::kAutoplay4Seconds: return 4.0;
        default: return 0.0;
    }
}

}  // namespace

// A player the engine owns, wrapped so that the controller learns when it
// goes: a voice-over player is forgotten, a shown video leaves the window.
// Every operation goes to the wrapped player.
class ZVMainWindowController::GuardedPlayer final : public platform::ZVMediaPlayer {
public:
    GuardedPlayer(std::unique_ptr<platform::ZVMediaPlayer> inner, const void* sender,
                  std::weak_ptr<ZVMainWindowController*> owner)
        : inner_(std::move(inner)), sender_(sender), owner_(std::move(owner)) {}
    // The body runs before inner_ is destroyed, so the controller can still compare and hide the
    // player by its pointer. If the controller went first, the weak pointer no longer locks and
    // the call is skipped.
    ~GuardedPlayer() override {
        if (auto owner = owner_.lock()) (*owner)->PlayerWillBeDestroyed(inner_.get(), sender_);
    }
    void Load(const std::string& source) override { inner_->Load(source); }
    void Play() override { inner_->Play(); }
    void Pause() override { inner_->Pause(); }
    void Stop() override { inner_->Stop(); }
    void SeekTo(double seconds) override { inner_->SeekTo(seconds); }
    void Show() override { inner_->Show(); }
    void Hide() override { inner_->Hide(); }
    double Duration() const override { return inner_->Duration(); }
    double Position() const override { return inner_->Position(); }
    bool IsPlaying() const override { return inner_->IsPlaying(); }
    bool IsPaused() const override { return inner_->IsPaused(); }
    bool IsLooping() const override { return inner_->IsLooping(); }
    void SetLooping(bool looping) override { inner_->SetLooping(looping); }
    float Volume() const override { return inner_->Volume(); }
    void SetVolume(float volume) override { inner_->SetVolume(volume); }

private:
    std::unique_ptr<platform::ZVMediaPlayer> inner_;
    const void* sender_;
    std::weak_ptr<ZVMainWindowController*> owner_;
};

// Members are initialized in the order of their declaration, so env_ is filled before loop_ and
// center_ read it; the environment argument itself has been moved from by then. The loop must not
// be null, while a null center selects the default one. self_ shares ownership of a small cell
// holding the controller's address, not of the controller.
ZVMainWindowController::ZVMainWindowController(ZVPathTable paths, std::optional<std::string> configFile,
                                               std::string zavraXMLPath,
                                               std::optional<ZVPortableZavraMetadata> metadata,
                                               platform::ZVMuteController& muteController,
                                               ZVMainWindowEnvironment environment)
    : paths_(std::move(paths)),
      configFile_(std::move(configFile)),
      zavraXMLPath_(std::move(zavraXMLPath)),
      metadata_(std::move(metadata)),
      muteController_(muteController),
      env_(std::move(environment)),
      loop_(*env_.loop),
      center_(env_.center != nullptr ? *env_.center : platform::NotificationCenter::Default()),
      bars_(loop_.GetClock()),
      canvasListener_(loop_, center_),
      self_(std::make_shared<ZVMainWindowController*>(this)) {}

// The engine may keep players longer than this object lives. Resetting self_ silences the
// GuardedPlayer wrappers, and clearing the delegates silences the visible players inside them.
// This happens in the body because the viewer is destroyed afterwards with the other members, and
// players that go with it must find no owner.
ZVMainWindowController::~ZVMainWindowController() {
    // Players the engine still holds must not call back into a controller
    // that is gone.
    self_.reset();
    for (platform::ZVVisibleMediaPlayer* player : liveVisiblePlayers_) player->SetDelegate(nullptr);
    if (servicesRegistered_ && env_.registerServices) env_.registerServices(nullptr);
    if (env_.pictureTextures != nullptr) env_.pictureTextures->Release();
    window_.SetTrackingDelegate(nullptr);
    canvasListener_.SetDelegate(nullptr);
}

// Sends this controller as the notification's sender, so that observers can filter on it.
void ZVMainWindowController::Post(const char* name, platform::NotificationInfo info) {
    center_.Post(name, this, std::move(info));
}

// The order matters: the observers, bars and delegates are in place before the viewer is made,
// because opening the document can already bring status reports and requests for players. The
// closing updates then bring the controls into line with whatever the opening has reached.
void ZVMainWindowController::WindowDidLoad() {
    title_ = metadata_ && metadata_->title ? *metadata_->title : kDefaultTitle;

    autoplayController_ = std::make_unique<ZVAutoplayController>(loop_);
    autoplayController_->SetDelegate(this);

    notificationTokens_.push_back(center_.AddObserver(
        platform::kAudioPlayerPlaybackWillBeginNotification, nullptr, [this](const platform::Notification& n) {
            // Only a player of ours that still exists can be paused and resumed.
            voiceOverAudioPlayer_ = liveAudioPlayers_.count(n.sender) != 0 ? n.sender : nullptr;
            // The timer is told of the playback even when the sender is not one of this
            // controller's players; in that case there is just nothing for SetAutoplayInterval to
            // pause or resume.
            autoplayController_->DidBeginPlayingPathContent();
        }));
    notificationTokens_.push_back(center_.AddObserver(
        platform::kAudioPlayerPlaybackDidEndNotification, nullptr, [this](const platform::Notification&) {
            voiceOverAudioPlayer_ = nullptr;
            autoplayController_->DidEndPlayingPathContent();
        }));
    // The mute button shows the switch's state, whoever changed it.
    for (const char* name : {platform::kMuteControllerDidMuteNotification, platform::kMuteControllerDidUnmuteNotification}) {
        notificationTokens_.push_back(center_.AddObserver(name, &muteController_, [this](const platform::Notification&) {
            NavigationBar().SetOn(ZVNavigationButton::Mute, Muted());
        }));
    }

    NavigationBar().SetEnabled(ZVNavigationButton::Next, false);
    NavigationBar().SetEnabled(ZVNavigationButton::Previous, false);
    NavigationBar().action = [this](ZVNavigationButton button) { ButtonPressed(button); };
    bars_.SetNavigationBarHidden(false);

    ZVPathSlider& slider = PathSlider();
    // Without steps and hidden until the document is loaded; ZavraViewerDidChangeLoadingStatus
    // then sets the real number of steps.
    slider.SetSteps(0);
    slider.SetExpandedKnobSize(ZVSize{kSeekBarKnobWidth, kSeekBarKnobHeight});
    slider.SetCollapsedBarHeight(kSeekBarCollapsedHeight);
    slider.barColor = ZVColors::SeekBarColor();
    slider.bezelColor = ZVColors::NavigationBarBorderColor();
    bars_.SetSliderHidden(true);
    slider.SetEnabled(true);
    slider.action = [this](ZVPathSlider&) { PathStepSliderChanged(); };

    window_.SetTrackingDelegate(this);
    canvasListener_.SetDelegate(this);
    LayOut();

    videoPlayer_ = nullptr;
    UpdateSliderAnimated(false);
    UpdateViewerAccessoriesAnimated(false);

    if (env_.registerServices) {
        // Registered before the viewer opens the document, so the engine can get its players and
        // link handler from here during the opening. The flag makes the destructor undo just a
        // registration that took place.
        env_.registerServices(this);
        servicesRegistered_ = true;
    }

    if (env_.makeViewer) zavraViewer_ = env_.makeViewer(paths_, configFile_, false, *this);
    Post(kZavraLoadingDidBeginNotification);
    // A failed opening is logged and the window stays up. The viewer is kept, but its status is
    // not loaded, so the canvas stays hidden.
    if (zavraViewer_ && !zavraViewer_->OpenZavra(zavraXMLPath_, "")) {
        Log(kLogError, kLogTagShell, StringFormat("Failed to open '%s'", zavraXMLPath_));
    }

    willTerminateToken_ =
        center_.AddObserver(kApplicationWillTerminateNotification, nullptr, [this](const platform::Notification&) {
            if (!zavraViewer_) return;
            // The viewer is stopped while it is still whole and then dropped. Later button presses
            // find a null viewer and do nothing to the document.
            zavraViewer_->Stop();
            zavraViewer_.reset();
        });

    UpdatePixelBasedConstraints();
    UpdateViewerVisibility();
    UpdateNavigationButtons();
}

void ZVMainWindowController::ButtonPressed(ZVNavigationButton button) {
    switch (button) {
        case ZVNavigationButton::Previous: PrevButtonPressed(); break;
        case ZVNavigationButton::Next: NextButtonPressed(); break;
        case ZVNavigationButton::Home: HomeButtonPressed(); break;
        case ZVNavigationButton::ZoomIn: ZoomInButtonPressed(); break;
        case ZVNavigationButton::ZoomOut: ZoomOutButtonPressed(); break;
        case ZVNavigationButton::Settings: SettingsButtonPressed(); break;
        case ZVNavigationButton::Play: PlayButtonPressed(); break;
        case ZVNavigationButton::Mute: MuteButtonPressed(); break;
    }
}

// A missing viewer counts as not loaded, so callers may use zavraViewer_ without a null check once
// this has returned true.
bool ZVMainWindowController::IsZavraLoaded() const {
    return zavraViewer_ != nullptr && zavraViewer_->LoadingStatus() == kLoaded;
}

// The press is announced even when there is no viewer to move. Navigating by hand also ends
// autoplay, which is why AutoplayControllerDidFire calls the viewer directly and not this method.
void ZVMainWindowController::NextButtonPressed() {
    Post(kNextButtonDidPressNotification);
    if (zavraViewer_) zavraViewer_->GoToNextPathStep();
    TurnOffAutoplay();
}

void ZVMainWindowController::PrevButtonPressed() {
    Post(kPreviousButtonDidPressNotification);
    if (zavraViewer_) zavraViewer_->GoToPreviousPathStep();
    TurnOffAutoplay();
}

// The navigation system exists only once the document is open: before that
// home and the zooms have nothing to move.
void ZVMainWindowController::HomeButtonPressed() {
    if (IsZavraLoaded()) zavraViewer_->GoToOverview();
    TurnOffAutoplay();
}

void ZVMainWindowController::ZoomInButtonPressed() {
    if (IsZavraLoaded()) zavraViewer_->ZoomIn();
    TurnOffAutoplay();
}

void ZVMainWindowController::ZoomOutButtonPressed() {
    if (IsZavraLoaded()) zavraViewer_->ZoomOut();
    TurnOffAutoplay();
}

void ZVMainWindowController::SettingsButtonPressed() {
    Post(kSettingsButtonDidPressNotification);
    NavigationBar().PopUpMenu(SettingsMenuItems());
}

// Built anew for each opening of the menu, so the check mark follows the current interval.
std::vector<ZVMenuItem> ZVMainWindowController::SettingsMenuItems() {
    const struct {
        const char* title;
        int64_t interval;
    } entries[] = {
        {"Every 20 seconds", kAutoplay20Seconds},
        {"Every 10 seconds", kAutoplay10Seconds},
        {"Every 4 seconds", kAutoplay4Seconds},
        {"Autoplay off", kAutoplayOff},
    };
    std::vector<ZVMenuItem> items;
    for (const auto& e : entries) {
        // The interval is copied into the action because the entries table is gone by the time an
        // item is picked.
        items.push_back(ZVMenuItem{e.title, autoplayInterval_ == e.interval,
                                   [this, interval = e.interval] { SetAutoplayInterval(interval); }});
    }
    return items;
}

// Goes to action 0 of the picked step, so the step is reached with none of its actions played.
void ZVMainWindowController::PathStepSliderChanged() {
    Post(kSeekbarDidChangeNotification);
    if (zavraViewer_) zavraViewer_->GoToActionIndexAtPathStep(0, static_cast<int32_t>(PathSlider().IntegerValue()));
    TurnOffAutoplay();
}

// Turning play on selects the 4 second interval through SetPlaying; a 10 or 20 second choice made
// earlier is not restored.
void ZVMainWindowController::PlayButtonPressed() { SetPlaying(!Playing()); }

// The button's look is not changed here: the mute controller's notification does that, through the
// observers set up in WindowDidLoad.
void ZVMainWindowController::MuteButtonPressed() { SetMuted(!Muted()); }

// Does nothing while the slider is hidden. When the slider reports that it took the step, the path
// is followed exactly as after a pointer drag, including the notification and the end of autoplay.
void ZVMainWindowController::SeekBarIncrement() {
    if (bars_.IsSliderHidden()) return;
    if (PathSlider().AccessibilityPerformIncrement()) PathStepSliderChanged();
}

void ZVMainWindowController::SeekBarDecrement() {
    if (bars_.IsSliderHidden()) return;
    if (PathSlider().AccessibilityPerformDecrement()) PathStepSliderChanged();
}

// The timer is stopped here as well because SetAutoplayInterval returns at once when the value is
// already off, without reaching its own Stop.
void ZVMainWindowController::TurnOffAutoplay() {
    if (autoplayController_) autoplayController_->Stop();
    SetAutoplayInterval(kAutoplayOff);
}

// Setting the current value again does nothing, so no duplicate notification is posted. Values
// outside 0 to 3 are logged and leave the state alone. A real change updates the play button,
// restarts or stops the timer, pauses or resumes the voice-over, and announces the interval in
// seconds: 10.0 for value 1 and 0.0 for off.
void ZVMainWindowController::SetAutoplayInterval(int64_t value) {
    if (value == autoplayInterval_) return;
    if (value < kAutoplay20Seconds || value > kAutoplayOff) {
        Log(kLogError, kLogTagShell, StringFormat("Unknown autoplay interval %lld", static_cast<long long>(value)));
        return;
    }
    autoplayInterval_ = value;
    NavigationBar().SetOn(ZVNavigationButton::Play, Playing());
    // Before WindowDidLoad there is no timer yet: the value and the button are kept, but nothing
    // starts and nothing is announced.
    if (!autoplayController_) return;
    autoplayController_->Stop();
    platform::ZVMediaPlayer* voiceOver = VoiceOverAudioPlayer();
    if (value == kAutoplayOff) {
        if (voiceOver != nullptr) voiceOver->Pause();
    } else {
        // The old timer has been stopped above, so the new interval is set while it is idle and
        // counts from the following Start.
        autoplayController_->SetInterval(IntervalSeconds(value));
        if (voiceOver != nullptr) voiceOver->Play();
        autoplayController_->Start();
    }
    Post(kAutoplayDidChangeNotification,
         {{kAutoplayIntervalKey, value == kAutoplayOff ? 0.0 : autoplayController_->Interval()}});
}

// Looks the remembered address up among the living players and never dereferences it. No
// voice-over is stored as null, which is not a key in the map, so that case also returns null.
platform::ZVMediaPlayer* ZVMainWindowController::VoiceOverAudioPlayer() const {
    const auto found = liveAudioPlayers_.find(voiceOverAudioPlayer_);
    return found == liveAudioPlayers_.end() ? nullptr : found->second;
}

// A step of n actions has the positions 0 (reached, nothing played) to n
// (all played): next plays the step's next action while one is left, and
// only from the last step's last position is there nowhere to go.
bool ZVMainWindowController::CanGoToNextPosition() {
    const int64_t step = zavraViewer_->CurrentPathStep();
    const int64_t action = zavraViewer_->CurrentActionIndex();
    return action < zavraViewer_->NumberOfActionsAtPathStep(step) || step + 1 < zavraViewer_->PathLength();
}

// Each firing advances one position, and from the very end it returns to step 0 with no action
// played, so autoplay loops. A firing before the document is loaded is ignored.
void ZVMainWindowController::AutoplayControllerDidFire(ZVAutoplayController&) {
    if (!IsZavraLoaded()) return;
    if (CanGoToNextPosition()) {
        zavraViewer_->GoToNextPathStep();
    } else {
        zavraViewer_->GoToActionIndexAtPathStep(0, 0);
    }
}

// Enables the arrows by position and picks the buttons that fit the package. With voice-over, play
// and mute show and settings is hidden. With music alone, settings shows and mute moves to the
// left edge. With neither, or without metadata, settings shows and mute and play are hidden.
void ZVMainWindowController::UpdateNavigationButtons() {
    ZVNavigationBarView& bar = NavigationBar();
    bool next = false;
    bool previous = false;
    if (IsZavraLoaded()) {
        next = CanGoToNextPosition();
        // Action 1 of step 0 can still go back, to action 0 of the same step; at step 0 and action
        // 0 there is nothing before.
        previous = zavraViewer_->CurrentActionIndex() > 0 || zavraViewer_->CurrentPathStep() > 0;
    }
    bar.SetEnabled(ZVNavigationButton::Next, next);
    bar.SetEnabled(ZVNavigationButton::Previous, previous);

    const bool voiceOver = metadata_ && metadata_->hasVoiceOver;
    const bool music = metadata_ && metadata_->hasBackgroundMusic;
    const bool muteShown = voiceOver || music;
    bar.SetHidden(ZVNavigationButton::Mute, !muteShown);
    // Voice-over packages offer play and pause instead of the intervals.
    bar.SetHidden(ZVNavigationButton::Play, !voiceOver);
    bar.SetHidden(ZVNavigationButton::Settings, voiceOver);
    bar.SetMuteButtonAtLeftEdge(!voiceOver && muteShown);
    bar.SetOn(ZVNavigationButton::Mute, Muted());
    bar.SetOn(ZVNavigationButton::Play, Playing());
}

void ZVMainWindowController::UpdateViewerVisibility() { canvasHidden_ = !IsZavraLoaded() || IsShowingVideo(); }

void ZVMainWindowController::UpdateSliderAnimated(bool animated) {
    const bool loaded = IsZavraLoaded();
    const bool video = IsShowingVideo();
    // The test for loaded comes first and guards the viewer call after it, since the viewer may be
    // null.
    bars_.SetSliderHidden(!loaded || video || zavraViewer_->PathLength() <= 0);
    // The bar is expanded only when a loaded document is showing, no video covers it and the
    // pointer is in the bottom zone.
    PathSlider().SetCollapsed(!loaded || video || !window_.IsMouseInLowerArea(), animated);
}

void ZVMainWindowController::UpdateViewerAccessoriesAnimated(bool) {
    viewerAccessoriesAlpha_ = window_.IsMouseInRightMiddleArea() ? 1.0 : 0.0;
}

// Makes the border one physical pixel wide: 0.5 points at a scale of 2. A scale of zero or less is
// treated as 1, which avoids a division by zero.
void ZVMainWindowController::UpdatePixelBasedConstraints() {
    NavigationBar().SetBorderWidth(1.0 / (backingScale_ > 0.0 ? backingScale_ : 1.0));
}

void ZVMainWindowController::KeyDown() {
    // The player is asked to hide itself; videoPlayer_ is cleared in HideMediaPlayer, not here.
    if (videoPlayer_ != nullptr) videoPlayer_->Hide();
    canvasFirstResponder_ = true;
}

// windowSize_ is stored first because LayOut and CanvasFrame read it. Resized may call back into
// the slider update when the zones move under the pointer.
void ZVMainWindowController::WindowDidResize(ZVSize size, double backingScale) {
    windowSize_ = size;
    window_.Resized(size);
    LayOut();
    if (backingScale != backingScale_) {
        backingScale_ = backingScale;
        UpdatePixelBasedConstraints();
    }
}

// The height stops at zero for a window lower than the navigation bar.
ZVRect ZVMainWindowController::CanvasFrame() const {
    return ZVRect{0.0, 0.0, windowSize_.width, std::max(windowSize_.height - ZVNavigationBarView::kHeight, 0.0)};
}

// Uses top-left coordinates, unlike the hover zones. The slider's frame starts 20 - 2 = 18 points
// above the navigation bar's top and, being 30 high, ends 12 points below it.
void ZVMainWindowController::LayOut() {
    const double width = windowSize_.width;
    const double height = windowSize_.height;
    bars_.SetWindowSize(windowSize_);
    const double barTop = height - ZVNavigationBarView::kHeight;
    NavigationBar().SetFrame(ZVRect{0.0, barTop, width, ZVNavigationBarView::kHeight});
    bars_.SetSliderFrame(ZVRect{0.0, barTop - kSeekBarRise + kSeekBarCollapsedHeight, width, kSeekBarKnobHeight});
    // A video stays pinned to the canvas.
    if (videoPlayer_ != nullptr) bars_.MoveVideo(CanvasFrame());
}

// Keeps the slider and the arrows in step with the viewer, whichever control or timer caused the
// move. The slider shows steps only; the arrows read the action position from the viewer again.
void ZVMainWindowController::ZavraViewerDidNavigateToPathPosition(int32_t step, int32_t) {
    Post(kDidNavigateToPathStepNotification, {{kPathStepKey, int64_t{step}}});
    PathSlider().SetIntegerValue(step, true);
    UpdateNavigationButtons();
}

void ZVMainWindowController::ZavraViewerDidChangeLoadingStatus(int64_t status) {
    // A status can be reported while the viewer is still being made and not yet stored here, hence
    // the null check.
    if (status == kLoaded && zavraViewer_) {
        canvasFirstResponder_ = true;
        const int64_t length = zavraViewer_->PathLength();
        Post(kZavraLoadingDidEndNotification, {{kPathLengthKey, length}});
        // The steps are set before UpdateSliderAnimated below can reveal the slider.
        PathSlider().SetSteps(length);
    }
    UpdateViewerVisibility();
    UpdateSliderAnimated(true);
    UpdateNavigationButtons();
}

// Returns the player wrapped, and the caller owns it; the controller keeps plain pointers, which
// the wrapper's destructor has removed again. An unknown kind gives null and records nothing.
std::unique_ptr<platform::ZVMediaPlayer> ZVMainWindowController::CreateMediaPlayer(int64_t kind) {
    std::unique_ptr<platform::ZVVisibleMediaPlayer> visible;
    switch (kind) {
        case platform::kPlayerMovie: visible = std::make_unique<platform::ZVMoviePlayer>(this); break;
        case platform::kPlayerYoutube:
            visible = std::make_unique<platform::ZVYoutubePlayer>(env_.hostedVideoHost, this);
            break;
        case platform::kPlayerVimeo:
            visible = std::make_unique<platform::ZVVimeoPlayer>(env_.hostedVideoHost, this);
            break;
        case platform::kPlayerAudio: {
            auto audio = std::make_unique<platform::ZVAudioPlayer>(muteController_, env_.deliver);
            const void* sender = audio.get();  // the address its notifications carry
            // Recorded before ownership moves into the wrapper. The key is the inner player's
            // address, since that is what its notifications carry, not the wrapper's.
            liveAudioPlayers_[sender] = audio.get();
            return std::make_unique<GuardedPlayer>(std::move(audio), sender, self_);
        }
        default: return nullptr;
    }
    liveVisiblePlayers_.insert(visible.get());
    const void* sender = visible.get();
    return std::make_unique<GuardedPlayer>(std::move(visible), sender, self_);
}

// Runs while the player still exists. Forgetting its address matters because a later player could
// be allocated at the same place and be taken for the old one. For a visible player the audio
// erase finds nothing.
void ZVMainWindowController::PlayerWillBeDestroyed(platform::ZVMediaPlayer* player, const void* sender) {
    liveAudioPlayers_.erase(sender);
    if (voiceOverAudioPlayer_ == sender) voiceOverAudioPlayer_ = nullptr;
    for (platform::ZVVisibleMediaPlayer* visible : liveVisiblePlayers_) {
        if (visible != player) continue;
        // The video is taken down first, so videoPlayer_ and the bars do not keep pointing at a
        // destroyed player.
        if (videoPlayer_ == visible) HideMediaPlayer(*visible);
        liveVisiblePlayers_.erase(visible);
        // Erasing invalidates the loop's iterator, so the loop must end here.
        break;
    }
}

void ZVMainWindowController::OpenURL(const std::string& url) {
    Post(kDidOpenURLNotification);
    if (env_.openURLWithSystem) env_.openURLWithSystem(url);
}

// videoPlayer_ is set first because the later updates read it: the picture update returns without
// it, and the slider and canvas hide because of it. A video already showing is simply replaced.
void ZVMainWindowController::ShowMediaPlayer(platform::ZVVisibleMediaPlayer& player) {
    Post(kDidOpenVideoNotification);
    videoPlayer_ = &player;
    videoPicture_ = platform::ZVPlayerView::Picture{};
    ZVBarsOverlay::Video video;
    video.playButton = player.View().HasPlayButton();
    // Looks up the shown player when pressed instead of capturing this one, so a late press cannot
    // reach a player that has gone.
    video.play = [this] {
        if (videoPlayer_ != nullptr) videoPlayer_->View().PressPlayButton();
    };
    bars_.ShowVideo(CanvasFrame(), std::move(video));
    UpdateVideoPicture();
    UpdateSliderAnimated(true);
    UpdateViewerVisibility();
}

void ZVMainWindowController::HideMediaPlayer(platform::ZVVisibleMediaPlayer& player) {
    // Only the shown player takes the video away: an earlier one hiding late
    // must not leave the window without its current video.
    if (videoPlayer_ != &player) return;
    // Cleared before the updates below, which would otherwise still see a video and keep the
    // canvas and slider hidden. The bars drop the video before its texture is released.
    videoPlayer_ = nullptr;
    bars_.HideVideo();
    if (env_.pictureTextures != nullptr) env_.pictureTextures->Release();
    videoTexture_ = nullptr;
    UpdateSliderAnimated(true);
    UpdateViewerVisibility();
}

// The play button is refreshed on each call, but the upload happens just when UpdatePicture
// returns true and a texture back end exists.
void ZVMainWindowController::UpdateVideoPicture() {
    if (videoPlayer_ == nullptr) return;
    platform::ZVPlayerView& view = videoPlayer_->View();
    bars_.SetVideoPlayButton(view.HasPlayButton());
    if (!view.UpdatePicture(videoPicture_) || env_.pictureTextures == nullptr) return;
    videoTexture_ = env_.pictureTextures->Upload(videoPicture_);
    bars_.SetVideoPicture(videoTexture_, ZVSize{double(videoPicture_.width), double(videoPicture_.height)});
}

// Enter and exit can share one update because the window has already stored the new zone state,
// which UpdateSliderAnimated reads.
void ZVMainWindowController::MouseDidEnterLowerAreaOfMainWindow(ZVMainWindow&) { UpdateSliderAnimated(true); }
void ZVMainWindowController::MouseDidExitLowerAreaOfMainWindow(ZVMainWindow&) { UpdateSliderAnimated(true); }
void ZVMainWindowController::MouseDidEnterRightMiddleAreaOfMainWindow(ZVMainWindow&) {
    UpdateViewerAccessoriesAnimated(true);
}
void ZVMainWindowController::MouseDidExitRightMiddleAreaOfMainWindow(ZVMainWindow&) {
    UpdateViewerAccessoriesAnimated(true);
}

// Touching the canvas counts as navigating by hand and ends autoplay like the buttons do.
void ZVMainWindowController::DidInteractWithCanvas() { TurnOffAutoplay(); }

}  // namespace zavra::shell
