// The main window controller over a recording viewer bridge: window set-up,
// the buttons' enabling by path position, the controls the package's sound
// asks for, loading and navigation notifications, autoplay through every
// action of every step, mute over real sound players, the player factory
// and videos shown over the canvas, links, and the end of the application.

#include "shell/ZVMainWindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/linux/ZVAudioPlayer.h"
#include "platform/linux/ZVMoviePlayer.h"
#include "shell/ZVNotifications.h"
#include "tests/platform/linux/MediaFixtures.h"
#include "tests/shell/FakeClock.h"

namespace zavra::shell {
namespace zvmain_window_controller_test {

using platform::Notification;

// A presentation path as the navigation system walks it: `actions[s]` is the
// number of actions of step s, and step s has the positions (s, 0), nothing
// played, to (s, actions[s]), all played. Next plays the step's next action
// or goes to the start of the next step; GoToActionIndexAtPathStep jumps.
// Each move reports the new position to the controller, as the bridge does.
class RecordingViewer final : public ZVMainWindowViewer {
public:
    // The log is held by reference and shared with the notification log, so it has to outlive the
    // viewer. The fixture declares it ahead of the controller that owns the viewer, and members
    // are destroyed in reverse order.
    explicit RecordingViewer(std::vector<std::string>& log) : log_(log) {}

    // One entry per step, so the size is the path length: three steps of one action each until
    // Load replaces them.
    std::vector<int64_t> actions{1, 1, 1};
    int64_t status = 0;
    int32_t step = 0;
    int32_t action = 0;
    // Not owned. Load and MoveTo call it without a check, so the factory that makes the viewer
    // sets it before any test drives the viewer.
    ZVMainWindowController* delegate = nullptr;
    bool openResult = true;

    // The status is stored before the report, so a controller that asks LoadingStatus() during the
    // callback already reads 4. The position is left alone: after a second Load, step and action
    // still hold the old path's values until MoveTo is called.
    void Load(std::vector<int64_t> pathActions) {
        actions = std::move(pathActions);
        status = 4;
        delegate->ZavraViewerDidChangeLoadingStatus(4);
    }
    // The position is stored first and reported second, so a controller that asks
    // CurrentPathStep() or CurrentActionIndex() from inside the callback gets the new values.
    // Nothing is checked here: the step must exist in actions, since GoToNextPathStep indexes with
    // it.
    void MoveTo(int32_t newStep, int32_t newAction) {
        step = newStep;
        action = newAction;
        delegate->ZavraViewerDidNavigateToPathPosition(step, action);
    }

    bool OpenZavra(const std::string& path, const std::string& oid) override {
        log_.push_back("open " + path + " '" + oid + "'");
        return openResult;
    }
    void GoToOverview() override { log_.push_back("overview"); }
    void ZoomIn() override { log_.push_back("zoom in"); }
    void ZoomOut() override { log_.push_back("zoom out"); }
    // With actions {2, 1} repeated calls go 0.0, 0.1, 0.2, 1.0, 1.1. A further call is logged but
    // neither moves nor reports anything. There is no wrap here, so the return to 0.0 that the
    // autoplay test sees must come from the controller through GoToActionIndexAtPathStep.
    void GoToNextPathStep() override {
        log_.push_back("next");
        // Strictly less: the index equal to the action count is itself a position, the one with
        // everything played, and the move from there leads to the next step.
        if (action < actions[size_t(step)]) {
            MoveTo(step, action + 1);
        } else if (step + 1 < int32_t(actions.size())) {
            MoveTo(step + 1, 0);
        }
    }
    // Only logged; the position stays. Tests that press the previous button can check that the
    // call arrived, not where it leads.
    void GoToPreviousPathStep() override { log_.push_back("previous"); }
    // The action comes first and the step second, the reverse of MoveTo, hence the swap below. The
    // log has the step first: the arguments (0, 3) are written as "go to 3.0".
    void GoToActionIndexAtPathStep(int32_t a, int32_t s) override {
        log_.push_back("go to " + std::to_string(s) + "." + std::to_string(a));
        MoveTo(s, a);
    }
    // A step outside the path has no actions, so the controller may ask about the step before the
    // first or after the last without an index going out of bounds.
    int64_t NumberOfActionsAtPathStep(int64_t s) override {
        return s >= 0 && s < int64_t(actions.size()) ? actions[size_t(s)] : 0;
    }
    int64_t PathLength() override { return int64_t(actions.size()); }
    int64_t CurrentPathStep() override { return step; }
    int64_t CurrentActionIndex() override { return action; }
    int64_t LoadingStatus() override { return status; }
    void Stop() override { log_.push_back("stop"); }

private:
    std::vector<std::string>& log_;
};

// Every notification the controller posts, by name, in order, with its
// sender; the log shared with the viewer shows their order among its calls.
struct NotificationLog {
    // Each observer captures this object and the shared log by reference. The object must
    // therefore stay where it was built, neither copied nor moved, and the log must live as long
    // as notifications can arrive.
    NotificationLog(platform::NotificationCenter& center, std::vector<std::string>& log) {
        for (const char* name :
             {kZavraLoadingDidBeginNotification, kZavraLoadingDidEndNotification, kNextButtonDidPressNotification,
              kPreviousButtonDidPressNotification, kSettingsButtonDidPressNotification, kSeekbarDidChangeNotification,
              kDidNavigateToPathStepNotification, kAutoplayDidChangeNotification, kDidOpenURLNotification,
              kDidOpenVideoNotification}) {
            tokens.push_back(center.AddObserver(name, nullptr, [this, &log](const Notification& n) {
                received.push_back(n);
                // The name also goes into the log the viewer writes its calls to. That is how a
                // test can tell that a button's notification came before the call it leads to.
                log.push_back(n.name);
            }));
        }
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& n : received) names.push_back(n.name);
        return names;
    }
    std::vector<Notification> received;
    std::vector<platform::NotificationCenter::Token> tokens;
};

// The order of the members matters: the controller is last, so it is destroyed first, while the
// loop, the notification centre, the mute controller and the log it reaches are still alive. A
// test calls Make, then WindowDidLoad, and only then Load or MoveTo, which go through the viewer
// pointer.
class MainWindowControllerTest : public ::testing::Test {
protected:
    // Can be called again within a test. Each call replaces the controller and starts a new viewer
    // at 0.0, while log, notes and registered keep what they had, so tests clear them where it
    // matters. Passing nullopt means a package without metadata, which is different from the
    // default, metadata with nothing filled in.
    void Make(std::optional<ZVPortableZavraMetadata> metadata = ZVPortableZavraMetadata{}) {
        ZVMainWindowEnvironment env;
        env.loop = &main.loop;
        env.center = &center;
        // Ownership goes to the caller; the fixture keeps a plain pointer to drive the viewer from
        // the outside. The delegate is set before the viewer is handed over, because the viewer
        // reports through it.
        env.makeViewer = [this](const ZVPathTable& paths, const std::optional<std::string>& configFile,
                                bool useSharedAssets, ZVMainWindowController& delegate) {
            // A missing configuration file is written as a dash. With the six paths and the file
            // name given below, and shared assets off, the entry reads "make viewer 6
            // zavra-viewer.json own".
            log.push_back("make viewer " + std::to_string(paths.size()) + " " + configFile.value_or("-") + " " +
                          (useSharedAssets ? "shared" : "own"));
            auto made = std::make_unique<RecordingViewer>(log);
            made->delegate = &delegate;
            viewer = made.get();
            return made;
        };
        // Every registration is kept, null included, since a null at the end is how the last test
        // sees that the controller has withdrawn itself.
        env.registerServices = [this](ZVMainWindowController* c) { registered.push_back(c); };
        env.openURLWithSystem = [this](const std::string& url) {
            opened.push_back(url);
            return true;
        };
        // Pages of hosted videos are recorded rather than opened, so no browser starts during the
        // tests.
        env.hostedVideoHost.openPage = [this](const std::string& url) {
            pages.push_back(url);
            return true;
        };
        // Calls handed over for the main thread wait in the fake loop until the test runs it. A
        // test that expects one has to turn the loop itself, as the voice-over test does with
        // RunDue.
        env.deliver = [this](std::function<void()> call) { main.loop.Post(std::move(call)); };
        controller = std::make_unique<ZVMainWindowController>(
            ZVPathTable{{"a", "/a"}, {"b", "/b"}, {"c", "/c"}, {"d", "/d"}, {"e", "/e"}, {"f", "/f"}},
            std::string("zavra-viewer.json"), "/package/contents/zavra.xml", std::move(metadata), mute, env);
        // The bars need a size before their buttons have frames to click. The coordinates in the
        // tests rest on these 800 by 600 points: y 580 is close to the bottom edge, y 200 is well
        // inside the canvas.
        controller->WindowDidResize({800, 600}, 1.0);
    }
    void Load(std::vector<int64_t> actions) { viewer->Load(std::move(actions)); }
    // A left click at the centre of a navigation-bar button, through the bars.
    void Click(ZVNavigationButton which) {
        // The frame is read at the moment of the click, because the layout depends on which
        // buttons are shown. A button without a frame fails here, but the assertion only leaves
        // this helper, so the calling test goes on.
        const ZVRect f = controller->NavigationBar().GetButton(which).frame;
        ASSERT_FALSE(f.IsEmpty());
        ClickAt(int32_t(f.x + f.width / 2), int32_t(f.y + f.height / 2));
    }
    // A press and a release at the same point. Both must be taken by the bars, so this helper only
    // suits points on a control or on a shown video; an event over the bare canvas is not consumed
    // and would fail the expectation.
    void ClickAt(int32_t x, int32_t y) {
        for (uint64_t type : {platform::EventType::MouseDown, platform::EventType::MouseUp}) {
            platform::Event e;
            e.type = type;
            e.mouse = platform::Event::Mouse{x, y, 0, 0, 0, 0};
            e.button = platform::MouseButton::Left;
            EXPECT_TRUE(controller->Bars().HandleEvent(e));
        }
    }
    // The reference points into the current controller's bar, so it must not be kept across
    // another Make.
    const ZVNavigationBarView::Button& ButtonOf(ZVNavigationButton which) {
        return controller->NavigationBar().GetButton(which);
    }

    test::FakeMainLoop main;
    platform::NotificationCenter center;
    platform::ZVMuteController mute{center};
    std::vector<std::string> log;
    // Built from center and log, so it has to be declared after both.
    NotificationLog notes{center, log};
    std::vector<ZVMainWindowController*> registered;
    std::vector<std::string> opened;
    std::vector<std::string> pages;
    // Not owned: it points at the viewer of the controller made last, and is not to be used once
    // that controller has let its viewer go.
    RecordingViewer* viewer = nullptr;
    std::unique_ptr<ZVMainWindowController> controller;
};

TEST_F(MainWindowControllerTest, SettingUpTheWindowOpensThePresentationWithTheControlsAtRest) {
    ZVPortableZavraMetadata metadata;
    metadata.title = "Quarterly figures";
    Make(metadata);
    controller->WindowDidLoad();
    EXPECT_EQ(controller->Title(), "Quarterly figures");
    // Exactly one entry: setting up the window registers the controller once and with its own
    // address.
    EXPECT_EQ(registered, (std::vector<ZVMainWindowController*>{controller.get()}));
    // The bridge is made over the canvas with the package's own assets, the
    // loading announced, then the document opened with an empty id.
    EXPECT_EQ(log, (std::vector<std::string>{"make viewer 6 zavra-viewer.json own", kZavraLoadingDidBeginNotification,
                                             "open /package/contents/zavra.xml ''"}));
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Next).enabled);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Previous).enabled);
    const ZVPathSlider& slider = controller->PathSlider();
    // The step count is known only after loading, so the seek bar starts with none and stays
    // hidden, although it is already enabled.
    EXPECT_EQ(slider.Steps(), 0);
    EXPECT_EQ(slider.ExpandedKnobSize(), (ZVSize{26, 30}));
    EXPECT_EQ(slider.CollapsedBarHeight(), 2.0);
    EXPECT_EQ(slider.barColor, ZVColors::SeekBarColor());
    EXPECT_EQ(slider.bezelColor, ZVColors::NavigationBarBorderColor());
    EXPECT_TRUE(slider.IsEnabled());
    EXPECT_TRUE(controller->Bars().IsSliderHidden());
    EXPECT_TRUE(controller->IsCanvasHidden());
    EXPECT_FALSE(controller->IsCanvasFirstResponder());
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplayOff);
}

TEST_F(MainWindowControllerTest, WithoutMetadataTheTitleFallsBackAndOnlySettingsShow) {
    Make(std::nullopt);
    controller->WindowDidLoad();
    EXPECT_EQ(controller->Title(), "Zavra");
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Mute).hidden);
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Play).hidden);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Settings).hidden);
}

TEST_F(MainWindowControllerTest, TheSoundOfThePackageDecidesPlayMuteAndSettings) {
    // Voice-over alone decides between the play button and the settings button, which never appear
    // together here; either kind of sound brings the mute button. With music only there is no play
    // button, so mute moves to x 0. The -1 in the last row is not compared, because mute is hidden
    // there.
    const struct {
        bool voiceOver;
        bool music;
        bool playShown;
        bool muteShown;
        bool settingsShown;
        double muteX;  // the bar starts at x 0; the play button is 44 wide
    } cases[] = {
        {true, true, true, true, false, 44},
        {true, false, true, true, false, 44},
        {false, true, false, true, true, 0},
        {false, false, false, false, true, -1},
    };
    // The metadata is given at construction, so every row needs a controller of its own.
    for (const auto& c : cases) {
        ZVPortableZavraMetadata metadata;
        metadata.hasVoiceOver = c.voiceOver;
        metadata.hasBackgroundMusic = c.music;
        Make(metadata);
        controller->WindowDidLoad();
        SCOPED_TRACE(testing::Message() << "voice-over " << c.voiceOver << ", music " << c.music);
        EXPECT_EQ(!ButtonOf(ZVNavigationButton::Play).hidden, c.playShown);
        EXPECT_EQ(!ButtonOf(ZVNavigationButton::Mute).hidden, c.muteShown);
        EXPECT_EQ(!ButtonOf(ZVNavigationButton::Settings).hidden, c.settingsShown);
        if (c.muteShown) {
            EXPECT_EQ(ButtonOf(ZVNavigationButton::Mute).frame.x, c.muteX);
        }
    }
}

TEST_F(MainWindowControllerTest, NextAndPreviousAreEnabledByThePathPosition) {
    Make();
    controller->WindowDidLoad();
    Load({2, 1, 3});
    // Next is off only at 2.3, the last step with all three of its actions played; at 2.2 one
    // action is still to come. Previous is off only at 0.0. At 1.0 nothing of the step has been
    // played, yet previous stays on because step 0 lies before it.
    const struct {
        int32_t step;
        int32_t action;
        bool next;
        bool previous;
    } cases[] = {
        {0, 0, true, false}, {0, 1, true, true}, {0, 2, true, true}, {1, 0, true, true},
        {1, 1, true, true},  {2, 2, true, true}, {2, 3, false, true},
    };
    for (const auto& c : cases) {
        viewer->MoveTo(c.step, c.action);
        EXPECT_EQ(ButtonOf(ZVNavigationButton::Next).enabled, c.next) << c.step << "." << c.action;
        EXPECT_EQ(ButtonOf(ZVNavigationButton::Previous).enabled, c.previous) << c.step << "." << c.action;
    }
    // A path of one step with one action: next plays it, then there is
    // nowhere to go; one step without actions has nowhere to go at all.
    Load({1});
    // The viewer still stands at 2.3 from the last row, a position the new path of one step does
    // not have. It is moved to the start before the buttons are read.
    viewer->MoveTo(0, 0);
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Next).enabled);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Previous).enabled);
    viewer->MoveTo(0, 1);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Next).enabled);
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Previous).enabled);
    Load({0});
    viewer->MoveTo(0, 0);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Next).enabled);
    EXPECT_FALSE(ButtonOf(ZVNavigationButton::Previous).enabled);
}

TEST_F(MainWindowControllerTest, LoadingEndsWithTheCanvasShownAndTheSeekBarSized) {
    Make();
    controller->WindowDidLoad();
    for (int64_t status : {1, 2, 3}) {
        // The viewer's own status is changed together with the report, so the controller finds the
        // same value whether it uses the argument or asks the viewer. The viewer's Load cannot be
        // used for this, as it goes straight to 4.
        viewer->status = status;
        controller->ZavraViewerDidChangeLoadingStatus(status);
        EXPECT_TRUE(controller->IsCanvasHidden());
        EXPECT_TRUE(controller->Bars().IsSliderHidden());
    }
    Load({1, 2, 1, 1});
    EXPECT_FALSE(controller->IsCanvasHidden());
    EXPECT_TRUE(controller->IsCanvasFirstResponder());
    EXPECT_FALSE(controller->Bars().IsSliderHidden());
    EXPECT_EQ(controller->PathSlider().Steps(), 4);
    ASSERT_EQ(notes.received.back().name, kZavraLoadingDidEndNotification);
    // The length announced counts steps, not actions: the path {1, 2, 1, 1} has five actions but
    // four steps.
    EXPECT_EQ(notes.received.back().IntegerValue(kPathLengthKey), 4);
    // No move has been reported yet, so the end of loading must itself bring the buttons up to
    // date for the position 0.0.
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Next).enabled);

    // The pointer decides between the hairline and the full seek bar.
    EXPECT_TRUE(controller->PathSlider().IsCollapsed());
    controller->Window().PointerMoved(400, 580);
    EXPECT_FALSE(controller->PathSlider().IsCollapsed());
    controller->Window().PointerMoved(400, 200);
    EXPECT_TRUE(controller->PathSlider().IsCollapsed());
}

TEST_F(MainWindowControllerTest, APathOfNoStepsKeepsTheSeekBarHidden) {
    Make();
    controller->WindowDidLoad();
    // Loading succeeds with nothing to walk through: the canvas appears as usual, but a seek bar
    // without steps would have nothing to pick.
    Load({});
    EXPECT_TRUE(controller->Bars().IsSliderHidden());
    EXPECT_FALSE(controller->IsCanvasHidden());
}

TEST_F(MainWindowControllerTest, ANewPositionIsAnnouncedAndMovesTheSeekBar) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1, 1, 1, 1});
    viewer->MoveTo(3, 0);
    ASSERT_EQ(notes.received.back().name, kDidNavigateToPathStepNotification);
    EXPECT_EQ(notes.received.back().IntegerValue(kPathStepKey), 3);
    // The seek bar's value is the step index counted from zero, the same number the notification
    // carries.
    EXPECT_EQ(controller->PathSlider().IntegerValue(), 3);
}

TEST_F(MainWindowControllerTest, ButtonsAnnounceThemselvesNavigateAndTurnAutoplayOff) {
    const struct {
        ZVNavigationButton button;
        const char* notification;  // null: none
        const char* call;
    } cases[] = {
        {ZVNavigationButton::Next, kNextButtonDidPressNotification, "next"},
        {ZVNavigationButton::Previous, kPreviousButtonDidPressNotification, "previous"},
        {ZVNavigationButton::Home, nullptr, "overview"},
        {ZVNavigationButton::ZoomIn, nullptr, "zoom in"},
        {ZVNavigationButton::ZoomOut, nullptr, "zoom out"},
    };
    for (const auto& c : cases) {
        Make();
        controller->WindowDidLoad();
        Load({2, 2, 2});
        // With two actions in each of three steps, 1.0 has positions on both sides. At either end
        // of the path one of the buttons would be disabled and its click would do nothing.
        viewer->MoveTo(1, 0);  // both ways open
        controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay10Seconds);
        // Choosing the interval posts a notification of its own. Both records are cleared after
        // it, so that index 0 is the first effect of the click.
        log.clear();
        notes.received.clear();
        Click(c.button);
        SCOPED_TRACE(c.call);
        ASSERT_FALSE(log.empty());
        if (c.notification != nullptr) {
            EXPECT_EQ(log[0], c.notification);
            ASSERT_GE(log.size(), 2u);
            EXPECT_EQ(log[1], c.call);
        } else {
            EXPECT_EQ(log[0], c.call);
        }
        EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplayOff);
        EXPECT_FALSE(controller->Autoplay()->IsRunning());
        ASSERT_FALSE(notes.received.empty());
        // Switching autoplay off is announced last, after the button's own notification and any
        // navigation the call caused.
        EXPECT_EQ(notes.received.back().name, kAutoplayDidChangeNotification);
        EXPECT_EQ(notes.received.back().NumberValue(kAutoplayIntervalKey), 0.0);
    }
}

TEST_F(MainWindowControllerTest, DisabledButtonsDoNothing) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    log.clear();
    Click(ZVNavigationButton::Previous);  // at 0.0
    // An empty log shows that neither a notification nor a viewer call came out of the click. The
    // bars still take the events, as the helper expects of both press and release.
    EXPECT_TRUE(log.empty());
}

TEST_F(MainWindowControllerTest, TheSettingsMenuChoosesTheAutoplayInterval) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    Click(ZVNavigationButton::Settings);
    EXPECT_EQ(notes.Names().back(), kSettingsButtonDidPressNotification);
    ASSERT_TRUE(controller->NavigationBar().IsMenuOpen());
    const auto& items = controller->NavigationBar().MenuItems();
    ASSERT_EQ(items.size(), 4u);
    // The position in the menu equals the interval value: item 3 is off and item 1, chosen next,
    // is every 10 seconds.
    EXPECT_TRUE(items[3].checked);  // off
    // The second item: every 10 seconds.
    const ZVRect menu = controller->NavigationBar().MenuFrame();
    // One and a half item heights below the top of the menu is the middle of the second item; half
    // a height would be the middle of the first.
    ClickAt(int32_t(menu.x + 10), int32_t(menu.y + ZVNavigationBarView::kMenuItemHeight * 1.5));
    EXPECT_FALSE(controller->NavigationBar().IsMenuOpen());
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplay10Seconds);
    EXPECT_EQ(notes.received.back().NumberValue(kAutoplayIntervalKey), 10.0);
    // Settings leave autoplay as it is.
    Click(ZVNavigationButton::Settings);
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplay10Seconds);
    EXPECT_TRUE(controller->NavigationBar().MenuItems()[1].checked);
}

TEST_F(MainWindowControllerTest, AutoplayIntervalChangesAreAnnouncedOnce) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    // The rows are one sequence on the same controller, each starting from the state the row
    // before left. The first 3 is silent because autoplay is already off, and the second 0 is
    // silent but leaves the timer running. The unknown value 7 changes nothing. The seconds are
    // compared only in rows that post.
    const struct {
        int64_t value;
        bool posts;
        double seconds;  // announced
        bool running;
    } cases[] = {
        {3, false, 0, false}, {0, true, 20, true},  {0, false, 0, true}, {1, true, 10, true},
        {2, true, 4, true},   {3, true, 0, false},  {7, false, 0, false},
    };
    for (const auto& c : cases) {
        notes.received.clear();
        controller->SetAutoplayInterval(c.value);
        SCOPED_TRACE(c.value);
        ASSERT_EQ(notes.received.size(), c.posts ? 1u : 0u);
        if (c.posts) {
            EXPECT_EQ(notes.received[0].NumberValue(kAutoplayIntervalKey), c.seconds);
        }
        EXPECT_EQ(controller->Autoplay()->IsRunning(), c.running);
    }
    // The play button's switch has no interval of its own: on means every 4 seconds, off means the
    // off setting.
    controller->SetPlaying(true);
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplay4Seconds);
    EXPECT_TRUE(controller->Playing());
    controller->SetPlaying(false);
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplayOff);
}

TEST_F(MainWindowControllerTest, AutoplayRunsThroughEveryActionOfEveryStepAndLoops) {
    const struct {
        int64_t value;
        double period;
    } intervals[] = {{0, 20.0}, {1, 10.0}, {2, 4.0}};
    for (const auto& i : intervals) {
        // A new controller and viewer for each interval, so every round starts again at 0.0.
        Make();
        controller->WindowDidLoad();
        Load({2, 1, 3});
        controller->SetAutoplayInterval(i.value);
        std::vector<std::string> visited;
        // The path {2, 1, 3} has 3 + 2 + 4 = 9 positions. Eight firings go from 0.0 to 2.3, the
        // ninth returns to the start, and the tenth shows that autoplay carries on after the wrap.
        for (int firing = 0; firing < 10; ++firing) {
            // Nothing before the period is up, one step when it is.
            main.Advance(i.period - 0.5);
            EXPECT_EQ(visited.size(), size_t(firing));
            main.Advance(0.5);
            visited.push_back(std::to_string(viewer->step) + "." + std::to_string(viewer->action));
        }
        EXPECT_EQ(visited, (std::vector<std::string>{"0.1", "0.2", "1.0", "1.1", "2.0", "2.1", "2.2", "2.3", "0.0",
                                                     "0.1"}))
            << "every " << i.period << " s";
    }
    // Off: nothing moves.
    Make();
    controller->WindowDidLoad();
    Load({2, 1});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplayOff);
    // Long enough for three firings even at the longest interval of 20 seconds.
    main.Advance(60);
    EXPECT_EQ(viewer->step, 0);
    EXPECT_EQ(viewer->action, 0);
}

TEST_F(MainWindowControllerTest, AVoiceOverHoldsAutoplayUntilItEnds) {
    Make();
    controller->WindowDidLoad();
    // Steps without actions have one position each, so every autoplay move shows as a change of
    // step.
    Load({0, 0, 0});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay4Seconds);
    // Only the address is used, as the sender of both notifications, so that the end belongs to
    // the same sound as the beginning.
    int sound = 0;
    center.Post(platform::kAudioPlayerPlaybackWillBeginNotification, &sound);
    // Seven periods of 4 seconds pass without a move. After the sound has ended, the step moves on
    // without the clock advancing, and the next move then takes a full period again.
    main.Advance(30);
    EXPECT_EQ(viewer->step, 0) << "held while the voice-over plays";
    center.Post(platform::kAudioPlayerPlaybackDidEndNotification, &sound);
    EXPECT_EQ(viewer->step, 1) << "the next step comes at once";
    main.Advance(4);
    EXPECT_EQ(viewer->step, 2);
}

TEST_F(MainWindowControllerTest, AVoiceOverThatFailsToLoadDoesNotStopAutoplay) {
    test::TestFolder folder;
    Make();
    controller->WindowDidLoad();
    Load({0, 0, 0});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay4Seconds);
    std::unique_ptr<platform::ZVMediaPlayer> voiceOver = controller->CreateMediaPlayer(platform::kPlayerAudio);
    ASSERT_NE(voiceOver, nullptr);
    voiceOver->Load(folder / "missing.mp3");
    voiceOver->Play();
    EXPECT_FALSE(controller->Autoplay()->IsPlayingPathContent());
    // Two periods of 4 seconds, so steps 0 to 1 to 2. A player that counted as playing after its
    // file failed to load would hold autoplay at step 0.
    main.Advance(8);
    EXPECT_EQ(viewer->step, 2);
}

TEST_F(MainWindowControllerTest, AutoplayPausesAndResumesTheVoiceOverItHolds) {
    test::UseSilentAudioUnlessChosen();
    test::TestFolder folder;
    // Three seconds of sound, so that the tone is still running when the checks below read
    // IsPlaying() and a stop can be put down to the autoplay setting.
    const std::string tone = test::MakeTone(folder, "voice.wav", 3.0);
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay4Seconds);
    auto voiceOver = controller->CreateMediaPlayer(platform::kPlayerAudio);
    voiceOver->Load(tone);
    voiceOver->Play();
    // The begin comes through the main loop once the sound starts.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The sound starts in real time while the loop only moves when it is run, so the two are
    // waited for together. The limit of ten seconds turns a sound that never starts into a failure
    // instead of a hang.
    while (controller->VoiceOverAudioPlayer() == nullptr && std::chrono::steady_clock::now() < limit) {
        main.loop.RunDue();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(controller->VoiceOverAudioPlayer(), nullptr);
    EXPECT_TRUE(voiceOver->IsPlaying());
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplayOff);
    EXPECT_FALSE(voiceOver->IsPlaying());
    // Any running interval resumes the held voice-over, not just the one that was active when it
    // was paused.
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay10Seconds);
    EXPECT_TRUE(voiceOver->IsPlaying());
    // A player that is gone is forgotten, not called.
    voiceOver.reset();
    EXPECT_EQ(controller->VoiceOverAudioPlayer(), nullptr);
    // Turning autoplay off would pause a held voice-over. The player has been destroyed by now, so
    // a pointer kept by the controller would be followed into freed memory here.
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplayOff);
}

TEST_F(MainWindowControllerTest, MuteSilencesMusicAndVoiceOverAlike) {
    test::UseSilentAudioUnlessChosen();
    test::TestFolder folder;
    const std::string tone = test::MakeTone(folder, "tone.wav", 1.0);
    ZVPortableZavraMetadata metadata;
    // The mute button is shown only for a package with sound, and the clicks below need its frame.
    metadata.hasBackgroundMusic = true;
    Make(metadata);
    controller->WindowDidLoad();
    Load({1});
    auto music = controller->CreateMediaPlayer(platform::kPlayerAudio);
    auto voiceOver = controller->CreateMediaPlayer(platform::kPlayerAudio);
    music->SetLooping(true);
    // Loaded before the click, so the mute has to reach players that already exist; the one made
    // further down covers the other order.
    for (auto* player : {music.get(), voiceOver.get()}) player->Load(tone);
    Click(ZVNavigationButton::Mute);
    EXPECT_TRUE(controller->Muted());
    EXPECT_TRUE(mute.IsMuted());
    EXPECT_TRUE(ButtonOf(ZVNavigationButton::Mute).on);
    EXPECT_EQ(music->Volume(), 0.0f);
    EXPECT_EQ(voiceOver->Volume(), 0.0f);
    // A sound loaded while muted starts silent.
    auto later = controller->CreateMediaPlayer(platform::kPlayerAudio);
    later->Load(tone);
    EXPECT_EQ(later->Volume(), 0.0f);
    Click(ZVNavigationButton::Mute);
    EXPECT_FALSE(controller->Muted());
    // The player loaded during the mute also comes up to full volume, so it must follow the mute
    // state and not merely start at zero.
    for (auto* player : {music.get(), voiceOver.get(), later.get()}) EXPECT_EQ(player->Volume(), 1.0f);
}

TEST_F(MainWindowControllerTest, TheFactoryMakesOnePlayerPerKnownKind) {
    Make();
    controller->WindowDidLoad();
    const struct {
        int64_t kind;
        bool made;
    } cases[] = {{platform::kPlayerMovie, true},  {platform::kPlayerYoutube, true}, {platform::kPlayerVimeo, true},
                 {platform::kPlayerAudio, true},  {platform::kPlayerNone, false},   {-1, false},
                 {99, false}};
    for (const auto& c : cases) {
        // The player is a temporary and is destroyed at the end of the expression, so no two of
        // them exist at once.
        EXPECT_EQ(controller->CreateMediaPlayer(c.kind) != nullptr, c.made) << c.kind;
    }
}

TEST_F(MainWindowControllerTest, AVideoShowsOverTheCanvasAndGoesAgain) {
    test::TestFolder folder;
    const std::string movie = test::MakeMovie(folder, "clip.mp4", 1.0);
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    auto player = controller->CreateMediaPlayer(platform::kPlayerMovie);
    player->Load(movie);
    // The loading notifications are dropped, leaving only what showing the player posts.
    notes.received.clear();
    player->Show();
    EXPECT_EQ(notes.Names(), (std::vector<std::string>{kDidOpenVideoNotification}));
    EXPECT_TRUE(controller->IsShowingVideo());
    EXPECT_TRUE(controller->IsCanvasHidden());
    EXPECT_TRUE(controller->Bars().IsSliderHidden());
    EXPECT_TRUE(controller->Bars().IsShowingVideo());
    // The pointer near the bottom edge leaves the seek bar hidden while the
    // video shows.
    controller->Window().PointerMoved(400, 580);
    EXPECT_TRUE(controller->Bars().IsSliderHidden());
    EXPECT_TRUE(controller->PathSlider().IsCollapsed());
    // Pointer events over the video are the video's, not the canvas's.
    platform::Event press;
    press.type = platform::EventType::MouseDown;
    press.mouse = platform::Event::Mouse{400, 300, 0, 0, 0, 0};
    press.button = platform::MouseButton::Left;
    EXPECT_TRUE(controller->Bars().HandleEvent(press));
    player->Hide();
    EXPECT_FALSE(controller->IsShowingVideo());
    EXPECT_FALSE(controller->IsCanvasHidden());
    EXPECT_FALSE(controller->Bars().IsSliderHidden());
    // The move to y 580 was made while the video hid the seek bar. Its position must have been
    // kept all the same, because the bar comes back expanded without another move.
    EXPECT_FALSE(controller->PathSlider().IsCollapsed()) << "the pointer rests near the bottom edge";
    // The same press at the same point was taken while the video was up; now the bars leave it to
    // the canvas.
    EXPECT_FALSE(controller->Bars().HandleEvent(press));
}

// The pictures the window is given to draw, kept as uploaded.
struct RecordingTextures final : ZVPictureTextures {
    // Returns the address of the list as a handle: it is not null and easy to recognise in
    // ShownVideo(), but nothing can be drawn with it. Every upload gives the same handle, so tests
    // count the stored pictures to tell uploads apart.
    void* Upload(const platform::ZVPlayerView::Picture& picture) override {
        pictures.push_back(picture);
        return &pictures;
    }
    void Release() override { ++released; }
    std::vector<platform::ZVPlayerView::Picture> pictures;
    int released = 0;
};

// The mean absolute difference per byte, from 0 for equal pictures to 255. For example, {10, 20}
// against {12, 20} gives 1.0. Pictures of different sizes, or empty ones, count as 255, so a frame
// that could not be had fails the comparison instead of passing it.
double MeanDifference(const std::vector<uint8_t>& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0;
    // The string's bytes go through uint8_t first, because char may be signed: a byte of 200 would
    // otherwise be read as -56 and differ by 256 from an equal one.
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

TEST_F(MainWindowControllerTest, ALocalVideoShowsTheFramesFfmpegDecodes) {
    test::TestFolder folder;
    const std::string movie = test::MakeMovie(folder, "clip.mp4", 2.0);
    RecordingTextures textures;
    // The controller gives its textures back as it goes: it must go first.
    struct ControllerFirst {
        std::unique_ptr<ZVMainWindowController>& controller;
        // Locals are destroyed in reverse order, so this runs before the textures go, also when an
        // assertion leaves the test early. Without it the controller, a member of the fixture,
        // would outlive the local textures it releases into.
        ~ControllerFirst() { controller.reset(); }
    } controllerFirst{controller};
    Make();
    ZVMainWindowEnvironment env;
    // The same controller, now with textures for its pictures.
    env.loop = &main.loop;
    env.center = &center;
    env.pictureTextures = &textures;
    env.makeViewer = [this](const ZVPathTable&, const std::optional<std::string>&, bool, ZVMainWindowController& d) {
        auto made = std::make_unique<RecordingViewer>(log);
        made->delegate = &d;
        viewer = made.get();
        return made;
    };
    controller = std::make_unique<ZVMainWindowController>(ZVPathTable{}, std::nullopt, "/p/zavra.xml", std::nullopt,
                                                          mute, env);
    // A canvas of 800 x 600 above the navigation bar.
    controller->WindowDidResize({800, 600 + ZVNavigationBarView::kHeight}, 1.0);
    controller->WindowDidLoad();
    Load({1});
    auto player = controller->CreateMediaPlayer(platform::kPlayerMovie);
    player->Load(movie);
    player->Show();
    // Frame by frame, as the main loop asks before drawing.
    auto waitForPicture = [&](size_t count) {
        // The count is the total uploaded since the test began, not the number of new pictures,
        // which is why the wait after the seek asks for 2. It gives up after 400 rounds of 10 ms,
        // about four seconds.
        for (int i = 0; i < 400 && textures.pictures.size() < count; ++i) {
            controller->UpdateVideoPicture();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return textures.pictures.size() >= count;
    };
    ASSERT_TRUE(waitForPicture(1));
    EXPECT_EQ(textures.pictures[0].width, 64);
    EXPECT_EQ(textures.pictures[0].height, 48);
    EXPECT_LT(MeanDifference(textures.pictures[0].rgba, test::ExtractFrame(folder, movie, 0.0)), 3.0);
    EXPECT_EQ(controller->Bars().ShownVideo().texture, &textures.pictures);
    EXPECT_EQ(controller->Bars().ShownVideo().pictureSize, (ZVSize{64, 48}));
    // The 4:3 picture fills the 4:3 canvas.
    EXPECT_EQ(controller->Bars().VideoPictureFrame(), (ZVRect{0, 0, 800, 600}));
    // Nothing new while paused; the frame at a new time after a seek.
    controller->UpdateVideoPicture();
    // Asking again without a new frame must not upload the same picture a second time.
    EXPECT_EQ(textures.pictures.size(), 1u);
    player->SeekTo(1.2);
    ASSERT_TRUE(waitForPicture(2));
    EXPECT_LT(MeanDifference(textures.pictures.back().rgba, test::ExtractFrame(folder, movie, 1.2)), 3.0);
    player->Hide();
    EXPECT_GE(textures.released, 1) << "the picture's texture goes with the video";
    EXPECT_EQ(controller->Bars().ShownVideo().texture, nullptr);
}

TEST_F(MainWindowControllerTest, AKeyOrTheEndOfThePlayerTakesTheVideoAway) {
    Make();
    controller->WindowDidLoad();
    Load({1});
    auto first = controller->CreateMediaPlayer(platform::kPlayerMovie);
    // Nothing is loaded: taking the canvas over depends on showing the player, not on having a
    // video to play.
    first->Show();
    controller->KeyDown();
    EXPECT_FALSE(controller->IsShowingVideo());
    EXPECT_TRUE(controller->IsCanvasFirstResponder());
    // A player destroyed while shown leaves the window with it.
    auto second = controller->CreateMediaPlayer(platform::kPlayerYoutube);
    second->Show();
    EXPECT_TRUE(controller->IsShowingVideo());
    second.reset();
    EXPECT_FALSE(controller->IsShowingVideo());
    EXPECT_EQ(controller->VideoPlayer(), nullptr);
    // An earlier player hiding late leaves the shown one in place.
    auto third = controller->CreateMediaPlayer(platform::kPlayerMovie);
    third->Show();
    // The key already took this player off the window, so its late Hide() must be matched against
    // the player now shown and ignored.
    first->Hide();
    EXPECT_TRUE(controller->IsShowingVideo());
}

TEST_F(MainWindowControllerTest, AHostedVideoShowsItsPlayButtonWhichOpensItsPage) {
    Make();
    controller->WindowDidLoad();
    Load({1});
    const struct {
        const char* id;
        bool button;
    } cases[] = {{"dQw4w9WgXcQ", true}, {"a b\"><script>", false}, {"../../etc", false}, {"", false}};
    for (const auto& c : cases) {
        pages.clear();
        auto player = controller->CreateMediaPlayer(platform::kPlayerYoutube);
        player->Load(c.id);
        player->Show();
        EXPECT_EQ(controller->Bars().ShownVideo().playButton, c.button) << c.id;
        const ZVRect button = controller->Bars().VideoPlayButtonFrame();
        if (c.button) {
            ClickAt(int32_t(button.x + button.width / 2), int32_t(button.y + button.height / 2));
            ASSERT_EQ(pages.size(), 1u) << c.id;
            EXPECT_NE(pages[0].find(std::string("/embed/") + c.id + "?autoplay=1&fs=0"), std::string::npos)
                << pages[0];
        } else {
            // The middle of the window lies on the video, so the click is still consumed although
            // there is no button to press.
            ClickAt(400, 300);
            EXPECT_TRUE(pages.empty()) << c.id;
        }
        // Hidden before the next round, so each id is judged on a window that shows no other
        // video.
        player->Hide();
    }
}

TEST_F(MainWindowControllerTest, LinksAreAnnouncedAndOpenedInTheBrowser) {
    Make();
    controller->WindowDidLoad();
    controller->OpenURL("https://example.org/page");
    EXPECT_EQ(notes.Names().back(), kDidOpenURLNotification);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page"}));
}

TEST_F(MainWindowControllerTest, TheSeekBarJumpsToThePickedStep) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1, 1, 1, 1});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay20Seconds);
    controller->Window().PointerMoved(400, 590);  // expands the bar
    const ZVPathSlider& slider = controller->PathSlider();
    ASSERT_FALSE(slider.IsCollapsed());
    // The seek bar spans the window; the fourth of five steps.
    const double knobHalf = slider.ExpandedKnobSize().width / 2;
    // The knob's centre travels from 13 to 787, as the knob is 26 wide and stays inside the 800
    // points. Step 3 of the indices 0 to 4 lies at 13 + 774 * 3 / 4 = 593.5.
    const double x = knobHalf + (800 - 2 * knobHalf) * 3.0 / 4.0;
    log.clear();
    // Five points above the top of the navigation bar, which puts the click inside the expanded
    // seek bar.
    ClickAt(int32_t(x), int32_t(600 - ZVNavigationBarView::kHeight - 5));
    // The change is announced before the viewer is asked to jump, and the jump goes to the start
    // of the step, with no action played.
    EXPECT_EQ(log[0], kSeekbarDidChangeNotification);
    EXPECT_EQ(log[1], "go to 3.0");
    EXPECT_EQ(viewer->step, 3);
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplayOff);
    // The keys step the bar one step along, and the viewer with it.
    controller->SeekBarIncrement();
    EXPECT_EQ(viewer->step, 4);
    controller->SeekBarIncrement();  // at the end: nothing
    EXPECT_EQ(viewer->step, 4);
    controller->SeekBarDecrement();
    EXPECT_EQ(viewer->step, 3);
    EXPECT_EQ(slider.IntegerValue(), 3);
}

TEST_F(MainWindowControllerTest, CanvasInteractionTurnsAutoplayOff) {
    Make();
    controller->WindowDidLoad();
    Load({1, 1});
    controller->SetAutoplayInterval(ZVMainWindowController::kAutoplay4Seconds);
    platform::Event key;
    key.type = platform::EventType::KeyDown;
    // The event goes to the listener directly, as if the canvas had received it. It carries no key
    // code, so the mere fact of a key press has to be enough.
    controller->CanvasListener().HandleEvent(key);
    EXPECT_EQ(controller->AutoplayInterval(), ZVMainWindowController::kAutoplayOff);
}

TEST_F(MainWindowControllerTest, TheBorderLinesAreOneDevicePixel) {
    Make();
    controller->WindowDidLoad();
    for (double scale : {1.0, 2.0, 3.0}) {
        controller->WindowDidResize({800, 600}, scale);
        for (const auto& border : controller->NavigationBar().Borders()) {
            // The smaller side is the line's thickness whichever way the line runs. At a scale of
            // 2 it must be 0.5 points to cover one device pixel, so the borders have to be laid
            // out again when the scale changes.
            EXPECT_DOUBLE_EQ(std::min(border.frame.width, border.frame.height), 1.0 / scale);
        }
    }
}

TEST_F(MainWindowControllerTest, TheApplicationsEndStopsTheViewerOnce) {
    Make();
    controller->WindowDidLoad();
    Load({1});
    log.clear();
    center.Post(kApplicationWillTerminateNotification, nullptr);
    // The second notification finds the viewer already gone and must not stop it again; the log
    // below holds a single entry.
    center.Post(kApplicationWillTerminateNotification, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"stop"}));
    // From here on the fixture's own viewer pointer is not to be used either.
    EXPECT_EQ(controller->Viewer(), nullptr);
    // The window stays usable without a viewer.
    controller->NextButtonPressed();
    controller->HomeButtonPressed();
    EXPECT_FALSE(controller->IsZavraLoaded());
    controller.reset();
    // The controller's destruction registers a null, so nobody is left holding the address of a
    // controller that no longer exists.
    EXPECT_EQ(registered.back(), nullptr) << "the services are handed back";
}

}  // namespace zvmain_window_controller_test
}  // namespace zavra::shell
