// The engine's start and stop, its event drain and its frame pump, with a
// scripted application and window.

#include "engine/Engine.h"

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

#include "engine/Application.h"
#include "foundation/Config.h"
#include "foundation/HTTPRequest.h"
#include "foundation/HostInterface.h"
#include "foundation/platform/EventQueue.h"
#include "foundation/platform/RenderWindow.h"
#include "platform/linux/HeadlessWindow.h"
#include "render/FrameStats.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zavra {
namespace engine_test {

using platform::Event;
namespace type = platform::EventType;

// Records every call the engine makes, as short texts in call order.
class ScriptedApplication final : public Application {
public:
    // The flags decide whether the engine draws for this application: tests of events and requests
    // pass 0, tests of frames pass kFlagUsesRenderer.
    explicit ScriptedApplication(uint32_t flags) : flags_(flags) {}

    const char* GetName() override { return "scripted"; }
    uint32_t GetFlags() override { return flags_; }
    // Writes the event types in hexadecimal and in the order received, so events 0x402 and 0x401
    // become "Update[402,401]" and an update without input becomes "Update[]". The text is stored
    // before onUpdate runs, so the hook already finds this update in calls.
    void Update(const std::vector<Event>& input) override {
        std::ostringstream text;
        text << "Update[";
        for (size_t i = 0; i < input.size(); ++i) text << (i ? "," : "") << std::hex << input[i].type;
        text << "]";
        calls.push_back(text.str());
        if (onUpdate) onUpdate(*this);
    }
    void Init() override { calls.push_back("Init"); }
    void Shutdown() override { calls.push_back("Shutdown"); }
    void Render(render::RendererInterface* renderer) override {
        // A null renderer gets its own text, so an expected "Render" also proves that the engine
        // passed a renderer.
        calls.push_back(renderer != nullptr ? "Render" : "Render(null)");
    }
    void PostRender(render::RendererInterface*) override { calls.push_back("PostRender"); }
    void OnResize(platform::RenderWindow*) override { calls.push_back("OnResize"); }
    void OnUnloadMemory() override { calls.push_back("OnUnloadMemory"); }
    void OnRestoreMemory() override { calls.push_back("OnRestoreMemory"); }
    void OnSuspend() override { calls.push_back("OnSuspend"); }
    void OnResume() override { calls.push_back("OnResume"); }
    void OnRendererReady() override { calls.push_back("OnRendererReady"); }

    // The calls since the last take.
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        // The swap leaves calls empty, so each comparison covers only what happened since the
        // previous Take.
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    // Runs inside Update when set; the tests use it to request a restart or a quit from within the
    // engine's step.
    std::function<void(ScriptedApplication&)> onUpdate;

private:
    uint32_t flags_;
};

// A window without pixels, for applications that do not render.
class PlainWindow final : public platform::RenderWindow {
public:
    void GetSize(int32_t& width, int32_t& height) const override { width = height = 100; }
    void GetPixelSize(int32_t& width, int32_t& height) const override { width = height = 200; }
};

Event MakeEvent(uint64_t eventType, platform::RenderWindow* window = nullptr) {
    Event event;
    event.type = eventType;
    event.window = window;
    return event;
}

// The platform queue outlives any one engine start, so events left in it would reach the first
// update of the next test or case.
void DrainQueue() {
    Event event;
    while (platform::PollEvent(event)) {
    }
}

// The engine, the event queue and the two platform callbacks are shared by all tests, so the
// fixture resets them around each one. A test that hands the engine an application must shut the
// engine down before it returns: the application and window are locals of the test body and are
// gone when TearDown runs.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainQueue();
        // Each path root gets its own folder below the temporary one: root0, root1 and so on.
        for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("root" + std::to_string(i));
        platform::SetReadyCallback([this] { ++readyCalls; });
        platform::SetFrameIdleCallback([this](bool idle) { idleFlags.push_back(idle); });
    }
    void TearDown() override {
        // Serves tests that leave the engine running, such as the configuration test. The check is
        // needed because shutting down an engine that is not initialized logs an error.
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        // Both callbacks capture this fixture, so they must be removed before it is destroyed.
        platform::SetReadyCallback(nullptr);
        platform::SetFrameIdleCallback(nullptr);
        DrainQueue();
    }

    // Starts the engine with a window attached and created.
    void Start(ScriptedApplication& app, platform::RenderWindow& window) {
        ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
        GetEngine().SetRenderWindow(&window);
        // Attaching the window is not enough for frames; the engine learns that it is created only
        // when the next Update drains this event.
        platform::PushEvent(MakeEvent(type::WindowCreated, &window));
        ASSERT_TRUE(GetEngine().Update());
        // Drops "Init" and the calls of the first update, so a test's expectations begin with its
        // own first step.
        app.Take();
    }

    test::TestFolder folder;
    EngineInitParams params;
    int readyCalls = 0;
    std::vector<bool> idleFlags;
};

TEST_F(EngineTest, EventDrainFollowsTheLifecycleCodes) {
    // One engine update: the codes pushed before it, the value it must return and the application
    // calls it must cause.
    struct Step {
        std::vector<uint64_t> pushed;
        bool result;
        std::vector<std::string> calls;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // 0 stands for a window-created event of the test's window.
    const Case cases[] = {
        {"input before a suspend is dropped, input after it waits",
         {{{type::KeyDown, type::Suspend, type::MouseDown}, true, {"OnSuspend"}},
          {{}, true, {}},  // the waiting mouse event is drained and dropped while suspended
          {{type::MouseMove, type::Resume, type::MouseUp}, true, {"OnResume", "Update[402,401]"}}}},
        {"a quit keeps draining, then every update returns false",
         {{{type::KeyDown, type::Quit, 0, type::UnloadMemory}, false, {"OnResize", "OnUnloadMemory"}},
          {{type::MouseDown}, false, {}}}},
        {"a suspend after a quit ends that update with true",
         {{{type::Quit, type::Suspend, type::KeyUp}, true, {"OnSuspend"}}, {{}, false, {}}}},
        {"restore memory clears the suspension without a resume",
         {{{type::Suspend}, true, {"OnSuspend"}},
          {{type::RestoreMemory, type::PinchChanged}, true, {"OnRestoreMemory", "Update[2042]"}}}},
        {"unknown and reserved codes are ignored, input keeps queue order",
         {{{type::RotateEnded, 0x7777, type::Reserved, type::Unhandled, type::SingleTap, type::TouchMoved,
            type::PanBegan},
           true,
           {"Update[2081,100,2010,1002,2020]"}}}},
        {"window destroyed and resized reach the application through the window",
         {{{type::WindowDestroyed, type::WindowResized}, true, {"OnResize", "Update[]"}}}},
    };
    // In the first case the drain stops at the suspend, so the key is dropped and MouseDown stays
    // queued. The second update drains it, finds the engine still suspended and calls nothing. In
    // the third, MouseMove precedes the resume but belongs to the same drain, which ends resumed,
    // so both mouse events arrive as "Update[402,401]".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedApplication app(0);
        PlainWindow window;
        Start(app, window);
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            for (uint64_t code : c.steps[s].pushed) {
                platform::PushEvent(code == 0 ? MakeEvent(type::WindowCreated, &window) : MakeEvent(code, &window));
            }
            // After a quit the drain goes on, but the application gets no Update: window and
            // memory events still reach it while the key pushed before the quit does not. A
            // suspend behind the quit makes this one update return true, and the quit shows in the
            // next.
            EXPECT_EQ(GetEngine().Update(), c.steps[s].result);
            EXPECT_EQ(app.Take(), c.steps[s].calls);
        }
        // The next case starts the engine again with a new application, and a second start is
        // refused while one is running. Events may still wait behind a suspend, so the queue is
        // emptied too.
        GetEngine().Shutdown();
        DrainQueue();
    }
}

// A refused request fails at once, so its reply waits in the host's queue;
// the frames below skip the application's update and must still deliver it.
TEST_F(EngineTest, FinishedRequestsArriveAlsoInFramesThatSkipTheApplicationUpdate) {
    test::LogCapture log;
    ScriptedApplication app(0);
    PlainWindow window;
    Start(app, window);
    std::shared_ptr<HostInterface> host = HostInterface::Get();
    ASSERT_NE(host, nullptr);
    int replies = 0;
    auto send = [&] {
        // The reply callback writes to the local counter by reference, so each request must be
        // answered before the test ends.
        host->SendHTTPRequest(HTTPRequest("file:///refused", HTTPRequest::GET, [&](const HTTPResponse&) { ++replies; }));
    };
    struct Step {
        const char* name;
        std::vector<uint64_t> pushed;
        std::vector<std::string> calls;
    };
    // The steps share one engine and depend on their order: the second frame is suspended only
    // because the first one pushed the suspend.
    const Step steps[] = {
        {"the frame that suspends", {type::Suspend}, {"OnSuspend"}},
        {"a suspended frame", {}, {}},
        {"the frame that resumes", {type::Resume}, {"OnResume", "Update[]"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        for (uint64_t code : step.pushed) platform::PushEvent(MakeEvent(code, &window));
        const int before = replies;
        send();
        EXPECT_TRUE(GetEngine().Update());
        // Exactly one reply per frame: the counter goes 0, 1, 2, 3, although only the third frame
        // updates the application.
        EXPECT_EQ(replies, before + 1);
        EXPECT_EQ(app.Take(), step.calls);
    }
    // Gives up the test's share of the host first, so that it does not keep the host alive past
    // the engine's shutdown.
    host.reset();
    GetEngine().Shutdown();
}

TEST_F(EngineTest, CallsOutOfOrderAreLoggedAndRefused) {
    test::LogCapture log;
    EXPECT_FALSE(GetEngine().Update());
    GetEngine().Shutdown();
    EngineInitParams noConfig = params;
    ASSERT_TRUE(GetEngine().Init(noConfig));
    // The refused second Init must leave the running engine as it was, which the successful Update
    // below confirms.
    EXPECT_FALSE(GetEngine().Init(noConfig));
    // Without an application the engine still drains events.
    platform::PushEvent(MakeEvent(type::KeyDown));
    EXPECT_TRUE(GetEngine().Update());
    GetEngine().Shutdown();
    // Each line is looked up on its own, so the order in which they were logged is not checked.
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Engine::Update: engine is not initialized"));
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Engine::Shutdown: engine is not initialized"));
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Engine::Init: already initialized"));
    EXPECT_TRUE(log.Contains("WARN|zavra_log:core|Config file path not configured in EngineInitParams"));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Engine initialized."));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Engine shutdown complete."));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|parallel init"));
}

TEST_F(EngineTest, ConfigurationFileAndTextAreLoaded) {
    test::LogCapture log;
    // The file must exist before Init, which reads it. It lies in the second root path because
    // that is where PathRoot::Resources points.
    test::WriteBytes(params.rootPaths[1] + "/engine.json", R"({"engine.depth": 3, "engine.name": "file"})");
    params.configFile = Path(PathRoot::Resources, "engine.json");
    params.configJson = R"({"engine.name": "text"})";
    ASSERT_TRUE(GetEngine().Init(params));
    // The text is merged over the file: the depth found only in the file stays 3, while the name
    // given in both comes from the text. The fallbacks 0 and "" differ from the expected values,
    // so a missing key fails.
    EXPECT_EQ(GetConfigValue<int32_t>("engine.depth", 0), 3);
    EXPECT_EQ(GetConfigValue<std::string>("engine.name", ""), "text");
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Loading config file from " + params.rootPaths[1] + "/engine.json"));
}

TEST_F(EngineTest, RestartAndQuitRequestsOfTheApplication) {
    ScriptedApplication app(0);
    PlainWindow window;
    Start(app, window);
    EXPECT_EQ(readyCalls, 0);  // an application that does not render gets no frames

    app.onUpdate = [](ScriptedApplication& a) { a.RequestRestart(); };
    // A restart request does not end the step: the update returns true and the application is shut
    // down and initialized again only in the next one.
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Update[]"}));
    app.onUpdate = nullptr;
    // The key is queued before the restart happens, so it shows that pending input survives it and
    // reaches the application after its second Init, as "Update[200]".
    platform::PushEvent(MakeEvent(type::KeyDown));
    EXPECT_TRUE(GetEngine().Update());
    // The restart comes before the drain of the next update.
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Shutdown", "Init", "OnResize", "OnRendererReady", "Update[200]"}));
    // The restart runs the ready callback even for this application, whose flags are 0 and which
    // got none at its first start.
    EXPECT_EQ(readyCalls, 1);

    app.onUpdate = [](ScriptedApplication& a) { a.RequestQuit(); };
    // Unlike a restart, a quit takes effect in the update that requested it. The following update
    // returns false without calling the application, so both together record a single "Update[]".
    EXPECT_FALSE(GetEngine().Update());
    app.onUpdate = nullptr;
    EXPECT_FALSE(GetEngine().Update());
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Update[]"}));
    GetEngine().Shutdown();
    // Quitting only ends the updates; the application's Shutdown is called when the engine itself
    // is shut down.
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Shutdown"}));
}

TEST_F(EngineTest, FramesNeedAWindowCreatedEventAndTheReadyCallbackRunsOnce) {
    auto window = platform::HeadlessWindow::Create(48, 32);
    ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
    // OpenGL calls need a current context, so this must come before the update that brings the
    // renderer up.
    ASSERT_TRUE(window->MakeCurrent());
    ScriptedApplication app(Application::kFlagUsesRenderer);
    ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Init"}));

    // No window attached: nothing at all.
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_TRUE(app.Take().empty());

    // Attached but not created: updates and the renderer comes up, no frame.
    GetEngine().SetRenderWindow(window.get());
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Update[]", "OnRendererReady"}));
    EXPECT_EQ(readyCalls, 0);

    platform::PushEvent(MakeEvent(type::WindowCreated, window.get()));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(GetEngine().Update());
    const std::vector<std::string> frame = {"Update[]", "Render", "PostRender"};
    // The created event causes one OnResize ahead of the first frame, then each update adds three
    // calls: 1 + 3 * 3 = 10 entries in all.
    std::vector<std::string> expected = {"OnResize"};
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(app.Take(), expected);
    EXPECT_EQ(readyCalls, 1);
    // The idle callback reports true once per drawn frame; the two earlier updates without a frame
    // added nothing.
    EXPECT_EQ(idleFlags, (std::vector<bool>{true, true, true}));
    const render::FrameStats* stats = render::GetStats();
    ASSERT_NE(stats, nullptr);
    // Counts drawn frames, not updates: five updates have run by now, but only three had a created
    // window.
    EXPECT_EQ(stats->frames, 3);
    int width = 0, height = 0;
    render::Renderer::Get()->GetViewportSize(width, height);
    EXPECT_EQ(width, 48);
    EXPECT_EQ(height, 32);

    // Destroyed: updates go on, frames stop.
    platform::PushEvent(MakeEvent(type::WindowDestroyed, window.get()));
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_EQ(app.Take(), (std::vector<std::string>{"Update[]"}));

    // Suspended: the renderer is suspended with the application.
    platform::PushEvent(MakeEvent(type::Suspend));
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_TRUE(GetEngine().IsSuspended());
    platform::PushEvent(MakeEvent(type::Resume));
    EXPECT_TRUE(GetEngine().Update());
    EXPECT_FALSE(GetEngine().IsSuspended());

    // Must run while the window and its context still exist. Afterwards the renderer interface is
    // null, and the ready callback has still run only once, despite the destroyed window and the
    // resume.
    GetEngine().Shutdown();
    EXPECT_EQ(render::GetRendererInterface(), nullptr);
    EXPECT_EQ(readyCalls, 1);
}

// A start sets the renderer up once: no warning that it already exists,
// which stays for a real second set-up.
TEST_F(EngineTest, AStartSetsTheRendererUpOnce) {
    auto window = platform::HeadlessWindow::Create(48, 32);
    ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
    ASSERT_TRUE(window->MakeCurrent());
    // The capture starts before the engine does, so it also holds the lines logged during the
    // start.
    test::LogCapture log;
    auto count = [](const std::string& line) {
        // Compares whole lines, so the expected texts must match the logged ones letter for
        // letter.
        return std::count(test::LogCapture::Lines().begin(), test::LogCapture::Lines().end(), line);
    };
    const std::string made = "INFO|zavra_log:core|Renderer initializing...";
    const std::string again = "WARN|zavra_log:core|Renderer was already initialize";
    ScriptedApplication app(Application::kFlagUsesRenderer);
    ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
    GetEngine().SetRenderWindow(window.get());
    platform::PushEvent(MakeEvent(type::WindowCreated, window.get()));
    ASSERT_TRUE(GetEngine().Update());
    ASSERT_TRUE(GetEngine().Update());
    // Up and drawing.
    const std::vector<std::string> calls = app.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OnRendererReady"), 1);
    EXPECT_GE(std::count(calls.begin(), calls.end(), "Render"), 1);
    EXPECT_EQ(count(made), 1);
    EXPECT_EQ(count(again), 0);

    render::RendererInterface* renderer = render::GetRendererInterface();
    // A second set-up keeps the existing renderer: the pointer stays the same, the count of
    // initializing lines stays 1 and the warning goes from 0 to 1.
    render::Init();
    EXPECT_EQ(render::GetRendererInterface(), renderer);
    EXPECT_EQ(count(made), 1);
    EXPECT_EQ(count(again), 1);
    GetEngine().Shutdown();
}

}  // namespace engine_test
}  // namespace zavra
