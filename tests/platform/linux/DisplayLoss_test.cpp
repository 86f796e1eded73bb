#include "platform/linux/DisplayLoss.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/Log.h"
#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/XvfbServer.h"

namespace zavra::platform {
namespace display_loss_test {

namespace fs = std::filesystem;

// What the watching process does once the test says so: a fault as a
// library makes one (a read of a page that may not be read, of a mapped
// file beyond its end), the same fault in the middle of logging a line
// with a log sink's lock held (a thread may fault holding any lock), a
// request to the server over its own Xlib connection, or a write to a
// socket whose other end has closed (as a request written just after the
// server went).
enum class Act { Segv, Bus, SegvWhileLogging, XlibRequest, WriteToClosedSocket };

using XOpenDisplayCall = void* (*)(const char*);
using XDisplayCall = int (*)(void*);
using XSyncCall = int (*)(void*, int);

[[noreturn]] void Fault() {
    void* at = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) ::_exit(90);
    const int value = *static_cast<volatile int*>(at);
    ::_exit(91 + (value & 1));
}

// A log sink that takes a lock for each line, as a sink shared by threads
// does, and faults on the line "fault" while it holds it.
std::mutex sinkLock;
void FaultingSink(unsigned /*level*/, const char* /*tag*/, const std::string& message) {
    std::lock_guard lock(sinkLock);
    if (message == "fault") Fault();
}

void Do(Act act, void* xlib, void* display, const std::string& scratch) {
    if (act == Act::SegvWhileLogging) {
        AddLogSink(&FaultingSink);
        Log(kLogInfo, kLogTagCore, "fault");
        ::_exit(89);
    }
    if (act == Act::WriteToClosedSocket) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) ::_exit(85);
        ::close(ends[1]);
        const bool failed = ::write(ends[0], "x", 1) < 0 && errno == EPIPE;
        ::_exit(failed ? 0 : 86);
    }
    if (act == Act::XlibRequest) {
        const auto noOp = reinterpret_cast<XDisplayCall>(dlsym(xlib, "XNoOp"));
        const auto flush = reinterpret_cast<XDisplayCall>(dlsym(xlib, "XFlush"));
        const auto sync = reinterpret_cast<XSyncCall>(dlsym(xlib, "XSync"));
        if (noOp == nullptr || flush == nullptr || sync == nullptr) ::_exit(83);
        noOp(display);
        flush(display);
        sync(display, 0);
        ::_exit(0);
    }
    if (act == Act::Segv) Fault();
    void* at = MAP_FAILED;
    const int fd = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) at = ::mmap(nullptr, size_t(::sysconf(_SC_PAGESIZE)), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) ::_exit(90);
    const int value = *static_cast<volatile int*>(at);
    ::_exit(91 + (value & 1));
}

// How the process `child` ended: "exit N" or "signal N"; killed and said
// so when it still runs after `limit` (a leave that waits for a lock).
std::string Ending(pid_t child, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return "still running after " + std::to_string(limit.count()) + " s";
    }
    if (ended != child) return "not waited for";
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                             : "signal " + std::to_string(WTERMSIG(status));
}

// The line a leave prints on standard output, as the log prints it.
constexpr const char* kLostLine =
    "ERROR\tzavra_log:core\tThe display is lost (its X server ended or the connection to it broke): the program ends";

// How often `text` holds `line` as a whole line.
int LinesEqualTo(const std::string& text, const std::string& line) {
    int count = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text.compare(at, end - at, line) == 0) ++count;
        at = end + 1;
    }
    return count;
}

// How a process ends on a fault that stays a fault: on its signal, or,
// under a sanitizer, whose handler the watch hands such a fault on to,
// with the sanitizer's report and its exit status.
std::string FaultEnding(int signal) {
#if defined(__SANITIZE_ADDRESS__)
    (void)signal;
    return "exit 1";
#elif defined(__SANITIZE_THREAD__)
    (void)signal;
    return "exit 66";
#else
    return "signal " + std::to_string(signal);
#endif
}

// A process that watches its display and registers a folder, then acts
// once the test says so: with its X server killed meanwhile (a fault as
// when Mesa reads a reply that never came, also one while a lock the
// logging takes is held, a request through Xlib), or with the server still
// there (a fault of the program's own, a request answered, a write that
// fails). Only a fault on its own is a crash. A leave says so in the same
// one line on standard output, from a fault as from Xlib's handler, and
// ends in moments, whatever lock the faulting thread held.
TEST(DisplayLossTest, AFaultOrARequestAfterTheServerWentLeavesWithTheStatusAndAnyOtherFaultStaysAFault) {
    if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* what;
        Act act;
        bool serverKilled;
        int exitStatus;  // -1: ends on the signal below
        int signal;
    };
    const Case cases[] = {
        {"segv, server killed", Act::Segv, true, 8, 0},
        {"bus error, server killed", Act::Bus, true, 8, 0},
        {"segv while logging, server killed", Act::SegvWhileLogging, true, 8, 0},
        {"request, server killed", Act::XlibRequest, true, 8, 0},
        {"segv, server running", Act::Segv, false, -1, SIGSEGV},
        {"bus error, server running", Act::Bus, false, -1, SIGBUS},
        {"request, server running", Act::XlibRequest, false, 0, 0},
        {"write to a closed socket, server running", Act::WriteToClosedSocket, false, 0, 0},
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
        const std::string output = folder / "stdout";
        int ready[2];
        int go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            // The faults that stay faults leave no core file behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(87);
            ::setenv("DISPLAY", display->c_str(), 1);
            // The watch takes the library the process has loaded.
            void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
            if (xlib == nullptr) ::_exit(80);
            const auto open = reinterpret_cast<XOpenDisplayCall>(dlsym(xlib, "XOpenDisplay"));
            void* connection = open != nullptr ? open(nullptr) : nullptr;
            if (connection == nullptr) ::_exit(84);
            DisplayLossWatch watch(8);
            const char watching = watch.Watching() ? 'w' : '-';
            RemoveFolderOnDisplayLoss(made);
            if (::write(ready[1], &watching, 1) != 1) ::_exit(81);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) ::_exit(82);
            Do(c.act, xlib, connection, folder / "empty");
        }
        ::close(ready[1]);
        ::close(go[0]);
        char watching = 0;
        ASSERT_EQ(::read(ready[0], &watching, 1), 1);
        EXPECT_EQ(watching, 'w');
        if (c.serverKilled) server.Stop(SIGKILL);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        const std::string ended = Ending(child, std::chrono::seconds(int(20 * test::kSanitizerSlowdown)));
        ::close(ready[0]);
        ::close(go[1]);
        EXPECT_EQ(ended, c.exitStatus >= 0 ? "exit " + std::to_string(c.exitStatus) : FaultEnding(c.signal));
        const std::string printed = test::ReadBytes(output);
        EXPECT_EQ(LinesEqualTo(printed, kLostLine), c.serverKilled ? 1 : 0) << printed;
        // The registered folder goes as at a quit when the display went, and
        // only then.
        EXPECT_EQ(fs::exists(made + "/inner/file"), !c.serverKilled);
    }
}

}  // namespace display_loss_test
}  // namespace zavra::platform
