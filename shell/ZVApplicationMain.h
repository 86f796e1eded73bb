#pragma once
// The program's main loop, standing in for the platform's application main
// function. One pass:
//  1. polls the window system's events: window-level keys (F11 toggles full
//     screen, Escape leaves it, Page Down and Page Up step the seek bar),
//     focus, size and backing-scale changes go to the window; every other
//     event becomes the canvas's input records, each of which the activity
//     monitor hears (SendEvent); a pointer record goes to the bars overlay
//     first and, when the bars take it, no further; a key record while a
//     video hides the canvas goes to the window controller; the rest is the
//     canvas's (queued for the engine), then the interaction listener's;
//  2. follows the pointer for the hover zones (every pass, also when it
//     does not move);
//  3. runs the run loop's due timers and posted calls;
//  4. draws: the canvas's frame (one engine update), then the video and the
//     bars over it; presents.
// Closing the window (or SIGTERM/SIGINT, which SDL turns into a close)
// ends the loop: it posts kApplicationWillTerminateNotification, on which
// the controller stops the viewer, and returns. Escape in a window that is
// not full screen does nothing: the canvas gets it as an ordinary key (key
// code 0), so it never quits the viewer.
//
// Main thread only; the engine's update runs inside the pass.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "foundation/platform/Event.h"
#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "platform/linux/NotificationCenter.h"
#include "render/gui/DrawDataRenderer.h"
#include "shell/RunLoop.h"
#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVMainWindowController.h"
#include "viewer/PackageStatus.h"

union SDL_Event;

namespace zavra::shell {

// The videos' pictures as textures of the renderer's back end: one texture,
// remade when the picture's size changes.
class ZVRendererPictureTextures final : public ZVPictureTextures {
public:
    ~ZVRendererPictureTextures() override;
    void* Upload(const platform::ZVPlayerView::Picture& picture) override;
    void Release() override;

private:
    void* texture_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

// Hears how the opening of the document ended: none when it opened, else
// why nothing is shown (the engine did not start, or the first frame could
// not open the document).
using ZVOpeningListener = std::function<void(const std::optional<viewer::PackageProblem>& refusal)>;

// The main window's surroundings in the program: the viewer bridge over
// `canvas`, the engine host's player factory and link handler (the
// controller, while it lives), links opened by the desktop's browser,
// hosted videos' thumbnails fetched by the host, the audio players' reports
// delivered on the main loop, pictures uploaded to `textures`, and the end
// of the opening told to `opening` (when given). `checked`, when given, is
// the document the program checked before it started: handed over to the
// first bridge made, so that the document is not read twice.
ZVMainWindowEnvironment MakeMainWindowEnvironment(std::shared_ptr<ZVCoreEngineView> canvas, RunLoop& loop,
                                                  platform::NotificationCenter& center,
                                                  ZVPictureTextures& textures, ZVOpeningListener opening = {},
                                                  std::shared_ptr<viewer::CheckedDocument> checked = {});

class ZVApplicationMain {
public:
    struct Parts {
        ZVCoreEngineView* canvas = nullptr;
        ZVMainWindowController* controller = nullptr;
        ZVActivityMonitorApplication* activityMonitor = nullptr;
        RunLoop* loop = nullptr;
        platform::NotificationCenter* center = nullptr;
    };

    // Window-level keys, by what they do.
    enum class WindowKey { None, ToggleFullScreen, Escape, SeekBarIncrement, SeekBarDecrement };

    explicit ZVApplicationMain(Parts parts);
    ~ZVApplicationMain();
    ZVApplicationMain(const ZVApplicationMain&) = delete;
    ZVApplicationMain& operator=(const ZVApplicationMain&) = delete;

    // Passes until the window closes, then posts the will-terminate
    // notification; 0.
    int Run();
    // One pass; false once the window asked to close.
    bool RunOnePass();
    // Ends the loop after the current pass, as closing the window does.
    void Terminate() { closing_ = true; }

    // Routes one of the canvas's input records (step 1 above).
    void Dispatch(const platform::Event& record);
    // Applies a window-level key; false for keys that are not one.
    bool HandleWindowKey(WindowKey key);
    static WindowKey WindowKeyFor(int32_t sdlKey);

    bool IsFullScreen() const { return fullScreen_; }
    void SetFullScreen(bool fullScreen);

private:
    void HandleSDLEvent(const SDL_Event& event);
    void FollowPointer();
    void WindowChangedSize();
    void DrawBars();

    Parts parts_;
    bool closing_ = false;
    bool terminated_ = false;
    bool fullScreen_ = false;
    // Where the window was before it went full screen.
    struct Frame {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Frame windowedFrame_;
    std::vector<platform::Event> records_;
    // Keys whose press the window took (behind a video): their releases
    // are the window's too.
    std::set<uint64_t> keysTakenByWindow_;
    // SDL key symbols of window-level keys held down now.
    std::set<int32_t> windowSymbols_;
    gui::DrawDataRenderer barsDrawer_;
    ZVSize windowSize_;
    double backingScale_ = 0.0;
};

}  // namespace zavra::shell
