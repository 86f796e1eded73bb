/*
 * Chooses between an SDL window and an off-screen one, and works out the canvas size that both
 * share. Subclasses report the whole window's sizes; the getters here take the bottom strip off,
 * in points or scaled to device pixels, with the same minimum height.
 */
#include "platform/linux/LinuxRenderWindow.h"

#include "foundation/Log.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/SDLWindow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zavra::platform {
namespace {

constexpr const char* kTag = "zavra_log:platform";

// A variable set to an empty string counts as unset.
bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool DisplayReachable() {
    const char* headless = std::getenv("ZAVRA_HEADLESS");
    // Only the exact value "1" rules a display out; "0" or "true" leaves the decision to the
    // display variables.
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
    return HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
}

// What is left of `whole` when the strip is cut away: at least 1 while the
// whole has any size.
int32_t LeftAbove(int32_t whole, int32_t strip) { return std::max(whole - strip, std::min(whole, 1)); }

}  // namespace

int32_t LinuxRenderWindow::HeightAboveInset(int32_t windowHeight) const {
    return LeftAbove(windowHeight, bottomInset_);
}

void LinuxRenderWindow::GetSize(int32_t& width, int32_t& height) const {
    GetWindowSize(width, height);
    height = HeightAboveInset(height);
}

void LinuxRenderWindow::GetPixelSize(int32_t& width, int32_t& height) const {
    int32_t points[2] = {0, 0};
    GetWindowSize(points[0], points[1]);
    GetFramebufferSize(width, height);
    // Guards the division below; the framebuffer's size is then reported whole.
    if (points[1] <= 0) return;
    // An inset of 50 in a window 600 points high with a 1200-pixel drawable gives a strip of 100
    // and a canvas of 1100.
    const auto strip = int32_t(std::lround(double(bottomInset_) * double(height) / double(points[1])));
    height = LeftAbove(height, strip);
}

void LinuxRenderWindow::ClearFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::unique_ptr<LinuxRenderWindow> CreateRenderWindow(const RenderWindowOptions& options) {
    switch (options.backend) {
        // A backend asked for by name gets no fallback to the other.
        case WindowBackend::Window:
            return SDLWindow::Create(options.title, options.width, options.height);
        case WindowBackend::Headless:
            return HeadlessWindow::Create(options.width, options.height);
        case WindowBackend::Automatic:
            break;
    }
    if (DisplayReachable()) {
        if (auto window = SDLWindow::Create(options.title, options.width, options.height)) return window;
        Log(kLogWarn, kTag, "CreateRenderWindow: no window could be made, rendering off-screen");
    }
    return HeadlessWindow::Create(options.width, options.height);
}

}  // namespace zavra::platform
