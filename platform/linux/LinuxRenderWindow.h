#pragma once
// A render window of the Linux platform layer: an SDL window with an OpenGL
// 2.1 context, or an off-screen framebuffer on a headless EGL context. The
// application's main loop drives it; the engine only sees RenderWindow.

#include "foundation/platform/RenderWindow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zavra::platform {

class LinuxRenderWindow : public RenderWindow {
public:
    // The whole window: its size in points and its drawable's in device
    // pixels.
    virtual void GetWindowSize(int32_t& width, int32_t& height) const = 0;
    void GetFramebufferSize(int32_t& width, int32_t& height) const override = 0;

    // A strip along the bottom edge, in points (0 at first), that the
    // window's own controls take. The render window the engine sees, the
    // canvas, is the rest above it: GetSize and GetPixelSize leave the strip
    // out (at least 1 high while the window has a height), and frames are
    // drawn into the whole drawable with the canvas at its top left.
    void SetBottomInset(int32_t points) { bottomInset_ = points > 0 ? points : 0; }
    int32_t BottomInset() const { return bottomInset_; }
    // The canvas's height in a window `windowHeight` points high.
    int32_t HeightAboveInset(int32_t windowHeight) const;
    void GetSize(int32_t& width, int32_t& height) const final;
    void GetPixelSize(int32_t& width, int32_t& height) const final;

    // Makes the window's OpenGL context current on the calling thread, with
    // the window's framebuffer bound; false when that fails.
    virtual bool MakeCurrent() = 0;
    // Leaves the calling thread without a current context, so that another
    // window system's context can be made current on it.
    virtual void ReleaseCurrent() = 0;
    // Shows the frame just rendered (swaps buffers, or finishes the GPU work
    // of an off-screen window).
    virtual void Present() = 0;
    // Clears the window's framebuffer to transparent black, the frame shown
    // while nothing renders into the window; the context must be current.
    void ClearFrame();
    // Turns pending window-system input into platform events; false once the
    // user asked to close the window.
    virtual bool PumpEvents() = 0;
    // Changes the size; the new size is queued as a resize event.
    virtual void Resize(int32_t width, int32_t height) = 0;
    virtual bool IsHeadless() const = 0;

private:
    int32_t bottomInset_ = 0;
};

enum class WindowBackend {
    Automatic,  // a window when a display is reachable, else headless
    Window,
    Headless,
};

struct RenderWindowOptions {
    WindowBackend backend = WindowBackend::Automatic;
    std::string title = "Zavra";
    int32_t width = 1024;
    int32_t height = 768;
};

// Creates the window and its context, current on the calling thread, and
// queues its window-created event. Automatic picks a window when DISPLAY or
// WAYLAND_DISPLAY is set and ZAVRA_HEADLESS is not "1", and falls back to
// headless when the window cannot be made. Null (after logging why) when no
// context can be had.
std::unique_ptr<LinuxRenderWindow> CreateRenderWindow(const RenderWindowOptions& options);

}  // namespace zavra::platform
