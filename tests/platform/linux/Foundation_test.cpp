/*
 * Checks the start, reset and stop cycle of the process-wide Foundation, including calls made in
 * the wrong order. The first test compares the complete log with an expected list, so the order of
 * its calls and the order of that list must change together. The second test shows that the file
 * system goes on working with its last roots after a shutdown and switches when Init runs again.
 * Both tests end with a shutdown.
 */
#include "foundation/Foundation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Allocator.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "platform/linux/PlatformLifecycle.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace foundation_test {

// Gives each root a numbered folder name, so a resolved path shows which index it came from: root3
// is AppData, root4 is Cache and root5 is Temporary. It only builds the names and creates nothing
// on disk.
EngineInitParams ParamsUnder(const std::string& folder) {
    EngineInitParams params;
    for (size_t i = 0; i < params.rootPaths.size(); ++i) {
        params.rootPaths[i] = folder + "/root" + std::to_string(i);
    }
    return params;
}

TEST(Foundation, StartAndStopInOrderAndOutOfOrder) {
    test::TestFolder folder;
    // This must come before the log capture, or the extra shutdown lines would end up in the exact
    // comparison below.
    if (Foundation::IsInitialized()) {
        Foundation::Shutdown();  // left running by an earlier test in this process
    }
    test::LogCapture log;

    Foundation::Shutdown();
    Foundation::Reset();
    EXPECT_TRUE(Foundation::Init(ParamsUnder(folder.Path())));
    EXPECT_NE(GetDefaultAllocator(), nullptr);
    Allocator* allocator = GetDefaultAllocator();
    // A second Init is refused and must leave the running state alone, which the unchanged
    // allocator pointer shows.
    EXPECT_FALSE(Foundation::Init(ParamsUnder("/elsewhere")));
    EXPECT_EQ(GetDefaultAllocator(), allocator);  // nothing re-created
    Foundation::Reset();
    // Reset keeps the Foundation initialized; it takes Shutdown to clear the allocator and the
    // host.
    EXPECT_TRUE(Foundation::IsInitialized());
    Foundation::Shutdown();
    EXPECT_EQ(GetDefaultAllocator(), nullptr);
    EXPECT_EQ(platform::GetHost(), nullptr);

    // Two lines for each of the six calls: a banner first, logged even when the call is then
    // refused, and the outcome after it.
    const std::vector<std::string> expected = {
        "INFO|zavra_log:core|======== Foundation shutdown ========",
        "ERROR|zavra_log:core|Foundation::Shutdown: Foundation is not initialized",
        "INFO|zavra_log:core|======== Foundation Reset ========",
        "ERROR|zavra_log:core|Foundation::Reset: Foundation is not initialized",
        "INFO|zavra_log:core|======== Foundation init ========",
        "INFO|zavra_log:core|Foundation initialized.",
        "INFO|zavra_log:core|======== Foundation init ========",
        "ERROR|zavra_log:core|Foundation::Init: already initialized",
        "INFO|zavra_log:core|======== Foundation Reset ========",
        "INFO|zavra_log:core|Foundation Reset complete.",
        "INFO|zavra_log:core|======== Foundation shutdown ========",
        "INFO|zavra_log:core|Foundation shutdown complete.",
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST(Foundation, FileSystemKeepsItsRootsAfterShutdownAndTakesNewOnesOnRestart) {
    test::TestFolder folder;
    test::LogCapture log;
    ASSERT_TRUE(Foundation::Init(ParamsUnder(folder / "first")));
    Foundation::Shutdown();
    EXPECT_EQ(GetFileSystem().GetAbsolutePath(Path(PathRoot::Cache, "a")), folder / "first/root4/a");
    EXPECT_EQ(GetFileSystem().WriteFile(Path(PathRoot::Temporary, "after-shutdown"), "ok", 2), 2);
    EXPECT_EQ(test::ReadBytes(folder / "first/root5/after-shutdown"), "ok");

    ASSERT_TRUE(Foundation::Init(ParamsUnder(folder / "second")));
    EXPECT_EQ(GetFileSystem().GetAbsolutePath(Path(PathRoot::AppRoot, "a")), folder / "second/root0/a");
    // After the restart the current root follows the new AppData folder, root3, and not one from
    // the first run.
    EXPECT_EQ(GetFileSystem().GetAbsolutePath(Path(PathRoot::Current, "a")), folder / "second/root3/a");
    Foundation::Shutdown();
}

}  // namespace foundation_test
}  // namespace zavra
