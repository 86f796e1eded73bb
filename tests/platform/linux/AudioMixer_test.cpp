#include "platform/linux/AudioMixer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/foundation/Sanitized.h"

namespace zavra::platform {
namespace audio_mixer_test {

using Clock = std::chrono::steady_clock;

std::atomic<int> started{0};
std::atomic<int> finished{0};

// A source that takes a while to mix, so the stop may come while it runs.
void SlowSource(float* /*mix*/, int /*frames*/) {
    started.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(6));
    finished.fetch_add(1);
}

// In a process of its own (the stop is for good): 0 when the stop holds,
// another status saying what went wrong.
[[noreturn]] void StopWhileMixing(int attempt) {
    if (AudioMixer::Attach(&SlowSource) == 0) ::_exit(70);
    const auto until = Clock::now() + std::chrono::seconds(int(10 * test::kSanitizerSlowdown));
    while (started.load() < 3 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (started.load() < 3) ::_exit(71);
    // Each attempt stops at another moment of the mixing.
    std::this_thread::sleep_for(std::chrono::microseconds(1700 * attempt));
    AudioMixer::StopForExit();
    const int ran = finished.load();
    if (started.load() != ran) ::_exit(72);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (started.load() != ran) ::_exit(73);
    if (AudioMixer::Attach(&SlowSource) != 0) ::_exit(74);
    ::_exit(0);
}

// A process that leaves at once stops its sound first (a lost display):
// once StopForExit returns no source runs, none runs later although the
// output goes on, and none attaches any more. Status 72: a source still
// ran; 73: one ran again; 74: one attached.
TEST(AudioMixerTest, NoSourceRunsOnceStopForExitReturnsNorAttachesLater) {
    // The dummy driver mixes in time as a sound card would, in silence.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) StopWhileMixing(attempt);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace audio_mixer_test
}  // namespace zavra::platform
