// The canvas view over a headless window: SDL input becomes the engine's
// event records laid out as the canvas promises them, resizes reach the
// engine only while it runs, and a frame is either one engine update or a
// transparent black clear.

#include "native-viewer/bindings/ZVCoreEngineView.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "foundation/platform/EventQueue.h"
#include "platform/linux/HeadlessWindow.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/SDLEventBuilders.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

// Has to come before the gl.h include: the GL headers read this macro as they are included and
// declare the extension prototypes only when it is already set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace zavra::shell {
namespace core_engine_view_test {

using platform::Event;
namespace type = platform::EventType;

// The expected numbers below are worked out from this size: a gesture at 0.5 across lands at x
// 400, a point 20 above the bottom is y 580, and a 44-point strip leaves a canvas 556 high.
constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

// Reading the queue also empties it, so a check after a drain sees just what was queued since. The
// tests rely on this to tell one step's records from the next one's.
std::vector<Event> DrainQueue() {
    std::vector<Event> events;
    Event e;
    while (platform::PollEvent(e)) events.push_back(e);
    return events;
}

// The fields a record of its type carries, as one line.
std::string Describe(const Event& e) {
    // Types are printed in hexadecimal, the form the expected lines use: 400 and 401 for a button
    // going down and up, 402 for a drag, 403 for the wheel, 200 and 201 for keys, 2042 for a
    // pinch, 2082 for a rotation and 4003 for a resize. Key codes and modifiers are hexadecimal
    // too, while positions, buttons and click counts are decimal.
    char text[160];
    switch (e.type) {
        case type::MouseDown:
        case type::MouseUp:
            std::snprintf(text, sizeof text, "%llx %d,%d button %d clicks %d", (unsigned long long)e.type,
                          e.mouse.x, e.mouse.y, e.button, e.clicks);
            break;
        case type::MouseMove:
            std::snprintf(text, sizeof text, "%llx %d,%d button %d delta %d,%d", (unsigned long long)e.type,
                          e.mouse.x, e.mouse.y, e.button, e.mouse.deltaX, e.mouse.deltaY);
            break;
        case type::MouseWheel:
            std::snprintf(text, sizeof text, "%llx %d,%d scroll %d,%d", (unsigned long long)e.type, e.mouse.x,
                          e.mouse.y, e.mouse.wheelX, e.mouse.wheelY);
            break;
        case type::KeyDown:
        case type::KeyUp:
            std::snprintf(text, sizeof text, "%llx key %llx modifiers %llx", (unsigned long long)e.type,
                          (unsigned long long)e.key.keyCode, (unsigned long long)e.key.modifiers);
            break;
        case type::PinchChanged:
            std::snprintf(text, sizeof text, "%llx at %.1f,%.1f scale %.4f", (unsigned long long)e.type,
                          e.gestureX, e.gestureY, e.scale);
            break;
        case type::RotateChanged:
            std::snprintf(text, sizeof text, "%llx at %.1f,%.1f rotation %.4f", (unsigned long long)e.type,
                          e.gestureX, e.gestureY, e.rotation);
            break;
        case type::WindowResized:
            // The two zero fields are printed as well, so a resize record that leaves something in
            // them fails the comparison with "at 0,0".
            std::snprintf(text, sizeof text, "%llx %dx%d at %d,%d", (unsigned long long)e.type, e.size.width,
                          e.size.height, e.size.zero0, e.size.zero1);
            break;
        default:
            // A record of another type still yields a line, so one that was not expected shows up
            // as a mismatch instead of vanishing from the list.
            std::snprintf(text, sizeof text, "%llx", (unsigned long long)e.type);
    }
    return text;
}

// The tests' SDL key: (type, key, scancode, modifiers, repeat).
SDL_Event Key(uint32_t kind, SDL_Keycode key, SDL_Scancode scancode, uint16_t modifiers, uint8_t repeat = 0) {
    // The shared builder takes the scancode last, after modifiers and repeat; here it stands
    // beside the key so that the rows of the table read naturally.
    return ::zavra::test::SDLKey(kind, key, modifiers, repeat, scancode);
}

// The first argument is a mask of the buttons held during the move (SDL_BUTTON_RMASK), not a
// button number; 0 is a pointer moving with nothing pressed. dx and dy are the step since the last
// position.
SDL_Event Drag(uint32_t buttonMask, int x, int y, int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.state = buttonMask;
    e.motion.x = x, e.motion.y = y, e.motion.xrel = dx, e.motion.yrel = dy;
    return e;
}

// SDL gives the centre of a gesture as fractions of the window, so 0.5, 0.25 must come out as 400,
// 150 in an 800x600 view. dDist is the change of the fingers' spread and dTheta the turn in
// radians.
SDL_Event Fingers(float x, float y, float dDist, float dTheta) {
    SDL_Event e{};
    e.type = SDL_MULTIGESTURE;
    e.mgesture.x = x, e.mgesture.y = y;
    e.mgesture.dDist = dDist, e.mgesture.dTheta = dTheta;
    return e;
}

// No position is set in the event, and the expected wheel records carry 0,0 although earlier rows
// clicked elsewhere in the same view.
SDL_Event Wheel(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = x, e.wheel.y = y;
    return e;
}

// Builds SDL's size-changed event, whose data1 and data2 hold the new width and height. The window
// id decides whether the view takes it for its own.
SDL_Event SizeChanged(uint32_t windowId, int width, int height) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = width, e.window.data2 = height;
    return e;
}

// Gives each test a fresh view over a headless window and an empty event queue, so a test's first
// drain holds just what the test itself caused.
class CoreEngineViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto window = platform::HeadlessWindow::Create(kWidth, kHeight);
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        view = std::make_unique<ZVCoreEngineView>(std::move(window));
        // Takes the records queued while the view was made out of the tests' way and keeps them
        // for the one test that checks them.
        created = DrainQueue();
        // SDL's modifier state belongs to the whole process, so a chord in one test could
        // otherwise show up in the next one's key records.
        SDL_SetModState(KMOD_NONE);
    }
    void TearDown() override {
        // The engine goes before the view because it may have been given the view's window to
        // render to. The last drain then clears what the test or the teardown queued, so that it
        // does not reach the next test.
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        view.reset();
        DrainQueue();
    }

    std::unique_ptr<ZVCoreEngineView> view;
    std::vector<Event> created;
};

// Exactly one record may come from making a view, and it names the view's own window. The layer
// already has the window's size, while the engine counts as not ready until told otherwise.
TEST_F(CoreEngineViewTest, TheNewWindowQueuesItsCreationFirst) {
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].type, type::WindowCreated);
    EXPECT_EQ(created[0].window, view->RenderWindow());
    EXPECT_FALSE(view->IsEngineReady());
    EXPECT_EQ(view->Layer().Width(), kWidth);
    EXPECT_EQ(view->Layer().Height(), kHeight);
}

// No window with the context the canvas needs: no canvas, and the reason.
TEST(CoreEngineViewCreate, NoSuitableWindowMeansNoCanvas) {
    struct Case {
        const char* name;
        const char* display;  // null: unset
        int32_t width;
        int32_t height;
    };
    const Case cases[] = {{"no display", nullptr, 640, 360},
                          {"a display nobody serves", ":97531", 640, 360},
                          {"no size", ":97531", 0, 360},
                          {"too wide", ":97531", platform::SDLWindow::kMaxSize + 1, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The variables are set anew for each row, since a null display has to undo what another
        // row set.
        if (c.display) {
            setenv("DISPLAY", c.display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        // Forces the X11 driver, so that SDL cannot fall back on another one and make a window
        // without the display the row names.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ::zavra::test::LogCapture log;
        EXPECT_EQ(ZVCoreEngineView::Create("none", c.width, c.height), nullptr);
        // Each row must end in this same line, whether the display or the size is at fault.
        EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|No suitable pixel format!"));
        EXPECT_TRUE(DrainQueue().empty()) << "no window, no window-created record";
    }
    // The environment is shared by the whole process; a later test must not find the driver still
    // forced.
    unsetenv("SDL_VIDEODRIVER");
}

// SDL reports positions from the top left already, so a point 20 above the
// bottom of a 600-point view arrives as y 580 and stays so. Rotations come
// clockwise positive in radians (SDL measures with y downwards), pinches as
// 1 + the spread's change.
TEST_F(CoreEngineViewTest, InputBecomesTheCanvasRecords) {
    const float kQuarterTurn = static_cast<float>(M_PI / 2);
    struct Case {
        const char* name;
        // Fed to the view one after another. The rows share a single view, so pointer and button
        // state carries over from row to row.
        std::vector<SDL_Event> input;
        // The records in the form Describe writes them, in order. An empty list means that the
        // input is handled but nothing reaches the engine.
        std::vector<std::string> records;
    };
    // Buttons are renumbered: SDL's right button is 3 and the record's is 2. An arrow's key code
    // is its scancode with bit 30 set, so Right, scancode 4f, is 4000004f. Modifiers lose the side
    // of the keyboard: left shift gives 3 and the right command key c00, the bits of both sides,
    // which makes c03, and Num Lock adds nothing. A spread of 0.1 becomes scale 1 + 0.1 = 1.1.
    const Case cases[] = {
        {"left click 20 points above the bottom",
         {::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 580, 1),
          ::zavra::test::SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 580, 1)},
         {"400 10,580 button 1 clicks 1", "401 10,580 button 1 clicks 1"}},
        {"double click",
         {::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6, 1), ::zavra::test::SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6, 1),
          ::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6, 2)},
         {"400 5,6 button 1 clicks 1", "401 5,6 button 1 clicks 1", "400 5,6 button 1 clicks 2"}},
        {"right drag",
         {::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 100, 100, 1), Drag(SDL_BUTTON_RMASK, 110, 95, 10, -5),
          ::zavra::test::SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 110, 95, 1)},
         {"400 100,100 button 2 clicks 1", "402 110,95 button 2 delta 10,-5", "401 110,95 button 2 clicks 1"}},
        {"pointer moves without a button, other buttons",
         {Drag(0, 3, 4, 1, 1), ::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 3, 4, 1),
          ::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 3, 4, 1)},
         {}},
        {"held key: one down, no repeats, one up",
         {Key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE),
          Key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 1),
          Key(SDL_KEYDOWN, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, 1),
          Key(SDL_KEYUP, SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE)},
         {"200 key 4000004f modifiers 0", "201 key 4000004f modifiers 0"}},
        {"letters, Escape, Return and space arrive as key 0",
         {Key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_NONE), Key(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE),
          Key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE),
          Key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE)},
         {"200 key 0 modifiers 0", "200 key 0 modifiers 0", "200 key 0 modifiers 0", "201 key 0 modifiers 0"}},
        {"the arrows keep their codes; shift+command+left, Num Lock on",
         {Key(SDL_KEYDOWN, SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE), Key(SDL_KEYDOWN, SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE),
          Key(SDL_KEYDOWN, SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LSHIFT | KMOD_RGUI | KMOD_NUM)},
         {"200 key 40000052 modifiers 0", "200 key 40000051 modifiers 0", "200 key 40000050 modifiers c03"}},
        {"a quarter turn counter-clockwise, a spread of 0.1",
         {Fingers(0.5f, 0.25f, 0.0f, -kQuarterTurn), Fingers(0.25f, 0.5f, 0.1f, 0.0f)},
         {"2082 at 400.0,150.0 rotation -1.5708", "2042 at 200.0,300.0 scale 1.1000"}},
        {"wheel away and sideways",
         {Wheel(0, 2), Wheel(-1, 0)},
         {"403 0,0 scroll 0,2", "403 0,0 scroll -1,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // True is expected even for input that makes no record, such as a key repeat or the middle
        // button; false is the answer to a close request, as a later test shows.
        for (const SDL_Event& e : c.input) EXPECT_TRUE(view->HandleSDLEvent(e));
        std::vector<std::string> got;
        for (const Event& e : DrainQueue()) got.push_back(Describe(e));
        EXPECT_EQ(got, c.records);
    }
}

// The pointer state is a mask, 1 for the left button and 2 for the right, so both held give 3, and
// letting the left one go leaves 2. Presses, drags and releases each move the stored position too.
TEST_F(CoreEngineViewTest, PointerStateFollowsTheButtons) {
    // Starts outside the window, so a position that was never written cannot pass for a real one.
    int32_t x = -1, y = -1;
    view->HandleSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 580, 1));
    EXPECT_EQ(platform::GetMouseState(x, y), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 580);
    view->HandleSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 12, 570, 1));
    EXPECT_EQ(platform::GetMouseState(x, y), 3);
    view->HandleSDLEvent(Drag(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 20, 560, 8, -10));
    EXPECT_EQ(platform::GetMouseState(x, y), 3);
    EXPECT_EQ(x, 20);
    view->HandleSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 21, 559, 1));
    EXPECT_EQ(platform::GetMouseState(x, y), 2);
    EXPECT_EQ(y, 559);
    view->HandleSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 21, 559, 1));
    EXPECT_EQ(platform::GetMouseState(x, y), 0);
    DrainQueue();
}

// Translation and handling apart: the window's controls may take a record
// before the canvas sees it; a close request is returned, not queued.
TEST_F(CoreEngineViewTest, TranslatedRecordsReachTheEngineOnlyThroughTheHandler) {
    std::vector<Event> records;
    EXPECT_TRUE(view->TranslateSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 2, 1), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(DrainQueue().empty()) << "translation alone queues nothing";
    // This is the step that puts the record on the engine's queue; until then the caller is free
    // to keep it back.
    view->HandleEvent(records[0]);
    ASSERT_EQ(DrainQueue().size(), 1u);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(view->HandleSDLEvent(quit));
    EXPECT_TRUE(DrainQueue().empty()) << "the bridge's stop queues the engine's quit";
}

// Application double that counts updates and keeps the input it was given.
class CountingApplication final : public Application {
public:
    const char* GetName() override { return "counting"; }
    void Init() override {}
    void Shutdown() override {}
    void Update(const std::vector<Event>& input) override {
        ++updates;
        // Types add up over all updates, so a record delivered twice would show as a second entry.
        for (const Event& e : input) inputTypes.push_back(e.type);
    }
    int updates = 0;
    std::vector<uint64_t> inputTypes;
};

TEST_F(CoreEngineViewTest, ResizesReachTheEngineOnlyWhileItRuns) {
    // Headless windows have no SDL id; events of SDL window 0 stand for
    // this one's.
    view->HandleSDLEvent(SizeChanged(0, 640, 480));
    EXPECT_TRUE(DrainQueue().empty()) << "no resize record before the engine is ready";
    // The layer follows the window even while no record is sent, so its size is right by the time
    // the engine starts.
    EXPECT_EQ(view->Layer().Width(), 640);
    EXPECT_EQ(view->Layer().Height(), 480);

    // Becoming ready does not send the size missed earlier: the list below starts with 1024x768,
    // not 640x480.
    view->SetEngineReady(true);
    view->HandleSDLEvent(SizeChanged(0, 1024, 768));
    view->HandleSDLEvent(SizeChanged(7, 300, 200));  // another window's
    // A size set directly on the layer must queue the same kind of record as one that comes from
    // SDL.
    view->Layer().SetBounds(1280, 720);
    std::vector<std::string> got;
    for (const Event& e : DrainQueue()) {
        got.push_back(Describe(e));
        EXPECT_EQ(e.window, view->RenderWindow());
    }
    EXPECT_EQ(got, (std::vector<std::string>{"4003 1024x768 at 0,0", "4003 1280x720 at 0,0"}));

    view->SetEngineReady(false);
    view->Layer().SetBounds(100, 100);
    EXPECT_TRUE(DrainQueue().empty());
}

// The window's controls take a strip along its bottom edge: the engine sees
// the canvas above it, while frames still fill the whole drawable.
TEST_F(CoreEngineViewTest, TheCanvasLeavesTheStripBelowItToTheWindow) {
    platform::LinuxRenderWindow& window = *view->RenderWindow();
    view->SetEngineReady(true);
    // Each row acts on the view as the row before left it, so their order matters: "the same strip
    // again" means something only after "a strip".
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> queued;
        // The canvas size is the window less its strip; the window size is the whole. Each is
        // checked in points and in pixels, which are equal here.
        int32_t canvasWidth, canvasHeight, windowWidth, windowHeight;
    };
    // The resize record takes its size from the event, 480 - 44 = 436 high, but the headless
    // window itself stays 800x600, so the sizes asked of it do not change in that row. The next
    // strip is again taken from those 600 points: 610 would leave less than nothing, and the
    // canvas stops at a height of 1.
    const Case cases[] = {
        {"a strip", [&] { view->SetBottomInset(44); }, {"4003 800x556 at 0,0"}, kWidth, kHeight - 44, kWidth,
         kHeight},
        {"the same strip again", [&] { view->SetBottomInset(44); }, {}, kWidth, kHeight - 44, kWidth, kHeight},
        {"the window resized", [&] { view->HandleSDLEvent(SizeChanged(0, 640, 480)); }, {"4003 640x436 at 0,0"},
         kWidth, kHeight - 44, kWidth, kHeight},
        {"a strip taller than the window", [&] { view->SetBottomInset(kHeight + 10); }, {"4003 800x1 at 0,0"},
         kWidth, 1, kWidth, kHeight},
        {"no strip", [&] { view->SetBottomInset(0); }, {"4003 800x600 at 0,0"}, kWidth, kHeight, kWidth, kHeight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        std::vector<std::string> got;
        for (const Event& e : DrainQueue()) got.push_back(Describe(e));
        EXPECT_EQ(got, c.queued);
        int32_t w = 0, h = 0;
        window.GetSize(w, h);
        EXPECT_EQ((std::pair{w, h}), (std::pair{c.canvasWidth, c.canvasHeight}));
        window.GetPixelSize(w, h);
        EXPECT_EQ((std::pair{w, h}), (std::pair{c.canvasWidth, c.canvasHeight}));
        window.GetWindowSize(w, h);
        EXPECT_EQ((std::pair{w, h}), (std::pair{c.windowWidth, c.windowHeight}));
        window.GetFramebufferSize(w, h);
        EXPECT_EQ((std::pair{w, h}), (std::pair{c.windowWidth, c.windowHeight}));
    }
}

TEST_F(CoreEngineViewTest, AFrameIsAnEngineUpdateOnceReadyElseTransparentBlack) {
    auto* window = static_cast<platform::HeadlessWindow*>(view->RenderWindow());
    auto centre = [&] {
        // Filled with values that no check expects, so a read that writes nothing cannot look like
        // transparent black.
        uint8_t rgba[4] = {1, 2, 3, 4};
        glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return std::vector<int>(rgba, rgba + 4);
    };
    // The GL calls made directly by this test need the window's context to be current.
    ASSERT_TRUE(window->MakeCurrent());
    // Painting the frame opaque red first proves that the zeros read afterwards, alpha included,
    // come from DrawFrame and not from a buffer that was already empty.
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_EQ(centre(), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_TRUE(view->DrawFrame());
    EXPECT_EQ(centre(), (std::vector<int>{0, 0, 0, 0}));

    // Ready: each frame is one engine update, which hands the canvas input
    // queued since the last frame to the application.
    ::zavra::test::TestFolder folder;
    EngineInitParams params;
    // Each root gets a path of its own inside the test's folder (root0, root1 and so on), which
    // keeps the engine away from real folders.
    for (size_t i = 0; i < params.rootPaths.size(); ++i) params.rootPaths[i] = folder / ("root" + std::to_string(i));
    CountingApplication app;
    ASSERT_TRUE(GetEngine().InitWithApplication(params, &app));
    GetEngine().SetRenderWindow(view->RenderWindow());
    view->SetEngineReady(true);
    // Queued between frames; the next update has to hand over this press and nothing else.
    view->HandleSDLEvent(::zavra::test::SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, 1));
    EXPECT_TRUE(view->DrawFrame());
    EXPECT_EQ(app.updates, 1);
    EXPECT_EQ(app.inputTypes, (std::vector<uint64_t>{type::MouseDown}));
    // A frame with no new input is still one update.
    EXPECT_TRUE(view->DrawFrame());
    EXPECT_EQ(app.updates, 2);
    view->SetEngineReady(false);
    EXPECT_TRUE(view->DrawFrame());
    EXPECT_EQ(app.updates, 2) << "not ready: no update";
    // Shut down here and not left to TearDown: the application and the folder are locals of this
    // test, gone before TearDown runs, and the engine must not outlive them.
    GetEngine().Shutdown();
}

}  // namespace core_engine_view_test
}  // namespace zavra::shell
