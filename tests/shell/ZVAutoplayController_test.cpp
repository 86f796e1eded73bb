// Autoplay under a hand-moved clock: the interval, holding while a voice-over
// plays, and a voice-over that cannot be loaded.

#include "shell/ZVAutoplayController.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVMuteController.h"
#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace zvautoplay_controller_test {

struct FiringLog : ZVAutoplayControllerDelegate {
    explicit FiringLog(const Clock& clock) : clock_(clock) {}
    void AutoplayControllerDidFire(ZVAutoplayController&) override { times.push_back(clock_.Now() - 1000.0); }
    std::vector<double> times;

private:
    const Clock& clock_;
};

class AutoplayTest : public ::testing::Test {
protected:
    AutoplayTest() { autoplay.SetDelegate(&log); }
    test::FakeMainLoop main;
    ZVAutoplayController autoplay{main.loop};
    FiringLog log{main.clock};
};

TEST_F(AutoplayTest, AsksForTheNextStepEveryInterval) {
    autoplay.SetInterval(4.0);
    autoplay.Start();
    main.Advance(13.0);
    EXPECT_EQ(log.times, (std::vector<double>{4.0, 8.0, 12.0}));
    autoplay.Stop();
    main.Advance(10.0);
    EXPECT_EQ(log.times.size(), 3u);
    EXPECT_FALSE(autoplay.IsRunning());
}

TEST_F(AutoplayTest, ANewIntervalRestartsTheTimerAndAnEqualOneChangesNothing) {
    autoplay.SetInterval(10.0);
    autoplay.Start();
    main.Advance(7.0);
    autoplay.SetInterval(10.0);
    main.Advance(3.0);
    EXPECT_EQ(log.times, (std::vector<double>{10.0}));
    main.Advance(2.0);
    autoplay.SetInterval(4.0);  // at 12: the next step one full new interval later
    main.Advance(8.0);
    EXPECT_EQ(log.times, (std::vector<double>{10.0, 16.0, 20.0}));
}

TEST_F(AutoplayTest, HoldsWhileAVoiceOverPlaysAndStepsAtOnceWhenItEnds) {
    autoplay.SetInterval(4.0);
    autoplay.Start();
    main.Advance(3.0);
    autoplay.DidBeginPlayingPathContent();
    EXPECT_TRUE(autoplay.IsRunning());
    EXPECT_FALSE(autoplay.HasTimer());
    main.Advance(10.0);
    EXPECT_TRUE(log.times.empty());
    autoplay.DidEndPlayingPathContent();  // at 13
    EXPECT_EQ(log.times, (std::vector<double>{13.0}));
    main.Advance(4.0);
    EXPECT_EQ(log.times, (std::vector<double>{13.0, 17.0}));
}

TEST_F(AutoplayTest, FollowsItsTableOfStates) {
    // Off: the voice-over only sets and clears the flag.
    autoplay.SetInterval(4.0);
    autoplay.DidBeginPlayingPathContent();
    EXPECT_FALSE(autoplay.IsRunning());
    EXPECT_TRUE(autoplay.IsPlayingPathContent());
    // Start while a voice-over plays: on, held, no timer.
    autoplay.Start();
    EXPECT_TRUE(autoplay.IsRunning());
    EXPECT_FALSE(autoplay.HasTimer());
    // Stop keeps the flag; the end then only clears it.
    autoplay.Stop();
    EXPECT_TRUE(autoplay.IsPlayingPathContent());
    autoplay.DidEndPlayingPathContent();
    EXPECT_FALSE(autoplay.IsPlayingPathContent());
    EXPECT_FALSE(autoplay.IsRunning());
    EXPECT_TRUE(log.times.empty());
    // Running: an end with the flag clear still fires and restarts.
    autoplay.Start();
    main.Advance(1.0);
    autoplay.DidEndPlayingPathContent();
    EXPECT_EQ(log.times.size(), 1u);
    EXPECT_TRUE(autoplay.HasTimer());
}

TEST_F(AutoplayTest, VoiceOverReportsFromOtherThreadsArriveOnTheLoop) {
    autoplay.SetInterval(4.0);
    autoplay.Start();
    std::thread([&] { autoplay.PostDidBeginPlayingPathContent(); }).join();
    EXPECT_FALSE(autoplay.IsPlayingPathContent());
    main.Advance(0.5);
    EXPECT_TRUE(autoplay.IsPlayingPathContent());
    std::thread([&] { autoplay.PostDidEndPlayingPathContent(); }).join();
    main.Advance(0.5);
    EXPECT_EQ(log.times.size(), 1u);
}

// The window controller's relay of the sound's notifications, as wired at
// start-up, with a voice-over whose file cannot be read.
TEST_F(AutoplayTest, AVoiceOverThatFailsToLoadNeverStallsAutoplay) {
    platform::NotificationCenter center;
    platform::ZVMuteController mute(center);
    auto begin = center.AddObserver(platform::kAudioPlayerPlaybackWillBeginNotification, nullptr,
                                    [&](const platform::Notification&) { autoplay.DidBeginPlayingPathContent(); });
    auto end = center.AddObserver(platform::kAudioPlayerPlaybackDidEndNotification, nullptr,
                                  [&](const platform::Notification&) { autoplay.DidEndPlayingPathContent(); });
    platform::ZVAudioPlayer voiceOver(mute, [&](std::function<void()> call) { main.loop.Post(std::move(call)); });
    voiceOver.Load("/nonexistent/voice-over.mp3");

    autoplay.SetInterval(4.0);
    autoplay.Start();
    main.Advance(2.0);
    voiceOver.Play();
    main.Advance(10.0);
    EXPECT_FALSE(autoplay.IsPlayingPathContent());
    EXPECT_EQ(log.times, (std::vector<double>{4.0, 8.0, 12.0}));
}

}  // namespace zvautoplay_controller_test
}  // namespace zavra::shell
