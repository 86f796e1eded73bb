#pragma once
// What the engine asks of the platform about itself, on Linux; reaches the
// engine through the registered platform (platform/linux/LinuxPlatform.h).

namespace zavra::platform {

// This platform's name, one of "OSX", "Linux", "Windows", "iOS", "Android",
// "Emscripten".
const char* GetPlatformName();

// Returns at once: the application's own loop drives the frames (it pumps
// the window's events and calls the engine's update once per frame).
void RunMainLoop();

}  // namespace zavra::platform
