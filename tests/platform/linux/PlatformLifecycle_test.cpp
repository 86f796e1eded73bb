/*
 * Follows the host service through start, restart and shutdown, checking that GetHost and
 * HostInterface::Get agree while it runs.
 */
#include "platform/linux/PlatformLifecycle.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/HostInterface.h"

namespace zavra::platform {
namespace platform_lifecycle_test {

TEST(PlatformLifecycleTest, HostIsRegisteredServiceFromInitUntilShutdown) {
    Shutdown();
    EXPECT_EQ(GetHost(), nullptr);

    Init();
    std::shared_ptr<HostInterface> host = GetHost();
    ASSERT_NE(host, nullptr);
    EXPECT_STREQ(host->GetDeviceName(), "linux");
    EXPECT_EQ(HostInterface::Get(), host);
    EXPECT_EQ(HostInterface::Get(), HostInterface::Get());

    // A second start replaces the host; lookups follow.
    Init();
    std::shared_ptr<HostInterface> second = GetHost();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, host);
    host.reset();
    EXPECT_EQ(HostInterface::Get(), second);

    Shutdown();
    EXPECT_EQ(GetHost(), nullptr);
    // Shutdown drops its own reference, but the lookup keeps finding the host while a shared_ptr
    // to it lives; second is the last one, so resetting it makes Get return null.
    EXPECT_EQ(HostInterface::Get(), second);  // still held here
    second.reset();
    EXPECT_EQ(HostInterface::Get(), nullptr);
}

}  // namespace platform_lifecycle_test
}  // namespace zavra::platform
