#pragma once
// What a piece of work costs in memory, measured in a child process: how far
// it raises the child's peak of resident memory, which counts what the work
// allocated and touched. The child inherits its parent's peak, so the peak is
// first brought down to the memory resident at the start (Linux's
// /proc/self/clear_refs), after the heap's free memory has gone back to the
// system, so that blocks the work allocates are counted even where the
// parent had freed memory of that size. The child has none of its parent's threads, so the
// work must not wait on one (a helper thread or a job worker).

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace zavra::test {

struct PeakMeasure {
    int outcome = -1;     // what the work returned; -1 when the child failed
    long growthMb = -1;  // the rise of the peak of resident memory
};

// The peak of resident memory ("VmHWM" in /proc/self/status), in KiB.
inline long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Runs `work` in a child process, ended after two minutes when it hangs.
inline PeakMeasure MeasureInChild(const std::function<int()>& work) {
    int answer[2];
    EXPECT_EQ(::pipe(answer), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(answer[0]);
        ::alarm(120);
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak to what is resident now
        const long before = PeakResidentKb();
        const long result[2] = {work(), (PeakResidentKb() - before) / 1024};
        const bool written = ::write(answer[1], result, sizeof result) == ssize_t(sizeof result);
        ::_exit(written ? 0 : 1);
    }
    ::close(answer[1]);
    long result[2] = {-1, -1};
    const bool read = ::read(answer[0], result, sizeof result) == ssize_t(sizeof result);
    ::close(answer[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {static_cast<int>(result[0]), result[1]};
}

}  // namespace zavra::test
