#include "platform/linux/LinuxRenderWindow.h"

#include "foundation/Log.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/SDLWindow.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>

namespace zavra::platform {
namespace {

constexpr const char* kTag = "zavra_log:platform";

bool HasEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

bool DisplayReachable() {
    const char* headless = std::getenv("ZAVRA_HEADLESS");
    if (headless != nullptr && std::strcmp(headless, "1") == 0) return false;
    return HasEnvironment("DISPLAY") || HasEnvironment("WAYLAND_DISPLAY");
}

}  // namespace

void LinuxRenderWindow::ClearFrame() {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

std::unique_ptr<LinuxRenderWindow> CreateRenderWindow(const RenderWindowOptions& options) {
    switch (options.backend) {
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
