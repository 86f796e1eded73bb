#include "platform/linux/PlatformLifecycle.h"

#include "foundation/HostInterface.h"
#include "platform/linux/LinuxHost.h"

namespace zavra::platform {

namespace {

std::shared_ptr<HostInterface>& ProcessHost() {
    static std::shared_ptr<HostInterface> host;
    return host;
}

// The one place where the Linux host object comes to life.
std::shared_ptr<HostInterface> CreateHost() { return std::make_shared<LinuxHost>(); }

}  // namespace

void Init() {
    ProcessHost() = CreateHost();
    // The registry hands out the process's host while it lives; after
    // Shutdown the factory gives nothing.
    HostInterface::Register([] { return std::shared_ptr<detail::Service>(ProcessHost()); });
}

void Shutdown() { ProcessHost().reset(); }

void Reset() {
    // Nothing platform-wide survives an application restart that would need
    // resetting on Linux.
}

std::shared_ptr<HostInterface> GetHost() { return ProcessHost(); }

}  // namespace zavra::platform
