// Frames kept to the display's pace: the pacer's waits for given show times,
// and an SDL window under a virtual X server (which has no vsync) that shows
// frames as fast as its loop can ask.

#include "foundation/platform/EventQueue.h"
#include "platform/linux/FramePacer.h"
#include "platform/linux/SDLWindow.h"
#include "tests/platform/linux/XvfbServer.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace zavra::platform {
namespace frame_pacing_test {

using namespace std::chrono_literals;
using Clock = FramePacer::Clock;

TEST(FramePacerTest, WaitsForTheRestOfEachPeriodUnlessVsyncAlreadyWaited) {
    struct Case {
        const char* name;
        double hertz;
        bool vsync;
        // When each frame is shown (ms from the first) and the wait after it.
        std::vector<std::pair<double, double>> frames;
    };
    const Case cases[] = {
        // 50 Hz is a 20 ms period: a pass of 5 ms waits 15 ms, so the passes
        // start 20 ms apart.
        {"no vsync, quick passes", 50, false, {{0, 0}, {5, 15}, {25, 15}, {45, 15}}},
        // A wait that overshot by 2 ms does not move the schedule.
        {"no vsync, a late wake", 50, false, {{0, 0}, {5, 15}, {27, 13}, {45, 15}}},
        // A pass longer than a period starts a new schedule from its end,
        // without a burst of catch-up frames.
        {"no vsync, a slow pass", 50, false, {{0, 0}, {50, 0}, {55, 15}, {75, 15}}},
        // An unknown rate counts as 60 Hz.
        {"no vsync, unknown rate", 0, false, {{0, 0}, {10, 1000.0 / 60 - 10}}},
        // Swaps that wait for the refresh are never delayed further.
        {"vsync that waits", 50, true, {{0, 0}, {20, 0}, {40, 0}, {60, 0}}},
        // Swaps that return at once after all: passes 15 ms apart at least.
        {"vsync that does not wait", 50, true, {{0, 0}, {3, 12}, {18, 12}, {33, 12}}},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        pacer.SetRefreshRate(c.hertz);
        pacer.SetVsync(c.vsync);
        const Clock::time_point origin = Clock::now();
        for (const auto& [shown, wait] : c.frames) {
            const auto at = origin + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double, std::milli>(shown));
            const double waited = std::chrono::duration<double, std::milli>(pacer.FrameShown(at)).count();
            EXPECT_NEAR(waited, wait, 1e-3) << c.name << ", frame shown at " << shown << " ms";
        }
    }
}

// Sets an environment variable for the scope and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, had_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, saved_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string saved_;
    bool had_ = false;
};

TEST(FramePacingXvfbTest, AWindowWithoutVsyncShowsNoMoreFramesThanTheDisplayRefreshes) {
    if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    test::XvfbServer server;
    const auto display = server.Start("640x480x24");
    ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
    ScopedEnv displayVariable("DISPLAY", *display);
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    {
        std::unique_ptr<SDLWindow> window = SDLWindow::Create("pacing", 320, 240);
        ASSERT_NE(window, nullptr);
        // The display's own rate as SDL reports it; Xvfb reports none.
        SDL_DisplayMode mode{};
        ASSERT_EQ(SDL_GetWindowDisplayMode(SDL_GetWindowFromID(window->GetWindowId()), &mode), 0);
        const double rate = mode.refresh_rate > 0 ? mode.refresh_rate : 60.0;

        ASSERT_TRUE(window->MakeCurrent());
        int frames = 0;
        const auto start = Clock::now();
        while (Clock::now() - start < 2s) {
            glClearColor(0.0f, float(frames % 2), 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            window->Present();
            ++frames;
        }
        // Unpaced, this loop shows thousands of frames in the time.
        EXPECT_LE(frames, int(2 * rate) + 4) << "at " << rate << " Hz";
        EXPECT_GE(frames, int(rate / 4)) << "the pacing must not stall the loop";
    }
    Event ignored;
    while (PollEvent(ignored)) {
    }
}

}  // namespace frame_pacing_test
}  // namespace zavra::platform
