#include "foundation/platform/PlatformLifecycle.h"

namespace zavra::platform {

namespace {

std::shared_ptr<HostInterface>& ProcessHost() {
    static std::shared_ptr<HostInterface> host;
    return host;
}

// The one place where the Linux host object comes to life. The host services
// (web requests, clipboard, battery, device name) are not part of this layer
// yet, so there is no host object to create.
std::shared_ptr<HostInterface> CreateHost() { return nullptr; }

}  // namespace

void Init() { ProcessHost() = CreateHost(); }

void Shutdown() { ProcessHost().reset(); }

void Reset() {
    // Nothing platform-wide survives an application restart that would need
    // resetting on Linux.
}

std::shared_ptr<HostInterface> GetHost() { return ProcessHost(); }

}  // namespace zavra::platform
