#pragma once
// An Xvfb server for the tests that open real windows: on a display number
// it chooses itself (-displayfd), so parallel tests never race for one, and
// ended with the object or by Stop. Start returns the display name (":N"),
// or nothing when the server cannot start (Available says whether it is
// installed).
//
// A server killed under a program that has yet to reach it leaves its number
// free, and the next server to pick its own takes the lowest free number: the
// program would then open its window on another test's screen. Such a test
// starts its servers with StartApart, on numbers far above those the servers
// picking their own take.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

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
    std::optional<std::string> Start(const std::string& screen = "320x240x24") { return Launch(screen, {}); }

    // As Start, on a free number of 1000 and above, chosen by the process id
    // so that parallel test processes try different ones first.
    std::optional<std::string> StartApart(const std::string& screen = "320x240x24") {
        const int first = 1000 + static_cast<int>(getpid() % 20000) * 2;
        for (int number = first; number < first + 40; ++number) {
            if (auto display = Launch(screen, ":" + std::to_string(number))) return display;
            Stop(SIGKILL);
        }
        return std::nullopt;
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
    // `display` empty: the server picks the lowest free number; otherwise
    // that one, and the start fails when it is taken.
    std::optional<std::string> Launch(const std::string& screen, const std::string& display) {
        int fds[2];
        if (pipe(fds) != 0) return std::nullopt;
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const std::string fd = std::to_string(fds[1]);
        std::vector<const char*> argv = {kProgram};
        if (!display.empty()) argv.push_back(display.c_str());
        for (const char* argument :
             {"-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset"}) {
            argv.push_back(argument);
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned =
            posix_spawn(&pid_, kProgram, &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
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

    pid_t pid_ = -1;
};

}  // namespace zavra::test
