// A video that becomes the focus of the topic-based navigation plays in a
// media player the host makes for the video view's kind and location, and
// stops when the focus moves on; a host that makes no player is logged. The
// video view is a real one that read its location from its asset source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TopicDocument.h"
#include "foundation/HostInterface.h"
#include "tests/foundation/LogCapture.h"
#include "render/scene/Entity.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/kolvo/NavigationController.h"
#include "viewer/navigation/kolvo/NavigationSystem.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/VideoView.h"

namespace zavra::viewer::kolvo {
namespace video_focus_test {

using namespace ::zavra::viewer::test;
using namespace ::zavra::viewer::test::topic;

// Every call on every player the host made, in order: "made(0)",
// "Load(yt42)", "Show", "Play", "Stop", "Hide", "destroyed".
class PlayerLog {
public:
    std::vector<std::string> calls;
};

class RecordingPlayer : public MediaPlayer {
public:
    RecordingPlayer(std::shared_ptr<PlayerLog> log, int32_t type) : log_(std::move(log)), type_(type) {}
    ~RecordingPlayer() override { log_->calls.push_back("destroyed"); }
    void Load(const std::string& source) override { log_->calls.push_back("Load(" + source + ")"); }
    void Play() override { log_->calls.push_back("Play"); }
    void Pause() override { log_->calls.push_back("Pause"); }
    void Stop() override { log_->calls.push_back("Stop"); }
    void SeekTo(int32_t) override { log_->calls.push_back("SeekTo"); }
    int32_t GetDuration() override { return 0; }
    int32_t GetPosition() override { return 0; }
    int32_t GetType() override { return type_; }
    bool IsPlaying() override { return false; }
    bool IsPaused() override { return false; }
    bool IsLooping() override { return false; }
    void SetVolume(float) override { log_->calls.push_back("SetVolume"); }
    void SetLooping(bool) override { log_->calls.push_back("SetLooping"); }
    void Show() override { log_->calls.push_back("Show"); }
    void Hide() override { log_->calls.push_back("Hide"); }

private:
    std::shared_ptr<PlayerLog> log_;
    int32_t type_;
};

class PlayerHost : public HostInterface {
public:
    std::shared_ptr<PlayerLog> log = std::make_shared<PlayerLog>();
    bool makesPlayers = true;

    void ReportStatistics(const std::string&, const std::map<std::string, std::string>&) override {}
    void SendHTTPRequest(const HTTPRequest&) override {}
    void OpenURL(const std::string&) override {}
    float GetBatteryLevel() override { return 1.0f; }
    const char* GetDeviceName() override { return "test"; }
    std::unique_ptr<MediaPlayer> CreateMediaPlayer(int32_t type) override {
        log->calls.push_back("made(" + std::to_string(type) + ")");
        return makesPlayers ? std::make_unique<RecordingPlayer>(log, type) : nullptr;
    }
    void OnTotalDownloadsChanged(unsigned) override {}
    void OnCompletedDownloadsChanged(unsigned) override {}
    void SetClipboardText(const std::string&) override {}
    std::string GetClipboardText() override { return {}; }
};

// A page holding a hosted video and a local one; the path shows the page,
// the hosted video, the page again and the local video.
class VideoFocusTest : public MediaViewTest {
protected:
    void SetUp() override {
        MediaViewTest::SetUp();
        HostInterface::Register([h = host] { return h; });
        const std::string objects =
            Page("P", 0, 0, 800, 600, {"v", "w"}) +
            xml::Kind("zVideo", "v",
                      xml::Transform(-100, 0, 1, 0) + xml::Prop("videoType", xml::Str("youtube")) +
                          xml::Prop("onlineAssetId", xml::Str("yt42"))) +
            xml::Kind("zVideo", "w", xml::Transform(100, 0, 1, 0) + xml::Prop("videoType", xml::Str("video")));
        opened = OpenXml(xml::Document(
            objects, doc::PathSteps({doc::FlyTo("P", {}, ""), doc::FlyTo("v", {}, ""), doc::FlyTo("P", {}, ""),
                                     doc::FlyTo("w", {}, "")})));
        scene.Load(*opened.document);
        scene.RebuildIndex();
        path.Build(opened.document->GetRoot()->GetPath().get(), scene);
        for (const char* id : {"v", "w"}) {
            views.push_back(std::make_unique<VideoView>(renderScene, Object<ZVideo>(id)));
            views.back()->Load(assets);
        }
        camera.SetViewport({0, 0, 800, 600});
        system = std::make_unique<NavigationSystem>(camera, path);
        system->Init(scene);
    }
    void TearDown() override {
        system.reset();
        views.clear();
        HostInterface::Register([] { return std::shared_ptr<HostInterface>(); });
        MediaViewTest::TearDown();
    }
    // Steps and lets the flight end.
    void Step(bool forward) {
        forward ? system->Next() : system->Previous();
        for (int i = 0; i < 1000 && camera.IsInTransition(); ++i) {
            camera.Update(16.0f);
            system->Update(16.0f);
        }
    }

    std::shared_ptr<PlayerHost> host = std::make_shared<PlayerHost>();
    PresentationPath path;
    std::vector<std::unique_ptr<VideoView>> views;
    CameraController camera;
    std::unique_ptr<NavigationSystem> system;
};

TEST_F(VideoFocusTest, AFocusedVideoPlaysUntilTheFocusMovesOn) {
    ASSERT_EQ(views[0]->GetVideoLocation(), "yt42");
    Step(true);
    ASSERT_EQ(system->GetFocusObject(), scene.FindById("v"));
    EXPECT_EQ(host->log->calls, (std::vector<std::string>{"made(0)", "Load(yt42)", "Show", "Play"}));
    ASSERT_NE(system->GetVideoPlayer(), nullptr);
    EXPECT_EQ(system->GetVideoPlayer()->GetType(), 0);
    host->log->calls.clear();

    // Leaving the video: the focus is cleared as the flight starts.
    system->Next();
    EXPECT_EQ(host->log->calls, (std::vector<std::string>{"Stop", "Hide", "destroyed"}));
    EXPECT_EQ(system->GetVideoPlayer(), nullptr);
    Step(true);
    host->log->calls.clear();

    // The local video has no location until its file has arrived: nothing
    // to play.
    Step(true);
    ASSERT_EQ(system->GetFocusObject(), scene.FindById("w"));
    EXPECT_TRUE(views[1]->GetVideoLocation().empty());
    EXPECT_TRUE(host->log->calls.empty());
    EXPECT_EQ(system->GetVideoPlayer(), nullptr);
}

TEST_F(VideoFocusTest, AHostWithoutPlayersIsLoggedAndLeavesNoPlayer) {
    host->makesPlayers = false;
    zavra::test::LogCapture log;
    Step(true);
    EXPECT_EQ(host->log->calls, (std::vector<std::string>{"made(0)"}));
    EXPECT_EQ(system->GetVideoPlayer(), nullptr);
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|NavigationSystem::PlayVideo: couldn't create media player for yt42"));

    // A direct call on an object that is no video, or on none, does nothing.
    host->log->calls.clear();
    system->PlayVideo(scene.FindById("P"));
    system->PlayVideo(nullptr);
    EXPECT_TRUE(host->log->calls.empty());
}

TEST_F(VideoFocusTest, PlayingAnotherVideoReleasesThePlayerBefore) {
    Step(true);
    host->log->calls.clear();
    system->PlayVideo(scene.FindById("v"));
    EXPECT_EQ(host->log->calls,
              (std::vector<std::string>{"made(0)", "Stop", "Hide", "destroyed", "Load(yt42)", "Show", "Play"}));
}

}  // namespace video_focus_test
}  // namespace zavra::viewer::kolvo
