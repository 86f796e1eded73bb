// Registers the Linux platform before main, the way a shell does at start-up,
// for the test programs that run over the real platform layer.

#include "platform/linux/LinuxPlatform.h"

namespace {

const bool kRegistered = [] {
    zavra::platform::RegisterLinuxPlatform();
    return true;
}();

}  // namespace
