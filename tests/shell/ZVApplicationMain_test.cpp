// The main loop's routing over a canvas on a headless window: what the bars
// take never reaches the engine's queue, keys behind a video go to the
// window, window-level keys, and the end of the loop.

#include "shell/ZVApplicationMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/platform/EventQueue.h"
#include "platform/linux/HeadlessWindow.h"
#include "shell/ZVNotifications.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/ShellEvents.h"

#include <SDL2/SDL.h>

namespace zavra::shell {
namespace zvapplication_main_test {

using platform::Event;
namespace EventType = platform::EventType;

using test::KeyEvent;
using test::PointerEvent;

// The event queue is shared by the whole process, so it has to be emptied between steps. The types
// come back in the order they were queued, and a second call straight after returns an empty list,
// so a check sees just what was queued since the last drain.
std::vector<uint64_t> DrainQueue() {
    std::vector<uint64_t> types;
    Event e;
    while (platform::PollEvent(e)) types.push_back(e.type);
    return types;
}

// The application gets raw pointers to the other members, and the controller gets pointers to the
// loop and the centre. Members are destroyed in reverse order of declaration, so the application
// goes first and the loop and centre last. Keep that order when adding a member.
class ApplicationMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto window = platform::HeadlessWindow::Create(800, 600);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test dereferences
        // the application that was never built. TearDown still runs, which is fine since it
        // touches the queue alone.
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        canvas = std::make_shared<ZVCoreEngineView>(std::move(window));
        ZVMainWindowEnvironment env;
        env.loop = &main.loop;
        env.center = &center;
        // Calls handed to deliver wait in the fake loop's queue instead of running on the spot.
        env.deliver = [this](std::function<void()> call) { main.loop.Post(std::move(call)); };
        controller = std::make_unique<ZVMainWindowController>(ZVPathTable{}, std::nullopt, "/none/zavra.xml",
                                                              std::nullopt, mute, env);
        controller->WindowDidLoad();
        // Parts carries no ownership: the fixture keeps the canvas and controller alive through
        // its smart pointers for as long as the application exists.
        ZVApplicationMain::Parts parts;
        parts.canvas = canvas.get();
        parts.controller = controller.get();
        parts.activityMonitor = &monitor;
        parts.loop = &main.loop;
        parts.center = &center;
        application = std::make_unique<ZVApplicationMain>(parts);
        // Whatever the set-up itself queued is thrown away, or the first count in a test would be
        // too high.
        DrainQueue();
    }
    void TearDown() override { DrainQueue(); }

    test::FakeMainLoop main;
    platform::NotificationCenter center;
    platform::ZVMuteController mute{center};
    ZVActivityMonitorApplication monitor{main.loop, center};
    std::shared_ptr<ZVCoreEngineView> canvas;
    std::unique_ptr<ZVMainWindowController> controller;
    std::unique_ptr<ZVApplicationMain> application;
};

TEST_F(ApplicationMainTest, TheWindowIsLaidOutFromItsCanvasSize) {
    const ZVRect bar = controller->NavigationBar().Frame();
    // The origin is the top left corner and y grows downwards, so a bar along the bottom starts at
    // 600 minus its height. Both expected sizes come from the 800 by 600 headless window.
    EXPECT_EQ(bar, (ZVRect{0, 600 - ZVNavigationBarView::kHeight, 800, ZVNavigationBarView::kHeight}));
    EXPECT_EQ(controller->Window().ContentView().Bounds(), (ZVSize{800, 600}));
}

TEST_F(ApplicationMainTest, EventsOverTheBarsNeverReachTheCanvas) {
    const struct {
        Event record;
        bool canvas;
    } cases[] = {
        {PointerEvent(EventType::MouseDown, 400, 300), true},
        {PointerEvent(EventType::MouseUp, 400, 300), true},
        {PointerEvent(EventType::MouseWheel, 400, 300), true},
        {PointerEvent(EventType::MouseDown, 400, 590), false},
        {PointerEvent(EventType::MouseUp, 400, 590), false},
        {PointerEvent(EventType::MouseWheel, 700, 580), false},
        {PointerEvent(EventType::MouseMove, 10, 590), false},
        {KeyEvent(EventType::KeyDown, platform::KeyCode::Right), true},
        {KeyEvent(EventType::KeyUp, platform::KeyCode::Right), true},
    };
    for (const auto& c : cases) {
        application->Dispatch(c.record);
        // Draining after each record ties the count to that record: 1 if it was passed on to the
        // queue, 0 if the bars kept it.
        const std::vector<uint64_t> queued = DrainQueue();
        EXPECT_EQ(queued.size(), c.canvas ? 1u : 0u) << std::hex << c.record.type << std::dec << " at "
                                                     << c.record.mouse.x << "," << c.record.mouse.y;
    }
}

TEST_F(ApplicationMainTest, APressOnAButtonKeepsItsReleaseFromTheCanvas) {
    // Pressed on the settings button, released over the canvas.
    const ZVRect settings = controller->NavigationBar().GetButton(ZVNavigationButton::Settings).frame;
    // Five pixels in from the frame's corner lands inside the button wherever the bar's layout
    // puts it.
    application->Dispatch(PointerEvent(EventType::MouseDown, int32_t(settings.x + 5), int32_t(settings.y + 5)));
    application->Dispatch(PointerEvent(EventType::MouseMove, 300, 200));
    application->Dispatch(PointerEvent(EventType::MouseUp, 300, 200));
    // The check covers the move as well as the release: both lie over the canvas, yet belong to
    // the press that began on the bar.
    EXPECT_TRUE(DrainQueue().empty());
}

TEST_F(ApplicationMainTest, KeysBehindAVideoPutItAwayInsteadOfReachingTheCanvas) {
    auto player = controller->CreateMediaPlayer(platform::kPlayerMovie);
    player->Show();
    ASSERT_TRUE(controller->IsShowingVideo());
    application->Dispatch(KeyEvent(EventType::KeyDown, platform::KeyCode::Right));
    application->Dispatch(KeyEvent(EventType::KeyUp, platform::KeyCode::Right));
    // The queue is read after both press and release, so neither half of the keystroke may slip
    // through while the video is being put away.
    EXPECT_TRUE(DrainQueue().empty());
    EXPECT_FALSE(controller->IsShowingVideo());
    // With the video gone, the same key takes its normal path again and shows up in the queue.
    application->Dispatch(KeyEvent(EventType::KeyDown, platform::KeyCode::Right));
    EXPECT_EQ(DrainQueue(), (std::vector<uint64_t>{EventType::KeyDown}));
}

TEST_F(ApplicationMainTest, EveryRecordCountsAsActivity) {
    main.clock.Set(main.clock.Now() + 1);
    application->Dispatch(PointerEvent(EventType::MouseDown, 400, 590));  // the bars'
    main.clock.Set(main.clock.Now() + 2);
    application->Dispatch(KeyEvent(EventType::KeyDown, platform::KeyCode::Left));  // the canvas's
    // Counted from the start, the press comes at 1 s and the key at 3 s. The sum is the gap
    // between them, 3 - 1 = 2, without the second before the first record. It can only come out so
    // if the press kept by the bars was noted too.
    EXPECT_DOUBLE_EQ(monitor.ActiveTime(), 2.0);
}

TEST_F(ApplicationMainTest, WindowKeysActOnTheWindowOnly) {
    using K = ZVApplicationMain::WindowKey;
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_F11), K::ToggleFullScreen);
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_ESCAPE), K::Escape);
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_PAGEDOWN), K::SeekBarIncrement);
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_PAGEUP), K::SeekBarDecrement);
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_RIGHT), K::None);
    EXPECT_EQ(ZVApplicationMain::WindowKeyFor(SDLK_a), K::None);

    std::vector<std::string> seen;
    std::vector<platform::NotificationCenter::Token> tokens;
    for (const char* name : {kWindowDidEnterFullScreenNotification, kWindowDidExitFullScreenNotification}) {
        tokens.push_back(center.AddObserver(name, nullptr, [&](const platform::Notification& n) { seen.push_back(n.name); }));
    }
    // Escape in a window is the canvas's key, not the window's.
    EXPECT_FALSE(application->HandleWindowKey(K::Escape));
    EXPECT_TRUE(application->HandleWindowKey(K::ToggleFullScreen));
    EXPECT_TRUE(application->IsFullScreen());
    // The result tells whether the window took the key. Escape gave false in a window and gives
    // true here, because there is now a full screen to leave.
    EXPECT_TRUE(application->HandleWindowKey(K::Escape));
    EXPECT_FALSE(application->IsFullScreen());
    EXPECT_EQ(seen, (std::vector<std::string>{kWindowDidEnterFullScreenNotification,
                                              kWindowDidExitFullScreenNotification}));
}

TEST_F(ApplicationMainTest, ThePassAfterTheEndAnnouncesItOnce) {
    int announced = 0;
    auto token = center.AddObserver(kApplicationWillTerminateNotification, nullptr,
                                    [&](const platform::Notification&) { ++announced; });
    EXPECT_TRUE(application->RunOnePass());
    application->Terminate();
    // RunOnePass returns whether the loop should go on. The extra pass after the end makes sure
    // that it stays false and that the notification is not posted a second time.
    EXPECT_FALSE(application->RunOnePass());
    EXPECT_FALSE(application->RunOnePass());
    EXPECT_EQ(announced, 1);
}

}  // namespace zvapplication_main_test
}  // namespace zavra::shell
