// The sound manager over the real host players (FFmpeg decoding into SDL's
// dummy or disk audio output) and the real asset manager, whose downloads a
// recording download manager finishes when the test says: commands that
// wait for their track, tracks that never come, the two channels heard
// through the disk driver with the background ducked under the voice-over,
// and the saved state restored.

#include "viewer/SoundManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/AssetTestSupport.h"
#include "foundation/HostInterface.h"
#include "platform/linux/LinuxHost.h"
#include "scene/SceneDocument.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "text/FontRegistry.h"
#include "viewer/OpenDocument.h"
#include "viewer/assets/AssetManager.h"

namespace zavra::viewer {
namespace sound_manager_test {

using zavra::test::LogCapture;
using zavra::test::Quote;
using zavra::test::ReadBytes;
using zavra::test::Run;
using zavra::test::TestFolder;
using test::xml::Prop;
using test::xml::Str;

constexpr SoundManager::SoundType kMusic = SoundManager::kBackgroundMusic;
constexpr SoundManager::SoundType kVoice = SoundManager::kVoiceOver;

// A sine tone made by ffmpeg: `seconds` long at `hertz`, amplitude 1/8.
std::string MakeTone(const TestFolder& folder, const std::string& name, int hertz, double seconds) {
    const std::string path = folder / name;
    const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=" + std::to_string(hertz) +
                                ":sample_rate=44100:duration=" + std::to_string(seconds) + " " + Quote(path);
    EXPECT_EQ(Run(command), 0) << command;
    return path;
}

// A sound record of the document, stored under sounds/<id>.mp3.
std::string SoundRecord(const std::string& id, const std::string& url) {
    return "<sound>" + Prop("audioType", Str("audio/mpeg")) + Prop("onlineAssetId", Str(id)) +
           (url.empty() ? "" : Prop("onlineAssetUrl", Str(url))) + "</sound>";
}

// A document with background music "bg" and one overview step per voice.
std::string SoundDocument(const std::vector<std::string>& voices, bool voicesHaveUrls = true) {
    std::string steps;
    for (const std::string& voice : voices) {
        steps += "<flyToOverview>" +
                 Prop("sound", SoundRecord(voice, voicesHaveUrls ? "https://media.example/" + voice + ".mp3" : "")) +
                 "</flyToOverview>";
    }
    return "<zavra>" + Prop("backgroundSound", SoundRecord("bg", "https://media.example/bg.mp3")) +
           Prop("path", "<array>" + steps + "</array>") + "</zavra>";
}

template <typename Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class SoundManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // The silent output unless the caller chose one (ctest sets the
        // same), so the program also runs alone on a machine without sound.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        host = std::make_shared<platform::LinuxHost>();
        std::weak_ptr<platform::LinuxHost> weak = host;
        HostInterface::Register([weak] { return std::shared_ptr<detail::Service>(weak.lock()); });
        assets.Init(&downloads, fonts);
        assets.SetAssetFolder(Path(PathRoot::None, folder / "package"));
        assets.SetDownloadFolder(Path(PathRoot::None, folder / "package"));
    }
    void TearDown() override {
        sounds.reset();
        HostInterface::Register([] { return std::shared_ptr<detail::Service>(); });
    }

    // The bytes of a tone, made once per test.
    const std::string& Tone(int hertz, double seconds) {
        const std::string name = std::to_string(hertz) + "-" + std::to_string(seconds) + ".mp3";
        auto found = tones.find(name);
        if (found == tones.end()) {
            found = tones.emplace(name, ReadBytes(MakeTone(folder, name, hertz, seconds))).first;
        }
        return found->second;
    }
    // Puts a tone into the package, so that its track is here at once.
    void PutInPackage(const std::string& id, int hertz, double seconds) {
        zavra::test::WriteBytes(folder / ("package/sounds/" + id + ".mp3"), Tone(hertz, seconds));
    }
    // Opens the document and registers its sounds, as the viewer does.
    void Register(const std::string& xml) {
        documents.push_back(test::ReadXmlUnchecked(xml));
        sounds->RegisterSounds(GetSounds(*documents.back().document), assets);
    }
    // Finishes the download of a track with a tone of that length.
    void Arrive(const std::string& id, int hertz, double seconds) {
        downloads.Complete(DownloadOf(id), true, Tone(hertz, seconds));
    }
    void Fail(const std::string& id) { downloads.Complete(DownloadOf(id), false); }
    size_t DownloadOf(const std::string& id) {
        for (size_t n = 0; n < downloads.started.size(); ++n) {
            if (downloads.started[n].url == "https://media.example/" + id + ".mp3") return n;
        }
        ADD_FAILURE() << "no download of " << id;
        return 0;
    }

    TestFolder folder;
    std::map<std::string, std::string> tones;
    std::shared_ptr<platform::LinuxHost> host;
    FontRegistry fonts;
    test::RecordingDownloads downloads;
    AssetManager assets;
    std::vector<test::SessionDocument> documents;
    std::unique_ptr<SoundManager> sounds = std::make_unique<SoundManager>();
};

struct ChannelState {
    bool player;
    bool playing;
    bool paused;
    bool looping;
    int positionMs;  // -1: not checked (the sound plays on)
};

// loopMs: the length of a looping track, whose position wraps from its end
// to its start.
void ExpectChannel(const SoundManager& sounds, SoundManager::SoundType type, const ChannelState& expected,
                   int loopMs = 0) {
    EXPECT_EQ(sounds.HasPlayer(type), expected.player);
    EXPECT_EQ(sounds.IsPlaying(type), expected.playing);
    EXPECT_EQ(sounds.IsPaused(type), expected.paused);
    EXPECT_EQ(sounds.IsLooping(type), expected.looping);
    if (expected.positionMs >= 0) {
        // The audio thread may play one buffer between two commands; on a
        // looping track that buffer can carry the end round to the start.
        const int position = sounds.GetPosition(type);
        int distance = std::abs(position - expected.positionMs);
        if (expected.looping && loopMs > 0) {
            distance = std::min(distance, loopMs - distance);
        }
        EXPECT_LE(distance, 60) << "position " << position << ", expected " << expected.positionMs;
    }
}

TEST_F(SoundManagerTest, CommandsGivenBeforeTheTrackArrivesRunInOrderWhenItDoes) {
    using Script = std::function<void(SoundManager&)>;
    const struct {
        const char* name;
        SoundManager::SoundType type;
        Script beforeArrival;
        ChannelState after;
    } cases[] = {
        {"play: the music plays and loops", kMusic, [](SoundManager& s) { s.Load(kMusic, "bg"); s.Play(kMusic); },
         {true, true, false, true, -1}},
        {"play, seek to 5000, pause: in this order", kMusic,
         [](SoundManager& s) { s.Load(kMusic, "bg"); s.Play(kMusic); s.SeekTo(kMusic, 5000); s.Pause(kMusic); },
         {true, false, true, true, 5000}},
        {"pause all queues a pause behind the play", kMusic,
         [](SoundManager& s) { s.Load(kMusic, "bg"); s.Play(kMusic); s.SeekTo(kMusic, 2000); s.PauseAll(); },
         {true, false, true, true, 2000}},
        {"resume does nothing for a channel without a player", kMusic,
         [](SoundManager& s) { s.Load(kMusic, "bg"); s.SeekTo(kMusic, 1000); s.ResumePaused(); },
         {true, false, true, false, 1000}},
        {"the voice-over plays once", kVoice, [](SoundManager& s) { s.Load(kVoice, "v1"); s.Play(kVoice); },
         {true, true, false, false, -1}},
        {"a command before the load has no track to wait for", kVoice,
         [](SoundManager& s) { s.Play(kVoice); s.Load(kVoice, "v1"); }, {true, false, true, false, 0}},
        {"unload drops what waited", kVoice,
         [](SoundManager& s) { s.Load(kVoice, "v1"); s.Play(kVoice); s.Unload(kVoice); },
         {false, false, false, false, 0}},
        {"looping set before the arrival is lost (it acts on the player of the moment)", kVoice,
         [](SoundManager& s) { s.Load(kVoice, "v1"); s.SetLooping(kVoice, true); s.Play(kVoice); },
         {true, true, false, false, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        downloads.started.clear();
        assets.Reset();
        assets.SetAssetFolder(Path(PathRoot::None, folder / c.name));
        sounds = std::make_unique<SoundManager>();
        Register(SoundDocument({"v1"}));
        c.beforeArrival(*sounds);
        EXPECT_FALSE(sounds->HasPlayer(c.type));
        EXPECT_EQ(sounds->GetTrackId(c.type), "");
        Arrive(c.type == kMusic ? "bg" : "v1", 440, 8.0);
        ExpectChannel(*sounds, c.type, c.after);
        EXPECT_EQ(sounds->GetTrackId(c.type), c.after.player ? (c.type == kMusic ? "bg" : "v1") : "");
    }
}

TEST_F(SoundManagerTest, PlayingAChannelThatPlaysDoesNotRestartIt) {
    PutInPackage("bg", 440, 8.0);
    Register(SoundDocument({}));
    sounds->Load(kMusic, "bg");
    sounds->Play(kMusic);
    ASSERT_TRUE(sounds->IsPlaying(kMusic));
    ASSERT_TRUE(WaitFor([&] { return sounds->GetPosition(kMusic) >= 300; }));
    sounds->Play(kMusic);
    EXPECT_GE(sounds->GetPosition(kMusic), 300);
    EXPECT_TRUE(sounds->IsPlaying(kMusic));
    // A new load of the same track starts it over, stopped.
    sounds->Load(kMusic, "bg");
    ExpectChannel(*sounds, kMusic, {true, false, true, false, 0});
}

TEST_F(SoundManagerTest, ATrackThatCannotArriveEndsItsCommandsWithALogLine) {
    LogCapture log;
    PutInPackage("bg", 440, 2.0);
    Register(SoundDocument({"v1", "v2"}));
    Register(SoundDocument({"nourl"}, false));

    // The download fails: what waited is dropped, and nothing waits later.
    sounds->Load(kVoice, "v1");
    sounds->Play(kVoice);
    sounds->SeekTo(kVoice, 100);
    Fail("v1");
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|SoundManager: sound 'v1' failed to load; 3 waiting commands dropped"));
    EXPECT_FALSE(sounds->HasPlayer(kVoice));
    sounds->Load(kVoice, "v1");
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|SoundManager::Load: sound 'v1' is not available"));

    // A sound without an online address, and a track no sound names.
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|SoundManager::RegisterSounds: sound 'nourl' has no online address"));
    for (const char* id : {"nourl", "nobody"}) {
        SCOPED_TRACE(id);
        sounds->Load(kVoice, id);
        sounds->Play(kVoice);
        EXPECT_TRUE(log.Contains(std::string("WARN|zavra_log:core|SoundManager::Load: sound '") + id +
                                 "' is not available"));
        EXPECT_FALSE(sounds->HasPlayer(kVoice));
    }

    // Whatever failed, a track that is here still plays on its channel, and
    // a later arrival of another track plays what waits for it.
    sounds->Load(kMusic, "bg");
    sounds->Play(kMusic);
    EXPECT_TRUE(sounds->IsPlaying(kMusic));
    sounds->Load(kVoice, "v2");
    sounds->Play(kVoice);
    Arrive("v2", 660, 2.0);
    EXPECT_TRUE(sounds->IsPlaying(kVoice));
    EXPECT_EQ(sounds->GetTrackId(kVoice), "v2");

    // A file that arrives but holds no sound: the player says so and
    // plays nothing; the channel keeps it until the next load.
    Register(SoundDocument({"broken"}));
    sounds->Load(kVoice, "broken");
    sounds->Play(kVoice);
    sounds->SeekTo(kVoice, 500);
    downloads.Complete(DownloadOf("broken"), true, "<html>not a sound</html>");
    EXPECT_TRUE(sounds->HasPlayer(kVoice));
    // The player opens its file on a thread of its own.
    EXPECT_TRUE(WaitFor([&] { return !sounds->IsPlaying(kVoice); }));
    EXPECT_FALSE(sounds->IsPlaying(kVoice));
    EXPECT_EQ(sounds->GetPosition(kVoice), 0);
    bool said = false;
    for (const std::string& line : log.Lines()) said = said || line.rfind("ERROR|zavra_log:core|Failed to play '", 0) == 0;
    EXPECT_TRUE(said);
}

TEST_F(SoundManagerTest, ALoadWaitsForItsTrackAndNothingOlderReplaysLater) {
    PutInPackage("bg", 440, 8.0);
    PutInPackage("v1", 660, 8.0);
    Register(SoundDocument({"v1", "v2"}));

    // Paused before any track was loaded: nothing can run that later.
    sounds->PauseAll();
    sounds->Load(kMusic, "bg");
    sounds->Play(kMusic);
    ASSERT_TRUE(sounds->IsPlaying(kMusic));

    // A new track on a channel that plays: the old sound stops at once and
    // the commands that follow wait for the new track.
    sounds->Load(kVoice, "v1");
    sounds->Play(kVoice);
    ASSERT_TRUE(sounds->IsPlaying(kVoice));
    sounds->Load(kVoice, "v2");
    EXPECT_FALSE(sounds->HasPlayer(kVoice));
    sounds->Play(kVoice);
    Arrive("v2", 550, 8.0);
    EXPECT_EQ(sounds->GetTrackId(kVoice), "v2");
    EXPECT_TRUE(sounds->IsPlaying(kVoice));

    // The same sounds registered again for the next document arrive again:
    // the pause given before the music was loaded stays dropped.
    Register(SoundDocument({"v1"}));
    EXPECT_TRUE(sounds->IsPlaying(kMusic));
    EXPECT_TRUE(sounds->IsPlaying(kVoice));
}

// The amplitude of the `hertz` component of `frames` stereo frames of the
// left channel from `first` on (Goertzel's algorithm).
double Amplitude(const std::vector<float>& samples, size_t first, size_t frames, double hertz) {
    const double w = 2.0 * M_PI * hertz / 48000.0;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double s0 = samples[(first + n) * 2] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(frames);
}

std::vector<float> ReadFloats(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

// ffmpeg's own decoding of a sound to the output's format: the reference
// level of its tone.
double ReferenceAmplitude(const TestFolder& folder, const std::string& sound, double hertz) {
    const std::string raw = folder / "reference.raw";
    EXPECT_EQ(Run("ffmpeg -v error -y -i " + Quote(sound) + " -f f32le -ac 2 -ar 48000 " + Quote(raw)), 0);
    const std::vector<float> samples = ReadFloats(raw);
    EXPECT_GT(samples.size(), 2u * 9600u);
    return Amplitude(samples, 4800, 4800, hertz);
}

TEST_F(SoundManagerTest, TheDiskOutputHearsBothChannelsWithTheMusicDuckedUnderTheVoiceOver) {
    const std::string output = folder / "heard.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    PutInPackage("bg", 440, 3.0);
    PutInPackage("voice", 660, 1.0);
    Register(SoundDocument({"voice"}));

    // As the classic navigation does on reaching a step with a voice-over.
    // The music plays already when the step is reached.
    sounds->Load(kMusic, "bg");
    sounds->Play(kMusic);
    sounds->SetVolume(kMusic, 0.6f);
    ASSERT_TRUE(WaitFor([&] { return sounds->GetPosition(kMusic) > 0; }));
    sounds->Load(kVoice, "voice");
    sounds->Play(kVoice);
    ASSERT_TRUE(WaitFor([&] {
        host->ProcessCompletedRequests();
        return !sounds->IsPlaying(kVoice);
    }));
    sounds->Unload(kVoice);
    sounds->Unload(kMusic);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);

    const double music = ReferenceAmplitude(folder, folder / "package/sounds/bg.mp3", 440);
    const double voice = ReferenceAmplitude(folder, folder / "package/sounds/voice.mp3", 660);
    ASSERT_GT(music, 0.05);
    ASSERT_GT(voice, 0.05);
    const std::vector<float> heard = ReadFloats(output);
    // Windows of 0.1 s, in which both tones fit whole periods.
    int windowsWithVoice = 0;
    for (size_t first = 0; first + 4800 <= heard.size() / 2; first += 4800) {
        const double voiceLevel = Amplitude(heard, first, 4800, 660);
        if (voiceLevel < 0.9 * voice) continue;
        ++windowsWithVoice;
        EXPECT_NEAR(voiceLevel, voice, 0.1 * voice) << "window at frame " << first;
        EXPECT_NEAR(Amplitude(heard, first, 4800, 440), 0.6 * music, 0.06 * music) << "window at frame " << first;
    }
    // A second of voice-over, give or take the windows it straddles.
    EXPECT_GE(windowsWithVoice, 7);
    EXPECT_LE(windowsWithVoice, 11);
}

TEST_F(SoundManagerTest, SavedStateHoldsBothChannelsAndRestoresThem) {
    Json::Value empty(Json::objectValue);
    sounds->SaveState(empty);
    ASSERT_TRUE(empty["sounds"].isArray());
    ASSERT_EQ(empty["sounds"].size(), 2u);
    EXPECT_TRUE(empty["sounds"][0].isNull());
    EXPECT_TRUE(empty["sounds"][1].isNull());

    PutInPackage("bg", 440, 8.0);
    PutInPackage("v1", 660, 8.0);
    Register(SoundDocument({"v1"}));
    sounds->Load(kMusic, "bg");
    sounds->Play(kMusic);
    sounds->Load(kVoice, "v1");
    sounds->Play(kVoice);
    sounds->SeekTo(kVoice, 1200);
    sounds->Pause(kVoice);
    Json::Value saved(Json::objectValue);
    sounds->SaveState(saved);
    const Json::Value& music = saved["sounds"][0];
    EXPECT_EQ(music["track_id"], "bg");
    EXPECT_EQ(music["is_playing"], true);
    EXPECT_EQ(music["is_paused"], false);
    EXPECT_EQ(music["is_looping"], true);
    EXPECT_TRUE(music["position"].isInt());
    const Json::Value& voice = saved["sounds"][1];
    EXPECT_EQ(voice["track_id"], "v1");
    EXPECT_EQ(voice["is_playing"], false);
    EXPECT_EQ(voice["is_paused"], true);
    EXPECT_EQ(voice["is_looping"], false);
    EXPECT_NEAR(voice["position"].asInt(), 1200, 60);

    // The next run: the same document, the music's file here, the voice's
    // still downloading.
    sounds = std::make_unique<SoundManager>();
    assets.Reset();
    assets.SetAssetFolder(Path(PathRoot::None, folder / "package"));
    std::filesystem::remove(folder / "package/sounds/v1.mp3");
    Register(SoundDocument({"v1"}));
    saved["sounds"][1]["position"] = 12000;
    saved["sounds"][1]["is_looping"] = true;
    sounds->RestoreState(saved);
    ExpectChannel(*sounds, kMusic, {true, true, false, true, -1});
    EXPECT_EQ(sounds->GetTrackId(kMusic), "bg");
    EXPECT_FALSE(sounds->HasPlayer(kVoice));
    // Loaded, played, moved to 12 s and paused once it arrives; its looping
    // was set while it had no player, so it is lost.
    Arrive("v1", 660, 14.0);
    ExpectChannel(*sounds, kVoice, {true, false, true, false, 12000});
    EXPECT_EQ(sounds->GetTrackId(kVoice), "v1");
}

TEST_F(SoundManagerTest, ASavedStateOfTheWrongShapeRestoresWhatItCanAndNeverFails) {
    PutInPackage("bg", 440, 4.0);
    Register(SoundDocument({}));
    const auto parse = [](const std::string& text) {
        Json::Value value;
        std::string errors;
        std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
        EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
        return value;
    };
    const struct {
        const char* name;
        const char* state;
        ChannelState music;
    } cases[] = {
        {"not an object", "[1, 2]", {false, false, false, false, 0}},
        {"sounds not an array", R"({"sounds": {"0": {"track_id": "bg"}}})", {false, false, false, false, 0}},
        {"a channel that is not an object", R"({"sounds": ["bg", null]})", {false, false, false, false, 0}},
        {"a track id that is a number", R"({"sounds": [{"track_id": 7, "is_playing": true}]})",
         {false, false, false, false, 0}},
        {"members of the wrong kind count as absent",
         R"({"sounds": [{"track_id": "bg", "is_playing": "yes", "is_paused": 1, "is_looping": null,
                         "position": "12"}]})",
         {true, false, true, false, 0}},
        {"a negative position starts at the beginning",
         R"({"sounds": [{"track_id": "bg", "is_paused": true, "position": -500}]})", {true, false, true, true, 0}},
        {"a position past 32 bits goes to the end",
         R"({"sounds": [{"track_id": "bg", "is_paused": true, "position": 99999999999}]})",
         {true, false, true, true, 4000}},
        {"a fractional position counts as absent",
         R"({"sounds": [{"track_id": "bg", "is_paused": true, "position": 1500.5}]})", {true, false, true, true, 0}},
        {"more than two channels: the rest is ignored",
         R"({"sounds": [{"track_id": "bg", "is_playing": true}, null, {"track_id": "bg"}]})",
         {true, true, false, true, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sounds->Unload(kMusic);
        sounds->Unload(kVoice);
        sounds->RestoreState(parse(c.state));
        ExpectChannel(*sounds, kMusic, c.music, 4000);
        EXPECT_FALSE(sounds->HasPlayer(kVoice));
    }
}

}  // namespace sound_manager_test
}  // namespace zavra::viewer
