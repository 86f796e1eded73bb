#include "platform/linux/DisplayLoss.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/XvfbServer.h"

namespace zavra::platform {
namespace display_loss_test {

namespace fs = std::filesystem;

// Faults as a library makes them: a read of a page that may not be read,
// and of a mapped file beyond its end.
enum class Fault { Segv, Bus };

void Make(Fault fault, const std::string& scratch) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* at = MAP_FAILED;
    if (fault == Fault::Segv) {
        at = ::mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
        const int fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) at = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, 0);
    }
    if (at == MAP_FAILED) ::_exit(90);
    const int value = *static_cast<volatile int*>(at);
    ::_exit(91 + (value & 1));
}

// A process that watches its display and registers a folder, then faults
// once the test says so: with its X server killed meanwhile (as when Mesa
// reads a reply that never came), or with the server still there (a fault
// of the program's own).
TEST(DisplayLossTest, AFaultAfterTheServerWentLeavesWithTheStatusAndAnyOtherStaysAFault) {
    if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* what;
        Fault fault;
        bool serverKilled;
    };
    const Case cases[] = {
        {"segv, server killed", Fault::Segv, true},
        {"bus error, server killed", Fault::Bus, true},
        {"segv, server running", Fault::Segv, false},
        {"bus error, server running", Fault::Bus, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::XvfbServer server;
        const auto display = server.Start();
        ASSERT_TRUE(display);
        test::TestFolder folder;
        const std::string made = folder / "made";
        fs::create_directories(made + "/inner");
        test::WriteBytes(made + "/inner/file", "x");
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            // The faults that stay faults leave no core file behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setenv("DISPLAY", display->c_str(), 1);
            // The watch takes the library the process has loaded.
            if (::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL) == nullptr) ::_exit(80);
            DisplayLossWatch watch(8);
            const char watching = watch.Watching() ? 'w' : '-';
            RemoveFolderOnDisplayLoss(made);
            if (::write(ready[1], &watching, 1) != 1) ::_exit(81);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) ::_exit(82);
            Make(c.fault, folder / "empty");
        }
        ::close(ready[1]);
        ::close(go[0]);
        char watching = 0;
        ASSERT_EQ(::read(ready[0], &watching, 1), 1);
        EXPECT_EQ(watching, 'w');
        if (c.serverKilled) server.Stop(SIGKILL);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);
        ::close(go[1]);
        if (c.serverKilled) {
            ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
            EXPECT_EQ(WEXITSTATUS(status), 8);
            EXPECT_FALSE(fs::exists(made)) << "the registered folder went as at a quit";
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "status " << WEXITSTATUS(status);
            EXPECT_EQ(WTERMSIG(status), c.fault == Fault::Segv ? SIGSEGV : SIGBUS);
            EXPECT_TRUE(fs::exists(made + "/inner/file")) << "a crash removes nothing";
        }
    }
}

}  // namespace display_loss_test
}  // namespace zavra::platform
