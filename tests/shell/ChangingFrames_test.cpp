// What changes on screen while the document's objects stay as they are must
// reach the next frame. The program's own pieces run headless: the main
// window controller over the viewer bridge, the engine and its renderer on
// a headless canvas, and the main loop's passes, each of which draws the
// canvas's frame and then the video and bars over it. They show a copy of
// the classic sample whose SWF graphic is a test pattern ffmpeg writes as a
// SWF video. Each row of the table changes one kind of content between
// passes without touching the document: a video's pictures, the SWF movie
// playing, the loading indicator spinning over the canvas, a fade along the
// path. Every pass is read back: the canvas must differ from the pass before
// whenever the content changed by a visible amount, and stay exactly as it
// was while nothing changed. The picture's colour is read where the video
// shows.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entities/ScaleformPlayer.h"
#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/Renderer.h"
#include "shell/ZVActivityMonitorApplication.h"
#include "shell/ZVApplicationMain.h"
#include "shell/ZVColors.h"
#include "shell/ZVMainWindowController.h"
#include "shell/ZVNavigationBarView.h"
#include "tests/TestPaths.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/BridgedViewer.h"
#include "tests/shell/FakeClock.h"
#include "viewer/ViewerApp.h"
#include "viewer/navigation/INavigationSystem.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/LoadingIndicator.h"

namespace zavra::shell {
namespace changing_frames_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
const int kCanvasHeight = kHeight - int(ZVNavigationBarView::kHeight);

// The classic sample's path: the graphics station (a SWF graphic, the PDF
// page still to fade in) and the media station (the video, its caption
// still to fade in).
constexpr int32_t kGraphicsStep = 6;
constexpr int32_t kMediaStep = 8;

// A player of pictures the test makes: one solid colour per picture, the
// next handed over when the test says.
class ColourPlayer final : public platform::ZVVisibleMediaPlayer {
public:
    static constexpr int32_t kPictureWidth = 64;
    static constexpr int32_t kPictureHeight = 36;

    void Next() { ++index_; }
    int Index() const { return index_; }
    static std::array<uint8_t, 3> Colour(int index) {
        return {uint8_t(40 + 50 * (index % 5)), uint8_t(220 - 30 * (index % 7)), uint8_t(90 + 70 * (index % 3))};
    }

    void Load(const std::string&) override {}
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    void SeekTo(double) override {}
    double Duration() const override { return 10.0; }
    double Position() const override { return 0.0; }
    bool IsPlaying() const override { return true; }
    bool IsPaused() const override { return false; }
    bool IsLooping() const override { return false; }
    void SetLooping(bool) override {}
    float Volume() const override { return 1.0f; }
    void SetVolume(float) override {}
    platform::ZVPlayerView& View() override { return view_; }

private:
    class PictureView final : public platform::ZVPlayerView {
    public:
        explicit PictureView(const ColourPlayer& player) : player_(player) {}
        bool UpdatePicture(Picture& picture) const override {
            const uint64_t serial = uint64_t(player_.index_) + 1;
            if (picture.serial == serial) return false;
            picture.width = kPictureWidth;
            picture.height = kPictureHeight;
            picture.rgba.clear();
            const std::array<uint8_t, 3> c = Colour(player_.index_);
            for (int i = 0; i < kPictureWidth * kPictureHeight; ++i) picture.rgba.insert(picture.rgba.end(), {c[0], c[1], c[2], 255});
            picture.serial = serial;
            return true;
        }

    private:
        const ColourPlayer& player_;
    };

    int index_ = 0;
    PictureView view_{*this};
};

// How far two states of the content lie apart: the largest difference of
// one value.
double Distance(const std::vector<double>& a, const std::vector<double>& b) {
    double most = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) most = std::max(most, std::fabs(a[i] - b[i]));
    return most;
}

class ChangingFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path build = fs::path(::zavra::test::TestBinaryDir()) / ".." / "..";
        const fs::path sample = build / "samples" / "classic" / "contents";
        ASSERT_TRUE(fs::exists(sample / "zavra.xml")) << "build the sample_packages target";
        package = folder / "contents";
        fs::copy(sample, package, fs::copy_options::recursive);
        // The SWF graphic becomes a movie that plays: ffmpeg's test pattern
        // as a Sorenson video of ten pictures a second.
        const std::string swf = (package / "swf" / "2001.swf").string();
        ASSERT_EQ(std::system(("ffmpeg -v error -nostdin -y -f lavfi -i testsrc=size=160x120:rate=10 -t 4 -c:v flv1 "
                               "-g 4 -f swf '" + swf + "'")
                                  .c_str()),
                  0);
        resources = folder / "resources";
        fs::copy(build / "app" / "engine_resources", resources, fs::copy_options::recursive);
        // Flights eight times as fast as the sample asks; fades that last.
        std::ofstream(resources / "changing.json")
            << R"({"viewer.navigation.path_step_speed": 8.0, "viewer.animation.fade_in_duration": 1200.0})";

        view = std::make_shared<ZVCoreEngineView>(platform::HeadlessWindow::Create(kWidth, kHeight));
        ZVMainWindowEnvironment env;
        env.loop = &main.loop;
        env.center = &center;
        env.pictureTextures = &textures;
        env.makeViewer = ::zavra::test::BridgedViewers(folder.Path(), resources.string(), "changing.json", view, bridged);
        controller = std::make_unique<ZVMainWindowController>(ZVPathTable{}, std::nullopt,
                                                              (package / "zavra.xml").string(), std::nullopt, mute,
                                                              std::move(env));
        controller->WindowDidLoad();
        ASSERT_NE(bridged, nullptr);
        ZVApplicationMain::Parts parts;
        parts.canvas = view.get();
        parts.controller = controller.get();
        parts.activityMonitor = &monitor;
        parts.loop = &main.loop;
        parts.center = &center;
        application = std::make_unique<ZVApplicationMain>(parts);
        // The movies' time is the test's from the renderer's start.
        ASSERT_TRUE(PassesUntil([] { return render::ScaleformPlayer::Get() != nullptr; }));
        render::ScaleformPlayer::Get()->SetClock([this] { return movieMicros; });
        ASSERT_TRUE(PassesUntil([&] { return controller->IsZavraLoaded(); }));
    }

    void TearDown() override {
        if (player != nullptr) player->Hide();
        // The bars' textures go before the renderer does.
        application.reset();
        textures.Release();
        ::zavra::test::CloseBridgedWindow(center, controller, view);
    }

    bool PassesUntil(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            application->RunOnePass();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    viewer::ViewerApp& App() { return *dynamic_cast<viewer::ViewerApp*>(bridged->bridge->Viewer()); }
    // Passes until the position is reached and nothing flies for five passes.
    bool GoTo(int32_t step, int32_t action) {
        bridged->GoToActionIndexAtPathStep(action, step);
        int quiet = 0;
        return PassesUntil([&] {
            viewer::INavigationSystem* navigation = App().GetNavigationSystem();
            const bool moving = navigation == nullptr || navigation->GetInFlightObservable().Get() ||
                                App().GetViewer().GetPresentationContext().GetCameraController().IsInTransition() ||
                                bridged->CurrentPathStep() != step || bridged->CurrentActionIndex() != action;
            quiet = moving ? 0 : quiet + 1;
            return quiet >= 5;
        });
    }
    float Alpha(const std::string& id) {
        const viewer::ZObject* object = App().GetViewer().GetScene().FindById(id);
        return object != nullptr ? float(object->alpha) : -1.0f;
    }

    // The window's pixels as the last pass left them, rows from the bottom
    // (blue, green, red, alpha).
    std::vector<uint8_t> Shot() {
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
        render::Renderer::Get()->ReadPixels(render::Viewport{0, 0, kWidth, kHeight}, pixels.data());
        return pixels;
    }
    // The canvas's rows (those above the navigation bar).
    static std::vector<uint8_t> Canvas(const std::vector<uint8_t>& shot) {
        const size_t below = size_t(kHeight - kCanvasHeight) * kWidth * 4;
        return std::vector<uint8_t>(shot.begin() + std::ptrdiff_t(below), shot.end());
    }
    // The colour at a window point (from the top left).
    static std::array<int, 3> At(const std::vector<uint8_t>& shot, int x, int y) {
        const size_t i = (size_t(kHeight - 1 - y) * kWidth + size_t(x)) * 4;
        return {shot[i + 2], shot[i + 1], shot[i]};
    }

    ::zavra::test::TestFolder folder;
    fs::path package;
    fs::path resources;
    ::zavra::test::FakeMainLoop main;
    platform::NotificationCenter center;
    platform::ZVMuteController mute{center};
    ZVActivityMonitorApplication monitor{main.loop, center};
    ZVRendererPictureTextures textures;
    std::shared_ptr<ZVCoreEngineView> view;
    std::unique_ptr<ZVMainWindowController> controller;
    ::zavra::test::Bridged* bridged = nullptr;
    std::unique_ptr<ZVApplicationMain> application;
    std::unique_ptr<ColourPlayer> player;
    std::unique_ptr<viewer::LoadingIndicator> indicator;
    uint64_t movieMicros = 1000000;
};

TEST_F(ChangingFramesTest, WhatChangesWithoutTheDocumentReachesTheNextFrame) {
    struct Row {
        const char* kind;
        // Takes the window where the content shows and starts it.
        std::function<void()> arrange;
        // Between passes: changes the content (or lets it change) on some.
        std::function<void(int pass)> advance;
        // What the content is now.
        std::function<std::vector<double>()> state;
        // A difference of state the canvas must show.
        double visible;
        // Checks of a shot against the content it shows.
        std::function<void(const std::vector<uint8_t>&)> check;
        int passes;
    };
    const Row rows[] = {
        {"a video's pictures",
         [&] {
             ASSERT_TRUE(GoTo(kMediaStep, 0));
             player = std::make_unique<ColourPlayer>();
             player->SetDelegate(controller.get());
             player->Show();
         },
         [&](int pass) {
             if (pass % 2 == 1) player->Next();
         },
         [&] { return std::vector<double>{double(player->Index())}; }, 1.0,
         [&](const std::vector<uint8_t>& shot) {
             const ZVRect picture = controller->Bars().VideoPictureFrame();
             const std::array<uint8_t, 3> want = ColourPlayer::Colour(player->Index());
             const std::array<int, 3> got =
                 At(shot, int(picture.x + picture.width / 2), int(picture.y + picture.height / 2));
             for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[size_t(c)], want[size_t(c)], 2) << "picture " << player->Index();
         },
         12},
        {"a SWF movie that plays",
         [&] { ASSERT_TRUE(GoTo(kGraphicsStep, 0)); },
         // One picture of the movie on every other pass.
         [&](int pass) {
             if (pass % 2 == 1) movieMicros += 100000;
         },
         [&] { return std::vector<double>{double(movieMicros / 100000)}; }, 1.0, nullptr, 12},
        {"the loading indicator",
         [&] {
             ASSERT_TRUE(GoTo(kMediaStep, 0));
             // Over the middle of the canvas, in the scene drawn over it.
             indicator = std::make_unique<viewer::LoadingIndicator>(
                 App().GetViewer().GetPresentationContext().GetLogoScene());
             indicator->SetPosition(kWidth / 2.0, kCanvasHeight / 2.0);
             indicator->SetSize(120.0f);
         },
         // It turns once a second by the viewer's clock.
         [&](int) { std::this_thread::sleep_for(25ms); },
         [&] { return std::vector<double>{std::cos(indicator->GetAngle()), std::sin(indicator->GetAngle())}; },
         0.05, nullptr, 16},
        {"a fade along the path",
         [&] {
             ASSERT_TRUE(GoTo(kMediaStep, 0));
             ASSERT_EQ(Alpha("media_caption"), 0.0f);
             bridged->GoToNextPathStep();
         },
         [&](int) { std::this_thread::sleep_for(30ms); },
         [&] { return std::vector<double>{Alpha("media_caption")}; }, 0.02, nullptr, 60},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        row.arrange();
        if (HasFatalFailure()) return;
        // The content shows.
        application->RunOnePass();
        std::vector<uint8_t> before = Canvas(Shot());
        std::vector<double> was = row.state();
        int changes = 0;
        int steady = 0;
        for (int pass = 0; pass < row.passes; ++pass) {
            row.advance(pass);
            application->RunOnePass();
            const std::vector<uint8_t> shot = Shot();
            const std::vector<uint8_t> canvas = Canvas(shot);
            const std::vector<double> now = row.state();
            const double change = Distance(was, now);
            // A frame that still waited for a level or ran a completion may
            // draw more of what was missing.
            const render::FrameStats* stats = render::GetStats();
            const bool idle = stats != nullptr && stats->IsIdle();
            steady += change == 0.0 && idle;
            if (change == 0.0 && idle) {
                EXPECT_TRUE(canvas == before) << "pass " << pass << ": nothing changed, yet the canvas did";
            } else if (change >= row.visible) {
                ++changes;
                EXPECT_FALSE(canvas == before) << "pass " << pass << ": the content changed by " << change
                                               << ", the canvas did not";
            }
            if (row.check) row.check(shot);
            before = canvas;
            was = now;
        }
        EXPECT_GE(changes, 4) << "the content changed visibly in too few passes to tell";
        std::printf("%s: %d visible changes, %d passes without change\n", row.kind, changes, steady);
        if (player) {
            player->Hide();
            player.reset();
        }
        indicator.reset();
    }
}

// The collapsed seek bar is a strip of the navigation bar's top rows: the
// canvas above it shows the same pixels whether the seek bar is there or
// not, and the strip shows in the bar's border colour.
TEST_F(ChangingFramesTest, TheCollapsedSeekBarLeavesTheCanvasWhole) {
    ASSERT_TRUE(GoTo(0, 0));
    ASSERT_FALSE(controller->Bars().IsSliderHidden());
    application->RunOnePass();
    const std::vector<uint8_t> shown = Shot();
    controller->Bars().SetSliderHidden(true);
    application->RunOnePass();
    const std::vector<uint8_t> hidden = Shot();
    EXPECT_TRUE(Canvas(shown) == Canvas(hidden)) << "the seek bar covers canvas pixels";
    const ZVColor border = ZVColors::NavigationBarBorderColor();
    const std::array<int, 3> want = {int(border.red * 255 + 0.5), int(border.green * 255 + 0.5),
                                     int(border.blue * 255 + 0.5)};
    for (int x : {100, kWidth / 2, kWidth - 100}) {
        for (int y : {kCanvasHeight, kCanvasHeight + 1}) EXPECT_EQ(At(shown, x, y), want) << x << ", " << y;
    }
}

}  // namespace changing_frames_test
}  // namespace zavra::shell
