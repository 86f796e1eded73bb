// The main window controller over the real viewer bridge, engine and
// navigation systems, headless, on both sample packages: at every position
// of each sample's path the next button is enabled exactly where next moves
// the position (the button clicked where it is enabled; where it is not, a
// click does nothing and the arrow key's next does not move either), and
// autoplay visits every position in order before it wraps to the start.
// The positions are counted from the document by Python's XML parser.
// Sound files of gigabytes without any sound in them neither delay the
// presentation nor stall its frames.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "engine/Engine.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/HeadlessWindow.h"
#include "shell/ZVMainWindowController.h"
#include "tests/TestPaths.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/shell/BridgedViewer.h"
#include "tests/shell/FakeClock.h"
#include "viewer/ViewerApp.h"
#include "viewer/navigation/INavigationSystem.h"

namespace zavra::shell {
namespace main_window_samples_test {

namespace fs = std::filesystem;
using Position = std::pair<int64_t, int64_t>;

std::string Describe(const Position& p) { return "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")"; }

// Every position of the sample's path in order: at each step, 0 to its
// number of actions played.
std::vector<Position> DocumentPositions(const std::string& document) {
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "steps = E.parse(sys.argv[1]).getroot().find('path/array')\n"
        "print(' '.join(str(len(s.findall('actions/array/*'))) for s in steps))\n";
    std::string counts;
    if (FILE* pipe = popen(("/usr/bin/python3 -c \"" + script + "\" '" + document + "'").c_str(), "r")) {
        char buffer[512];
        for (size_t n = 0; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) counts.append(buffer, n);
        pclose(pipe);
    }
    std::istringstream in(counts);
    std::vector<Position> positions;
    int64_t step = 0;
    for (int64_t actions = 0; in >> actions; ++step) {
        for (int64_t a = 0; a <= actions; ++a) positions.emplace_back(step, a);
    }
    return positions;
}

using test::Bridged;

class MainWindowOnTheSamples : public ::testing::Test {
protected:
    void TearDown() override { ::zavra::test::CloseBridgedWindow(center, controller, view); }

    // The controller over a bridge over a headless canvas, the sample open
    // and loaded, the camera at rest on the first position. Flights and
    // fades run eight times as fast as the sample asks, which changes no
    // position.
    void Open(const std::string& document) {
        const std::string resources = folder / "resources";
        fs::create_directories(resources);
        std::ofstream(resources + "/fast.json")
            << R"({"viewer.navigation.path_step_speed": 8.0, "viewer.animation.fade_in_duration": 60.0,)"
            << R"( "viewer.animation.fade_out_duration": 60.0})";
        view = std::make_shared<ZVCoreEngineView>(platform::HeadlessWindow::Create(320, 180));
        ZVMainWindowEnvironment env;
        env.loop = &main.loop;
        env.center = &center;
        env.makeViewer = ::zavra::test::BridgedViewers(folder.Path(), resources, "fast.json", view, bridged);
        controller = std::make_unique<ZVMainWindowController>(ZVPathTable{}, std::nullopt, document, std::nullopt,
                                                              mute, std::move(env));
        controller->WindowDidResize({800, 600}, 1.0);
        controller->WindowDidLoad();
        ASSERT_NE(bridged, nullptr);
        ASSERT_TRUE(FramesUntil([&] { return controller->IsZavraLoaded(); }));
        ASSERT_TRUE(Settle());
    }

    void Frame() {
        const auto started = std::chrono::steady_clock::now();
        view->DrawFrame();
        view->Present();
        longestFrame = std::max(longestFrame, std::chrono::steady_clock::now() - started);
    }
    bool FramesUntil(const std::function<bool()>& done, int limit = 3000) {
        for (int i = 0; i < limit; ++i) {
            Frame();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    Position Current() { return {bridged->CurrentPathStep(), bridged->CurrentActionIndex()}; }
    // Frames until a queued request has run (the navigator runs it in the
    // second update after it was queued) and then nothing flies, fades or
    // moves the path position for five frames in a row.
    bool Settle() {
        auto* app = dynamic_cast<viewer::ViewerApp*>(bridged->bridge->Viewer());
        if (app == nullptr) return false;
        int quiet = 0;
        int frames = 0;
        Position last = Current();
        return FramesUntil([&] {
            viewer::INavigationSystem* navigation = app->GetNavigationSystem();
            const bool moving = navigation == nullptr || navigation->GetInFlightObservable().Get() ||
                                app->GetViewer().GetPresentationContext().GetCameraController().IsInTransition();
            const Position now = Current();
            quiet = moving || now != last ? 0 : quiet + 1;
            last = now;
            return ++frames >= 4 && quiet >= 5;
        });
    }
    // A left click on the next button, through the bars.
    void ClickNext() {
        const ZVRect f = controller->NavigationBar().GetButton(ZVNavigationButton::Next).frame;
        ASSERT_FALSE(f.IsEmpty());
        for (uint64_t type : {platform::EventType::MouseDown, platform::EventType::MouseUp}) {
            platform::Event e;
            e.type = type;
            e.mouse = platform::Event::Mouse{int32_t(f.x + f.width / 2), int32_t(f.y + f.height / 2), 0, 0, 0, 0};
            e.button = platform::MouseButton::Left;
            controller->Bars().HandleEvent(e);
        }
    }

    ::zavra::test::TestFolder folder;
    test::FakeMainLoop main;
    platform::NotificationCenter center;
    platform::ZVMuteController mute{center};
    std::shared_ptr<ZVCoreEngineView> view;
    std::unique_ptr<ZVMainWindowController> controller;
    Bridged* bridged = nullptr;
    // The longest frame drawn so far.
    std::chrono::steady_clock::duration longestFrame{};
};

TEST_F(MainWindowOnTheSamples, NextIsEnabledWhereItMovesAndAutoplayVisitsEveryPositionBeforeItWraps) {
    const fs::path samples = fs::path(::zavra::test::TestBinaryDir()) / ".." / ".." / "samples";
    for (const char* name : {"classic", "topics"}) {
        SCOPED_TRACE(name);
        const std::string document = (samples / name / "contents" / "zavra.xml").string();
        const std::vector<Position> positions = DocumentPositions(document);
        ASSERT_GT(positions.size(), 10u) << document;
        Open(document);
        if (HasFatalFailure()) return;
        ASSERT_EQ(Current(), positions.front());

        // By hand: the button where it is enabled, the arrow key's next (the
        // navigator's) where it is not.
        std::vector<Position> walked{Current()};
        for (size_t moves = 0; moves <= positions.size(); ++moves) {
            const Position before = Current();
            const bool enabled = controller->NavigationBar().GetButton(ZVNavigationButton::Next).enabled;
            ClickNext();
            if (!enabled) {
                ASSERT_TRUE(Settle());
                EXPECT_EQ(Current(), before) << "a click on the disabled button moved the path";
                bridged->GoToNextPathStep();
            }
            ASSERT_TRUE(Settle());
            const bool moved = Current() != before;
            EXPECT_EQ(enabled, moved) << "next at " << Describe(before);
            if (!moved) break;
            walked.push_back(Current());
        }
        EXPECT_EQ(walked, positions);

        // Autoplay from the start: one position per period, every one of
        // them, then back to the start.
        bridged->GoToActionIndexAtPathStep(0, 0);
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Current(), positions.front());
        controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay4Seconds);
        std::vector<Position> played;
        for (size_t firing = 0; firing < positions.size(); ++firing) {
            main.Advance(4.0);
            ASSERT_TRUE(Settle());
            played.push_back(Current());
        }
        std::vector<Position> expected(positions.begin() + 1, positions.end());
        expected.push_back(positions.front());
        EXPECT_EQ(played, expected);
        controller->SetAutoplayInterval(ZVMainWindowController::kAutoplayOff);
        TearDown();
    }
}

// The classic sample with its background sound and its first step's voice
// replaced by files of 2 GiB without any sound (sparse: they cost no disk).
// Reading such a file whole on the frame thread held the first frame for
// 19 seconds and froze stepping back to the voice's step. Now the package
// opens in about the time the sample itself takes, stepping onto the
// voice's step and away again keeps every frame about as short as on the
// sample, and the log names each file that cannot be played.
TEST_F(MainWindowOnTheSamples, HugeSoundFilesWithoutSoundDelayNoFrame) {
    using Seconds = std::chrono::duration<double>;
    const fs::path sample = fs::path(::zavra::test::TestBinaryDir()) / ".." / ".." / "samples" / "classic" / "contents";
    const fs::path huge = folder / "huge";
    fs::copy(sample, huge, fs::copy_options::recursive);
    const fs::path music = huge / "sounds" / "3001.mp3";
    const fs::path voice = huge / "sounds" / "3002.mp3";
    for (const fs::path& sound : {music, voice}) {
        ASSERT_TRUE(fs::remove(sound));
        std::ofstream(sound).close();
        fs::resize_file(sound, uintmax_t(2) << 30);
    }
    struct Run {
        double open = 0.0;
        double longestStepFrame = 0.0;
    };
    // Sounds play (SDL's silent driver) unless the run chose a driver.
    ::setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::zavra::test::LogCapture log;
    const auto run = [&](const fs::path& package, Run& measured) {
        const auto started = std::chrono::steady_clock::now();
        Open((package / "zavra.xml").string());
        if (HasFatalFailure()) return;
        measured.open = Seconds(std::chrono::steady_clock::now() - started).count();
        // Away from the voice's step and back onto it, twice.
        longestFrame = {};
        for (int i = 0; i < 2; ++i) {
            bridged->GoToNextPathStep();
            ASSERT_TRUE(Settle());
            ASSERT_EQ(Current(), Position(1, 0));
            bridged->GoToPreviousPathStep();
            ASSERT_TRUE(Settle());
            ASSERT_EQ(Current(), Position(0, 0));
        }
        // Frames go on while the voice's file is given up on (a sound left
        // before that is let go without a word).
        if (package == huge) {
            const std::string named = "ERROR|zavra_log:core|Failed to play '" + voice.string() + "'";
            EXPECT_TRUE(FramesUntil([&] {
                const std::vector<std::string> lines = log.Snapshot();
                return std::any_of(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return line.rfind(named, 0) == 0; });
            }));
        }
        measured.longestStepFrame = Seconds(longestFrame).count();
        TearDown();
    };
    Run normal, withHugeSounds;
    run(sample, normal);
    if (HasFatalFailure()) return;
    run(huge, withHugeSounds);
    if (HasFatalFailure()) return;
    std::printf("open: %.3f s with the sample's sounds, %.3f s with the huge files; longest frame while stepping: "
                "%.3f s and %.3f s\n",
                normal.open, withHugeSounds.open, normal.longestStepFrame, withHugeSounds.longestStepFrame);
    EXPECT_LT(withHugeSounds.open, normal.open * 1.5 + 0.5);
    EXPECT_LT(withHugeSounds.longestStepFrame, normal.longestStepFrame + 0.3);
    const std::string named = "ERROR|zavra_log:core|Failed to play '" + music.string() + "', error: '";
    const std::vector<std::string> lines = log.Snapshot();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind(named, 0) == 0; }))
        << named << " in " << ::testing::PrintToString(lines);
}

}  // namespace main_window_samples_test
}  // namespace zavra::shell
