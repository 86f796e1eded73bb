/*
 * Names the platform through a fixed index into a name table and leaves the main loop empty.
 */
#include "platform/linux/PlatformInfo.h"

namespace zavra::platform {
namespace {

constexpr const char* kPlatformNames[] = {"OSX", "Linux", "Windows", "iOS", "Android", "Emscripten"};
constexpr int kThisPlatform = 1;

}  // namespace

const char* GetPlatformName() { return kPlatformNames[kThisPlatform]; }

void RunMainLoop() {}

}  // namespace zavra::platform
