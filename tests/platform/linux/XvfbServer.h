#pragma once
// An Xvfb server for the tests that open real windows: on a display number
// it chooses itself (-displayfd), so parallel tests never race for one, and
// ended with the object or by Stop. Start returns the display name (":N"),
// or nothing when the server cannot start (Available says whether it is
// installed).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

extern char** environ;

namespace zavra::test {

class XvfbServer {
public:
    static constexpr const char* kProgram = "/usr/bin/Xvfb";

    XvfbServer() = default;
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Available() { return access(kProgram, X_OK) == 0; }

    // `screen` as Xvfb takes it: width x height x depth.
    std::optional<std::string> Start(const std::string& screen = "320x240x24") {
        int fds[2];
        if (pipe(fds) != 0) return std::nullopt;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {kProgram, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid_, kProgram, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (spawned != 0) {
            close(fds[0]);
            pid_ = -1;
            return std::nullopt;
        }
        // The server writes its display number once it accepts clients.
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1) break;
            if (c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) return std::nullopt;
        return ":" + number;
    }

    ~XvfbServer() { Stop(SIGTERM); }

    // Ends the server with `signal` (SIGKILL: as a server that dies, or a
    // link that drops, leaves its clients) and waits for it.
    void Stop(int signal) {
        if (pid_ > 0) {
            kill(pid_, signal);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace zavra::test
