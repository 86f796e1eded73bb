#pragma once
// Start and stop of the Linux platform layer, called by the foundation's own
// start and stop through the registered platform
// (platform/linux/LinuxPlatform.h).

#include <memory>

namespace zavra {
class HostInterface;
}

namespace zavra::platform {

// Creates the platform host, keeps it as the process-wide host and registers
// it as the HostInterface service.
void Init();
// Releases the process-wide host; GetHost is empty afterwards.
void Shutdown();
// Called on the foundation's reset and on an application restart.
void Reset();
// The platform host; empty before Init and after Shutdown.
std::shared_ptr<HostInterface> GetHost();

}  // namespace zavra::platform
