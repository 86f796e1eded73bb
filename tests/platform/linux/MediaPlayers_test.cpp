// The local players against media made by ffmpeg at test time: durations
// against ffprobe, frames against ffmpeg's own decoding, sound through SDL's
// dummy and disk drivers, the shared mute, and files that cannot be played.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "foundation/Log.h"
#include "platform/linux/NotificationCenter.h"
#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVMoviePlayer.h"
#include "platform/linux/ZVMuteController.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/Sanitized.h"
#include "tests/platform/linux/MediaFixtures.h"

namespace zavra::platform {
namespace media_players_test {

using test::TestFolder;
using Clock = std::chrono::steady_clock;

// The bytes this process has read from files so far (the kernel's count):
// how much of a file an opening read, whatever the machine's load.
uint64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// The most an opening that gives up after its bounded read reads of a file
// of 2 GiB: the bound with room for FFmpeg's probing around it.
constexpr uint64_t kBoundedReadBytes = uint64_t(256) << 20;
// How long such an opening may take on a loaded machine under a sanitizer
// (about a second here on its own).
constexpr std::chrono::milliseconds kHugeOpeningWait{60000};

// The main loop of a test: what players deliver waits here until drained.
class Inbox {
public:
    MediaDelivery Delivery() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    void Drain() {
        std::deque<std::function<void()>> calls;
        {
            std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (auto& call : calls) call();
    }
    // Drains until `done` holds or `limit` passes; the final answer.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            Drain();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        Drain();
        return done();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// Counts the playback notifications of one player.
struct PlaybackLog {
    PlaybackLog(NotificationCenter& center, const void* player)
        : begin(center.AddObserver(kAudioPlayerPlaybackWillBeginNotification, player,
                                   [this](const Notification&) { ++begins; })),
          end(center.AddObserver(kAudioPlayerPlaybackDidEndNotification, player,
                                 [this](const Notification&) { ++ends; })) {}
    int begins = 0;
    int ends = 0;
    NotificationCenter::Token begin;
    NotificationCenter::Token end;
};

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { test::UseSilentAudioUnlessChosen(); }

    // Waits until the player's file is open, or has failed to open.
    bool Opened(const ZVAudioPlayer& player) {
        return inbox.RunUntil([&] { return !player.IsOpening(); });
    }

    TestFolder folder;
    NotificationCenter center;
    ZVMuteController mute{center};
    Inbox inbox;
};

TEST_F(AudioPlayerTest, PlaysOnceToItsEndAndAnnouncesBeginAndEnd) {
    const std::string sound = test::MakeTone(folder, "tone.mp3", 1.0);
    ZVAudioPlayer player(mute, inbox.Delivery());
    PlaybackLog log(center, &player);
    player.Load(sound);
    ASSERT_TRUE(Opened(player));
    EXPECT_NEAR(player.Duration(), test::ProbeDuration(sound), 0.03);
    EXPECT_DOUBLE_EQ(player.Position(), 0.0);
    EXPECT_TRUE(player.IsPaused());

    const auto started = Clock::now();
    player.Play();
    EXPECT_EQ(log.begins, 1);
    EXPECT_TRUE(player.IsPlaying());
    ASSERT_TRUE(inbox.RunUntil([&] { return log.ends == 1; }));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // Played in real time by the dummy device: not before its duration.
    EXPECT_GT(elapsed, player.Duration() - 0.1);
    EXPECT_LT(elapsed, player.Duration() + 1.0);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(player.IsPaused());
    EXPECT_DOUBLE_EQ(player.Position(), player.Duration());
    EXPECT_EQ(log.begins, 1);
}

TEST_F(AudioPlayerTest, PauseHoldsThePositionAndSeekMovesIt) {
    const std::string sound = test::MakeTone(folder, "tone.wav", 2.0);
    ZVAudioPlayer player(mute, inbox.Delivery());
    PlaybackLog log(center, &player);
    player.Load(sound);
    player.Play();
    ASSERT_TRUE(inbox.RunUntil([&] { return player.Position() > 0.2; }));
    player.Pause();
    const double held = player.Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_DOUBLE_EQ(player.Position(), held);
    EXPECT_TRUE(player.IsPaused());

    player.SeekTo(1.75);
    EXPECT_DOUBLE_EQ(player.Position(), 1.75);
    const auto resumed = Clock::now();
    player.Play();
    ASSERT_TRUE(inbox.RunUntil([&] { return log.ends == 1; }));
    // Only the last quarter second was left to play.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - resumed).count(), 1.0);

    player.Stop();
    EXPECT_DOUBLE_EQ(player.Position(), 0.0);
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(AudioPlayerTest, ALoopingSoundStartsOverAndAnnouncesNothing) {
    const std::string sound = test::MakeTone(folder, "short.wav", 0.3);
    ZVAudioPlayer player(mute, inbox.Delivery());
    PlaybackLog log(center, &player);
    player.Load(sound);
    EXPECT_FALSE(player.IsLooping());
    player.SetLooping(true);
    EXPECT_TRUE(player.IsLooping());
    player.Play();
    EXPECT_EQ(log.begins, 0);
    // Three times its length later it still plays.
    inbox.RunUntil([] { return false; }, std::chrono::milliseconds(900));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_LT(player.Position(), player.Duration());
    EXPECT_EQ(log.ends, 0);

    // Once looping ends, the sound plays out and its end is announced.
    player.SetLooping(false);
    ASSERT_TRUE(inbox.RunUntil([&] { return log.ends == 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(log.begins, 0);
}

TEST_F(AudioPlayerTest, MuteSilencesEveryPlayerAndUnmuteRestoresThem) {
    const std::string sound = test::MakeTone(folder, "tone.wav", 0.5);
    int mutes = 0;
    auto counter = center.AddObserver(kMuteControllerDidMuteNotification, &mute,
                                      [&](const Notification&) { ++mutes; });
    ZVAudioPlayer first(mute, inbox.Delivery());
    first.Load(sound);
    mute.SetMuted(true);
    mute.SetMuted(true);
    EXPECT_EQ(mutes, 1);
    // A player loaded while muted starts silent.
    ZVAudioPlayer second(mute, inbox.Delivery());
    second.Load(sound);
    EXPECT_EQ(first.Volume(), 0.0f);
    EXPECT_EQ(second.Volume(), 0.0f);

    mute.SetMuted(false);
    EXPECT_EQ(first.Volume(), 1.0f);
    EXPECT_EQ(second.Volume(), 1.0f);
    mute.SetMuted(true);
    EXPECT_EQ(first.Volume(), 0.0f);
    EXPECT_EQ(second.Volume(), 0.0f);
    // Another switch's notifications are not theirs.
    ZVMuteController other(center);
    other.SetMuted(true);
    other.SetMuted(false);
    EXPECT_EQ(first.Volume(), 0.0f);
}

// The disk driver writes what the device plays to a file: 32-bit float
// stereo at 48 kHz, as the player opens it.
std::vector<float> PlayToDisk(const std::string& sound, const std::string& output, bool muted) {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    NotificationCenter center;
    ZVMuteController mute(center);
    mute.SetMuted(muted);
    Inbox inbox;
    std::vector<float> samples;
    {
        ZVAudioPlayer player(mute, inbox.Delivery());
        PlaybackLog log(center, &player);
        player.Load(sound);
        player.Play();
        EXPECT_TRUE(inbox.RunUntil([&] { return log.ends == 1; }));
    }
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string bytes = test::ReadBytes(output);
    samples.resize(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

TEST_F(AudioPlayerTest, TheDiskDriverHearsTheWholeSoundAtItsLevel) {
    const std::string sound = test::MakeTone(folder, "tone.mp3", 1.0);
    const std::vector<float> heard = PlayToDisk(sound, folder / "heard.raw", false);
    size_t first = heard.size();
    size_t last = 0;
    for (size_t i = 0; i < heard.size(); ++i) {
        if (std::fabs(heard[i]) > 1e-3f) {
            first = std::min(first, i);
            last = i;
        }
    }
    ASSERT_LT(first, last);
    const double heardSeconds = double(last - first) / 2.0 / ZVAudioPlayer::kSampleRate;
    // The encoder pads the tone a little; ffprobe's duration covers that.
    EXPECT_NEAR(heardSeconds, 1.0, 0.03);
    EXPECT_LE(heardSeconds, test::ProbeDuration(sound) + 0.01);
    // ffmpeg's own decoding of the file to the same format is the oracle for
    // the level: the loudest sample heard matches the loudest it decodes.
    const std::string reference = folder / "reference.raw";
    ASSERT_EQ(test::Run("ffmpeg -v error -y -i " + test::Quote(sound) + " -f f32le -ac 2 -ar 48000 " +
                        test::Quote(reference)),
              0);
    const std::string bytes = test::ReadBytes(reference);
    std::vector<float> decoded(bytes.size() / sizeof(float));
    std::memcpy(decoded.data(), bytes.data(), decoded.size() * sizeof(float));
    auto peak = [](const std::vector<float>& samples) {
        float loudest = 0.0f;
        for (float sample : samples) loudest = std::max(loudest, std::fabs(sample));
        return loudest;
    };
    EXPECT_NEAR(peak(heard), peak(decoded), 0.002f);
}

TEST_F(AudioPlayerTest, AMutedSoundPlaysItsLengthInSilence) {
    const std::string sound = test::MakeTone(folder, "tone.wav", 0.5);
    const std::vector<float> heard = PlayToDisk(sound, folder / "muted.raw", true);
    ASSERT_GT(heard.size(), size_t(0.5 * 2 * ZVAudioPlayer::kSampleRate));
    for (float sample : heard) ASSERT_EQ(sample, 0.0f);
}

struct BadFile {
    const char* name;
    std::function<void(const std::string& path, const std::string& good)> make;
};

std::vector<BadFile> BadFiles() {
    return {
        {"missing.mp3", [](const std::string&, const std::string&) {}},
        {"noise.mp3",
         [](const std::string& path, const std::string&) {
             std::string noise(20000, '\0');
             for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 7919u + 13u) % 251u);
             test::WriteBytes(path, noise);
         }},
        {"cut.mp4",
         [](const std::string& path, const std::string& good) {
             test::WriteBytes(path, test::ReadBytes(good).substr(0, 1500));
         }},
        {"empty.wav", [](const std::string& path, const std::string&) { test::WriteBytes(path, ""); }},
    };
}

TEST_F(AudioPlayerTest, AFileThatCannotBePlayedLeavesNoSoundAndAnnouncesNothing) {
    const std::string good = test::MakeMovie(folder, "good.mp4", 1.0);
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        const std::string path = folder / bad.name;
        bad.make(path, good);
        ZVAudioPlayer player(mute, inbox.Delivery());
        PlaybackLog log(center, &player);
        player.Load(path);
        player.SetLooping(true);
        player.Play();
        ASSERT_TRUE(Opened(player));
        inbox.RunUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(player.Duration(), 0.0);
        EXPECT_EQ(player.Position(), 0.0);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_TRUE(player.IsPaused());
        EXPECT_FALSE(player.IsLooping());
        EXPECT_EQ(log.begins, 0);
        EXPECT_EQ(log.ends, 0);
    }
}

// What the player is told while its file is still being opened is kept:
// a Play begins once the sound starts (the begin delivered before the end),
// a position sought is where it starts, and the volume follows the switch.
// The same holds, told at once, when the opening was quicker.
TEST_F(AudioPlayerTest, WhatComesWhileTheFileOpensTakesEffectWhenTheSoundStarts) {
    const std::string sound = test::MakeTone(folder, "tone.wav", 2.0);
    ZVAudioPlayer player(mute, inbox.Delivery());
    std::vector<std::string> heard;
    auto begin = center.AddObserver(kAudioPlayerPlaybackWillBeginNotification, &player,
                                    [&](const Notification&) { heard.push_back("begin"); });
    auto end = center.AddObserver(kAudioPlayerPlaybackDidEndNotification, &player,
                                  [&](const Notification&) { heard.push_back("end"); });
    const auto started = Clock::now();
    player.Load(sound);
    player.SeekTo(1.5);
    EXPECT_DOUBLE_EQ(player.Position(), 1.5);
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    mute.SetMuted(true);
    EXPECT_EQ(player.Volume(), 0.0f);
    ASSERT_TRUE(inbox.RunUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"begin", "end"}));
    // Only the last half second was played.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 1.5);
    EXPECT_NEAR(player.Duration(), test::ProbeDuration(sound), 0.03);
    EXPECT_DOUBLE_EQ(player.Position(), player.Duration());
}

// A file of gigabytes without any sound (sparse, so it costs no disk): Load
// returns at once, the opening gives up after a bounded read instead of
// reading the whole file, the failure names the file, and nothing begins.
TEST_F(AudioPlayerTest, AHugeFileWithoutSoundIsGivenUpQuicklyOffTheCallersThread) {
    struct Huge {
        const char* name;
        std::string header;
    };
    const Huge files[] = {
        {"zeros.mp3", ""},
        // An empty ID3 tag in front, as a sound file starts.
        {"tagged.mp3", std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10)},
        {"zeros.wav", ""},
    };
    for (const Huge& huge : files) {
        SCOPED_TRACE(huge.name);
        const std::string path = folder / huge.name;
        test::WriteBytes(path, huge.header);
        std::filesystem::resize_file(path, uintmax_t(2) << 30);
        test::LogCapture log;
        ZVAudioPlayer player(mute, inbox.Delivery());
        PlaybackLog notes(center, &player);
        const uint64_t readBefore = BytesReadSoFar();
        const auto started = Clock::now();
        player.Load(path);
        player.Play();
        const double returned = std::chrono::duration<double>(Clock::now() - started).count();
        // All they do is start the opening's thread: work, which a sanitizer
        // slows down as it slows down the opening, hundreds of times longer.
        EXPECT_LT(returned, 0.05 * test::kSanitizerSlowdown) << "Load and Play wait for the file";
        // Reading the whole file took 10 to 20 seconds here; what gives up
        // after the bounded read read a part of it, however long a loaded
        // machine took for that.
        ASSERT_TRUE(inbox.RunUntil([&] { return !player.IsOpening(); }, kHugeOpeningWait));
        const double gaveUp = std::chrono::duration<double>(Clock::now() - started).count();
        const uint64_t read = BytesReadSoFar() - readBefore;
        EXPECT_LT(read, kBoundedReadBytes);
        std::printf("%s: Load and Play returned after %.4f s, the opening gave up after %.3f s and %.1f MiB\n",
                    huge.name, returned, gaveUp, double(read) / (1 << 20));
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(player.Duration(), 0.0);
        inbox.RunUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(notes.begins, 0);
        EXPECT_EQ(notes.ends, 0);
        const std::string expected = "ERROR|zavra_log:core|Failed to play '" + path + "', error: '";
        std::vector<std::string> named;
        for (const std::string& line : test::LogCapture::Lines()) {
            if (line.rfind(expected, 0) == 0) named.push_back(line);
        }
        ASSERT_EQ(named.size(), 1u) << ::testing::PrintToString(test::LogCapture::Lines());
        std::printf("%s\n", named[0].c_str());
    }
}

// A sound let go while its huge file without sound is still being opened,
// by another Load or by the player's end: the opening is cancelled, and the
// frame thread that let it go does not wait for FFmpeg to wind up the tens
// of megabytes it has gathered (30 to 50 ms here, 150 ms into the opening).
// What the player loads next plays, and the cancelled opening logs nothing.
TEST_F(AudioPlayerTest, LettingGoOfASoundStillOpeningWaitsForNothing) {
    const std::string huge = folder / "zeros.mp3";
    test::WriteBytes(huge, "");
    std::filesystem::resize_file(huge, uintmax_t(2) << 30);
    const std::string tone = test::MakeTone(folder, "tone.mp3", 0.2);
    const auto underWay = std::chrono::duration<double>(0.15 * test::kSanitizerSlowdown);
    const double bound = 0.01 * test::kSanitizerSlowdown;
    struct Case {
        const char* name;
        bool loadAnother;  // else the player ends
    };
    for (const Case& c : {Case{"another Load", true}, Case{"the player's end", false}}) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        auto player = std::make_unique<ZVAudioPlayer>(mute, inbox.Delivery());
        PlaybackLog notes(center, player.get());
        player->Load(huge);
        player->Play();
        std::this_thread::sleep_for(underWay);
        ASSERT_TRUE(player->IsOpening()) << "the opening ended before the sound was let go";
        const auto started = Clock::now();
        if (c.loadAnother) {
            player->Load(tone);
        } else {
            player.reset();
        }
        const double letGo = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("%s: the sound was let go in %.4f s\n", c.name, letGo);
        EXPECT_LT(letGo, bound);
        if (c.loadAnother) {
            player->Play();
            ASSERT_TRUE(Opened(*player));
            EXPECT_NEAR(player->Duration(), test::ProbeDuration(tone), 0.03);
            ASSERT_TRUE(inbox.RunUntil([&] { return notes.ends == 1; }));
            EXPECT_EQ(notes.begins, 1) << "the tone's only";
        }
        inbox.RunUntil([] { return false; }, std::chrono::milliseconds(100));
        for (const std::string& line : test::LogCapture::Lines()) {
            EXPECT_EQ(line.find("Failed to play"), std::string::npos) << line;
        }
    }
}

class MoviePlayerTest : public ::testing::Test {
protected:
    TestFolder folder;
};

// Mean absolute difference of two RGBA images of the same size.
double MeanDifference(const std::vector<uint8_t>& ours, const std::string& theirs) {
    if (ours.size() != theirs.size() || ours.empty()) return 1e9;
    double sum = 0.0;
    for (size_t i = 0; i < ours.size(); ++i) sum += std::abs(int(ours[i]) - int(uint8_t(theirs[i])));
    return sum / double(ours.size());
}

// Asks `done` until it says true (once: it may consume what it finds).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto until = Clock::now() + limit;
    do {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (Clock::now() < until);
    return false;
}

TEST_F(MoviePlayerTest, PlaysToItsEndShowingTheFramesFfmpegDecodes) {
    const std::string movie = test::MakeMovie(folder, "movie.mp4", 1.0);
    ZVMoviePlayer player;
    EXPECT_TRUE(std::isnan(player.Position()));
    EXPECT_TRUE(std::isnan(player.Duration()));
    player.Load(movie);
    ASSERT_TRUE(WaitFor([&] { return !player.IsOpening(); }));
    EXPECT_NEAR(player.Duration(), test::ProbeDuration(movie), 1e-6);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_FALSE(player.IsLooping());

    // Before playing, the first frame is shown.
    ZVPlayerView::Picture picture;
    ASSERT_TRUE(WaitFor([&] { return player.View().UpdatePicture(picture); }));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    EXPECT_LT(MeanDifference(picture.rgba, test::ExtractFrame(folder, movie, 0.0)), 3.0);
    EXPECT_FALSE(player.View().UpdatePicture(picture));  // nothing new while paused

    const auto started = Clock::now();
    player.Play();
    EXPECT_TRUE(player.IsPlaying());
    const uint64_t firstSerial = picture.serial;
    ASSERT_TRUE(WaitFor([&] { return !player.IsPlaying(); }));
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // Played on the steady clock: not before its duration, and not much later
    // even on a busy machine.
    EXPECT_GT(elapsed, player.Duration() - 0.05);
    EXPECT_LT(elapsed, player.Duration() + 1.0);
    EXPECT_DOUBLE_EQ(player.Position(), player.Duration());
    EXPECT_TRUE(player.IsPaused());
    ASSERT_TRUE(player.View().UpdatePicture(picture));
    // 25 frames a second: every frame was shown on the way.
    EXPECT_GE(picture.serial - firstSerial, 20u);
    EXPECT_LT(MeanDifference(picture.rgba, test::ExtractFrame(folder, movie, 0.96)), 3.0);
}

TEST_F(MoviePlayerTest, SeekingWhilePausedShowsTheFrameAtTheNewTime) {
    const std::string movie = test::MakeMovie(folder, "movie.mp4", 2.0);
    ZVMoviePlayer player;
    player.Load(movie);
    ZVPlayerView::Picture picture;
    ASSERT_TRUE(WaitFor([&] { return player.View().UpdatePicture(picture); }));

    player.SeekTo(1.2);
    EXPECT_DOUBLE_EQ(player.Position(), 1.2);
    ASSERT_TRUE(WaitFor([&] { return player.View().UpdatePicture(picture); }));
    EXPECT_LT(MeanDifference(picture.rgba, test::ExtractFrame(folder, movie, 1.2)), 3.0);

    // Positions are kept in whole thousandths of a second.
    player.SeekTo(0.12345);
    EXPECT_DOUBLE_EQ(player.Position(), 0.123);
    player.SeekTo(0.9996);
    EXPECT_DOUBLE_EQ(player.Position(), 1.0);

    player.Play();
    ASSERT_TRUE(WaitFor([&] { return player.Position() > 1.3; }));
    player.Pause();
    const double held = player.Position();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_DOUBLE_EQ(player.Position(), held);

    player.Stop();
    EXPECT_DOUBLE_EQ(player.Position(), 0.0);
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(MoviePlayerTest, AFileThatCannotBePlayedNeverPlays) {
    const std::string good = test::MakeMovie(folder, "good.mp4", 1.0);
    for (const BadFile& bad : BadFiles()) {
        SCOPED_TRACE(bad.name);
        const std::string path = folder / bad.name;
        bad.make(path, good);
        ZVMoviePlayer player;
        player.Load(path);
        player.Play();
        EXPECT_FALSE(player.IsPlaying());
        ASSERT_TRUE(WaitFor([&] { return !player.IsOpening(); }));
        player.Play();
        EXPECT_TRUE(std::isnan(player.Duration()));
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_TRUE(player.IsPaused());
        ZVPlayerView::Picture picture;
        EXPECT_FALSE(player.View().UpdatePicture(picture));
    }
}

// A movie is opened on the player's own thread, as the step that shows it
// calls Load on the frame thread: a file of gigabytes that FFmpeg reads in
// search of a stream (zeros, sparse, so they cost no disk) leaves Load and
// Play returning at once (with the opening on the caller's thread they
// took half a second here), the opening gives up after its bounded read and
// says so once, naming the file; a movie let go while it opens, by another
// Load or by the player's end, is not waited for, and the movie loaded next
// plays.
TEST_F(MoviePlayerTest, OpeningAndLettingGoWaitForNoFile) {
    const std::string huge = folder / "zeros.mp3";
    test::WriteBytes(huge, "");
    std::filesystem::resize_file(huge, uintmax_t(2) << 30);
    const std::string movie = test::MakeMovie(folder, "movie.mp4", 0.5);
    const double quick = 0.05 * test::kSanitizerSlowdown;
    {
        test::LogCapture log;
        ZVMoviePlayer player;
        const uint64_t readBefore = BytesReadSoFar();
        const auto started = Clock::now();
        player.Load(huge);
        player.Play();
        const double returned = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("Load and Play returned after %.4f s\n", returned);
        EXPECT_LT(returned, quick) << "Load and Play wait for the file";
        EXPECT_FALSE(player.IsPlaying()) << "nothing plays before the file is open";
        ASSERT_TRUE(WaitFor([&] { return !player.IsOpening(); }, kHugeOpeningWait));
        EXPECT_LT(BytesReadSoFar() - readBefore, kBoundedReadBytes) << "the opening read the whole file";
        EXPECT_TRUE(std::isnan(player.Duration()));
        EXPECT_FALSE(player.IsPlaying());
        const std::string expected = "ERROR|zavra_log:core|Failed to play '" + huge + "', error: '";
        std::vector<std::string> named;
        for (const std::string& line : test::LogCapture::Lines()) {
            if (line.rfind(expected, 0) == 0) named.push_back(line);
        }
        EXPECT_EQ(named.size(), 1u) << ::testing::PrintToString(test::LogCapture::Lines());
    }
    for (const bool loadAnother : {true, false}) {
        SCOPED_TRACE(loadAnother ? "another Load" : "the player's end");
        test::LogCapture log;
        auto player = std::make_unique<ZVMoviePlayer>();
        player->Load(huge);
        std::this_thread::sleep_for(std::chrono::duration<double>(0.15 * test::kSanitizerSlowdown));
        const auto started = Clock::now();
        if (loadAnother) {
            player->Load(movie);
        } else {
            player.reset();
        }
        const double letGo = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("let go in %.4f s\n", letGo);
        EXPECT_LT(letGo, quick);
        if (loadAnother) {
            player->Play();
            ASSERT_TRUE(WaitFor([&] { return !player->IsOpening(); }));
            EXPECT_NEAR(player->Duration(), test::ProbeDuration(movie), 1e-6);
            ASSERT_TRUE(WaitFor([&] { return player->Position() >= player->Duration(); }));
            player.reset();
        }
        // The opening let go says nothing of the file it no longer opens.
        for (const std::string& line : test::LogCapture::Lines()) EXPECT_EQ(line.find(huge), std::string::npos) << line;
    }
}

struct RecordingDelegate : ZVVisibleMediaPlayerDelegate {
    void ShowMediaPlayer(ZVVisibleMediaPlayer& player) override { shown.push_back(&player); }
    void HideMediaPlayer(ZVVisibleMediaPlayer& player) override { hidden.push_back(&player); }
    std::vector<ZVVisibleMediaPlayer*> shown;
    std::vector<ZVVisibleMediaPlayer*> hidden;
};

TEST_F(MoviePlayerTest, ShowAndHideGoToTheDelegate) {
    RecordingDelegate delegate;
    ZVMoviePlayer player(&delegate);
    player.Show();
    player.Hide();
    ASSERT_EQ(delegate.shown.size(), 1u);
    ASSERT_EQ(delegate.hidden.size(), 1u);
    EXPECT_EQ(delegate.shown[0], &player);
    EXPECT_EQ(delegate.hidden[0], &player);
}

// The log lines of the process that has no sound output.
std::vector<std::string>& NoOutputLog() {
    static std::vector<std::string> lines;
    return lines;
}

void KeepLogLine(unsigned level, const char*, const std::string& message) {
    NoOutputLog().push_back(std::to_string(level) + " " + message);
}

// Where no sound output can be opened (ALSA with an empty configuration
// knows no device), the mixer warns once and the sound library says
// nothing; every sound after that is skipped without a word, and a movie
// plays its pictures in silence. The mixer keeps its verdict for the
// process, so this runs in a process of its own; the matcher sees its stderr.
TEST(NoSoundOutputTest, OneWarningNoLibraryNoiseSoundsSkippedQuietlyAndMoviesPlaySilent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestFolder folder;
    const std::string sound = test::MakeTone(folder, "tone.wav", 0.5);
    const std::string movie = test::MakeMovie(folder, "movie.mp4", 1.0);
    const std::string config = folder / "asound.conf";
    test::WriteBytes(config, "");
    auto run = [&] {
        ::setenv("SDL_AUDIODRIVER", "alsa", 1);
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        SetLogSink(&KeepLogLine);
        NotificationCenter center;
        ZVMuteController mute(center);
        Inbox inbox;
        std::vector<std::string> faults;
        for (int i = 0; i < 3; ++i) {
            ZVAudioPlayer player(mute, inbox.Delivery());
            PlaybackLog log(center, &player);
            player.Load(sound);
            player.Play();
            inbox.RunUntil([&] { return !player.IsOpening(); });
            inbox.RunUntil([] { return false; }, std::chrono::milliseconds(50));
            if (player.IsPlaying() || log.begins != 0 || log.ends != 0) faults.push_back("a sound played");
        }
        ZVMoviePlayer player;
        player.Load(movie);
        player.Play();
        WaitFor([&] { return !player.IsOpening(); });
        ZVPlayerView::Picture picture;
        uint64_t pictures = 0;
        WaitFor([&] {
            if (player.View().UpdatePicture(picture)) ++pictures;
            return !player.IsPlaying();
        });
        if (pictures < 20 || player.Position() < 0.9) faults.push_back("the movie did not play");
        const std::vector<std::string> expected = {std::to_string(kLogWarn) + " No sound output"};
        if (NoOutputLog().size() != 1 || NoOutputLog()[0].rfind(expected[0], 0) != 0) {
            faults.push_back("logged:");
            for (const std::string& line : NoOutputLog()) faults.push_back(line);
        }
        for (const std::string& fault : faults) std::fprintf(stderr, "%s\n", fault.c_str());
        std::exit(faults.empty() ? 0 : 1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), ::testing::IsEmpty());
}

}  // namespace media_players_test
}  // namespace zavra::platform
