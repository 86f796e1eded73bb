#pragma once
// What the start-up tests share: the user's folders pointed into a test
// folder, and child processes (fork) that contend for the same files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/foundation/TestFolder.h"

namespace zavra::test {

// Points the XDG homes and the temporary folder of this process into a test
// folder, and puts the old values back.
class Homes {
public:
    explicit Homes(const TestFolder& folder) {
        Set("HOME", folder / "home");
        Set("XDG_DATA_HOME", folder / "home/.local/share");
        Set("XDG_CACHE_HOME", folder / "home/.cache");
        Set("XDG_CONFIG_HOME", folder / "home/.config");
        Set("XDG_RUNTIME_DIR", std::nullopt);
        Set("TMPDIR", folder / "tmp");
        std::filesystem::create_directories(folder / "home");
        std::filesystem::create_directories(folder / "tmp");
    }
    ~Homes() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }
    Homes(const Homes&) = delete;
    Homes& operator=(const Homes&) = delete;

    void Set(const std::string& name, const std::optional<std::string>& value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs `work` in a child process that first waits for the parent's go; the
// child writes what work returns to the pipe and exits.
struct Child {
    pid_t pid = -1;
    int go = -1;
    int answer = -1;
};

template <typename Work>
Child StartChild(const Work& work) {
    int goPipe[2], answerPipe[2];
    EXPECT_EQ(::pipe(goPipe), 0);
    EXPECT_EQ(::pipe(answerPipe), 0);
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(goPipe[1]);
        ::close(answerPipe[0]);
        char byte;
        if (::read(goPipe[0], &byte, 1) != 1) ::_exit(2);
        const std::string result = work();
        const bool written = ::write(answerPipe[1], result.data(), result.size()) == ssize_t(result.size());
        // Hold what the work took (a lock) until the parent says to end. A
        // byte and not the pipe's end: later children hold copies of the
        // pipe's write end.
        if (::read(goPipe[0], &byte, 1) != 1) ::_exit(3);
        ::_exit(written ? 0 : 1);
    }
    ::close(goPipe[0]);
    ::close(answerPipe[1]);
    child.go = goPipe[1];
    child.answer = answerPipe[0];
    return child;
}

inline void Go(const Child& child) { ASSERT_EQ(::write(child.go, "g", 1), 1); }

// Reads the child's answer (up to 64 bytes, one read is enough for a pipe).
inline std::string Answer(const Child& child) {
    char buffer[64];
    const ssize_t n = ::read(child.answer, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

inline void Finish(Child& child) {
    EXPECT_EQ(::write(child.go, "q", 1), 1);
    ::close(child.go);
    ::close(child.answer);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace zavra::test
