// SDL input turned into platform event records, fed with synthetic SDL
// events (no window system needed).

#include "foundation/platform/EventQueue.h"
#include "platform/linux/SDLWindow.h"
#include "tests/platform/linux/SDLEventBuilders.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace zavra::platform {
namespace sdlevent_translation_test {

// Takes the waiting records in the order they were queued. The tests also call it first, ignoring
// the result, to start from an empty queue.
std::vector<Event> DrainAll() {
    std::vector<Event> events;
    Event e;
    while (PollEvent(e)) events.push_back(e);
    return events;
}

using test::SDLButton;
using test::SDLKey;

// SDL builds the key code of a key without a character from its scancode with bit 30 set: Right is
// scancode 79 (0x4F), hence 0x4000004F. The arrows keep that value, and the other keys tried here
// become 0.
TEST(SDLTranslationTest, KeyCodesKeepOnlyTheArrows) {
    struct Case {
        SDL_Keycode key;
        uint64_t expected;
    };
    const Case cases[] = {{SDLK_RIGHT, 0x4000004F}, {SDLK_LEFT, 0x40000050}, {SDLK_DOWN, 0x40000051},
                          {SDLK_UP, 0x40000052},    {SDLK_a, 0},             {SDLK_ESCAPE, 0},
                          {SDLK_RETURN, 0},         {SDLK_SPACE, 0}};
    for (const Case& c : cases) EXPECT_EQ(TranslateKeyCode(c.key), c.expected) << c.key;
}

// Either side's modifier key sets the bits of both sides. Left Shift with left GUI is 0x0001 |
// 0x0400 in SDL and comes out as 0x0003 | 0x0C00 = 0x0C03.
TEST(SDLTranslationTest, ModifiersSetBothBitsOfTheirPair) {
    struct Case {
        uint16_t sdl;
        SDL_Scancode scancode;
        uint64_t expected;
    };
    // The keypad scancodes are not one run: APPLICATION (101) lies between KP_PERIOD (99) and
    // KP_EQUALS (103), and KP_00 to KP_HEXADECIMAL form a later block. The rows at the edges catch
    // a range check that takes in too much or too little.
    const Case cases[] = {{KMOD_NONE, SDL_SCANCODE_A, 0},
                          {KMOD_LSHIFT, SDL_SCANCODE_A, 0x0003},
                          {KMOD_RSHIFT, SDL_SCANCODE_A, 0x0003},
                          {KMOD_LSHIFT | KMOD_LGUI, SDL_SCANCODE_LEFT, 0x0C03},
                          {KMOD_RCTRL, SDL_SCANCODE_A, 0x00C0},
                          {KMOD_LALT, SDL_SCANCODE_A, 0x0300},
                          {KMOD_CAPS, SDL_SCANCODE_A, 0x2000},
                          // The numeric-pad bit marks keypad keys, whatever
                          // the Num Lock state: a main arrow key with Num
                          // Lock on has none, a keypad key with it off has it.
                          {KMOD_LSHIFT | KMOD_LGUI | KMOD_NUM, SDL_SCANCODE_LEFT, 0x0C03},
                          {KMOD_NUM | KMOD_CAPS, SDL_SCANCODE_A, 0x2000},
                          {KMOD_NONE, SDL_SCANCODE_KP_4, 0x1000},
                          {KMOD_NUM, SDL_SCANCODE_NUMLOCKCLEAR, 0x1000},
                          {KMOD_NONE, SDL_SCANCODE_KP_PERIOD, 0x1000},
                          {KMOD_NONE, SDL_SCANCODE_KP_EQUALS, 0x1000},
                          {KMOD_NONE, SDL_SCANCODE_KP_00, 0x1000},
                          {KMOD_NONE, SDL_SCANCODE_KP_HEXADECIMAL, 0x1000},
                          {KMOD_NONE, SDL_SCANCODE_F1, 0},
                          {KMOD_NONE, SDL_SCANCODE_RETURN, 0},
                          {KMOD_NONE, SDL_SCANCODE_APPLICATION, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateModifiers(c.sdl, c.scancode), c.expected) << c.sdl << " " << c.scancode;
    }
}

TEST(SDLTranslationTest, HeldKeysQueueOneDownAndOneUp) {
    DrainAll();
    SDLEventTarget target;
    // The result says whether to keep running, not whether a record was queued: the two repeats
    // below also return true but queue nothing.
    EXPECT_TRUE(TranslateSDLEvent(SDLKey(SDL_KEYDOWN, SDLK_RIGHT, KMOD_LSHIFT | KMOD_LGUI), target));
    EXPECT_TRUE(TranslateSDLEvent(SDLKey(SDL_KEYDOWN, SDLK_RIGHT, KMOD_LSHIFT | KMOD_LGUI, 1), target));
    EXPECT_TRUE(TranslateSDLEvent(SDLKey(SDL_KEYDOWN, SDLK_RIGHT, KMOD_LSHIFT | KMOD_LGUI, 1), target));
    EXPECT_TRUE(TranslateSDLEvent(SDLKey(SDL_KEYUP, SDLK_RIGHT, KMOD_NONE), target));
    EXPECT_TRUE(TranslateSDLEvent(SDLKey(SDL_KEYDOWN, SDLK_a, KMOD_NONE), target));
    const auto events = DrainAll();
    // Five SDL events leave three records: the first down, the up, and the down of the A key.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[0].key.keyCode, KeyCode::Right);
    EXPECT_EQ(events[0].key.modifiers, 0x0C03u);
    EXPECT_EQ(events[1].type, EventType::KeyUp);
    // The modifiers come from the key-up event itself, which carries none, and not from the
    // earlier key-down.
    EXPECT_EQ(events[1].key.modifiers, 0u);
    EXPECT_EQ(events[2].key.keyCode, 0u) << "other keys arrive as 0";
}

TEST(SDLTranslationTest, MouseButtonsDragsAndWheel) {
    DrainAll();
    SDLEventTarget target;
    TranslateSDLEvent(SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 580, 1), target);
    // The target carries the held buttons from one call to the next, with 1 for left and 2 for
    // right.
    EXPECT_EQ(target.buttons, 1);
    int32_t x = 0, y = 0;
    // The mouse state is already up to date while the mouse-down record still waits in the queue.
    EXPECT_EQ(GetMouseState(x, y), 1);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 580);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_BUTTON_LMASK;
    motion.motion.x = 14, motion.motion.y = 575, motion.motion.xrel = 4, motion.motion.yrel = -5;
    TranslateSDLEvent(motion, target);
    motion.motion.state = 0;  // moving with no button: not forwarded
    TranslateSDLEvent(motion, target);

    TranslateSDLEvent(SDLButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 14, 575, 1), target);
    TranslateSDLEvent(SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 1, 1), target);  // not forwarded
    TranslateSDLEvent(SDLButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4, 2), target);
    // Exactly 2: the left button's release cleared its bit, and the middle button added none.
    EXPECT_EQ(target.buttons, 2);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.x = 0, wheel.wheel.y = -3;
    TranslateSDLEvent(wheel, target);

    const auto events = DrainAll();
    // Seven SDL events went in. The motion without a button and the middle button's press leave no
    // record.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, EventType::MouseDown);
    EXPECT_EQ(events[0].mouse.x, 10);
    EXPECT_EQ(events[0].mouse.y, 580);
    EXPECT_EQ(events[0].button, MouseButton::Left);
    EXPECT_EQ(events[0].clicks, 1);
    EXPECT_EQ(events[1].type, EventType::MouseMove);
    EXPECT_EQ(events[1].mouse.deltaX, 4);
    EXPECT_EQ(events[1].mouse.deltaY, -5);
    // Only the Left bit is compared, so this check would accept other bits beside it.
    EXPECT_EQ(events[1].button & MouseButton::Left, MouseButton::Left) << "a left-button drag";
    EXPECT_EQ(events[2].type, EventType::MouseUp);
    EXPECT_EQ(events[3].type, EventType::MouseDown);
    EXPECT_EQ(events[3].button, MouseButton::Right);
    EXPECT_EQ(events[3].clicks, 2);
    EXPECT_EQ(events[4].type, EventType::MouseWheel);
    EXPECT_EQ(events[4].mouse.wheelY, -3);
}

// A window of a fixed size, for gesture centres.
class SizedWindow final : public RenderWindow {
public:
    void GetSize(int32_t& width, int32_t& height) const override { width = 800, height = 600; }
    void GetPixelSize(int32_t& width, int32_t& height) const override { width = 800, height = 600; }
};

TEST(SDLTranslationTest, ControlWheelAndTouchGesturesArePinchesAndRotations) {
    DrainAll();
    SizedWindow window;
    SDLEventTarget target;
    // SDL gives the centre of a touch gesture as a fraction of the window, so the translation
    // needs the window's size to place it.
    target.window = &window;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.mouseX = 30, wheel.wheel.mouseY = 40;
    // Control counts as held from its key-down record to its key-up record,
    // whatever SDL's current state says by the time the wheel is translated.
    TranslateSDLEvent(SDLKey(SDL_KEYDOWN, SDLK_LCTRL, KMOD_LCTRL), target);
    // Makes SDL's global state disagree with the key record, so the pinches below can only come
    // from the key-down that was translated.
    SDL_SetModState(KMOD_NONE);
    // Each notch scales by 1.1: 2 gives 1.1 x 1.1 = 1.21 and -1 gives 1 / 1.1. The horizontal
    // scroll leaves no record while Control is held.
    for (int notches : {2, -1, 0}) {  // 0: a horizontal scroll
        wheel.wheel.y = notches;
        wheel.wheel.x = notches == 0 ? 3 : 0;
        TranslateSDLEvent(wheel, target);
    }
    TranslateSDLEvent(SDLKey(SDL_KEYUP, SDLK_LCTRL, KMOD_NONE), target);
    // The reverse case: SDL now reports Control as held, but its key-up has been translated, so
    // the next wheel event must stay a wheel event.
    SDL_SetModState(KMOD_LCTRL);
    wheel.wheel.y = 1;
    TranslateSDLEvent(wheel, target);
    // The modifier state belongs to the whole process, so it is cleared again for the tests that
    // follow.
    SDL_SetModState(KMOD_NONE);

    SDL_Event touch{};
    touch.type = SDL_MULTIGESTURE;
    // In the 800x600 window this centre is 0.25 x 800 = 200 and 0.5 x 600 = 300.
    touch.mgesture.x = 0.25f, touch.mgesture.y = 0.5f;
    // The change in finger distance is added to 1 to give the scale, so 0.05 becomes 1.05.
    touch.mgesture.dDist = 0.05f;
    TranslateSDLEvent(touch, target);
    // With no change in distance, the turn alone must give one rotation record and no pinch. The
    // angle is passed on unchanged, sign included.
    touch.mgesture.dDist = 0.0f, touch.mgesture.dTheta = -0.1f;
    TranslateSDLEvent(touch, target);
    touch.mgesture.dTheta = 0.0f;  // fingers resting: nothing
    TranslateSDLEvent(touch, target);

    auto events = DrainAll();
    // In order: Control down, two pinches, Control up, the plain wheel, the touch pinch and the
    // rotation.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].type, EventType::KeyDown);
    EXPECT_EQ(events[3].type, EventType::KeyUp);
    // The later record is erased first, because erasing the first one would shift its index. The
    // five records left are then numbered 0 to 4.
    events.erase(events.begin() + 3);
    events.erase(events.begin());
    EXPECT_EQ(events[0].type, EventType::PinchChanged);
    EXPECT_FLOAT_EQ(events[0].scale, 1.21f);
    EXPECT_FLOAT_EQ(events[0].gestureX, 30.0f) << "the pointer where the wheel turned";
    EXPECT_FLOAT_EQ(events[0].gestureY, 40.0f);
    EXPECT_EQ(events[1].type, EventType::PinchChanged);
    EXPECT_FLOAT_EQ(events[1].scale, static_cast<float>(1 / 1.1));
    EXPECT_EQ(events[2].type, EventType::MouseWheel) << "without Control the wheel stays a wheel";
    EXPECT_EQ(events[2].mouse.x, 30);
    EXPECT_EQ(events[2].mouse.y, 40);
    EXPECT_EQ(events[3].type, EventType::PinchChanged);
    EXPECT_FLOAT_EQ(events[3].scale, 1.05f);
    EXPECT_FLOAT_EQ(events[3].gestureX, 200.0f);
    EXPECT_FLOAT_EQ(events[3].gestureY, 300.0f);
    EXPECT_EQ(events[4].type, EventType::RotateChanged);
    EXPECT_FLOAT_EQ(events[4].rotation, -0.1f);
}

TEST(SDLTranslationTest, WindowEventsResizeAndClose) {
    DrainAll();
    SDLEventTarget target;
    target.windowId = 5;
    SDL_Event resized{};
    resized.type = SDL_WINDOWEVENT;
    resized.window.windowID = 5;
    resized.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    resized.window.data1 = 1280, resized.window.data2 = 720;
    EXPECT_TRUE(TranslateSDLEvent(resized, target));
    resized.window.windowID = 6;  // another window: ignored
    // An event for another window still returns true, since it must not end this window's loop.
    EXPECT_TRUE(TranslateSDLEvent(resized, target));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.windowID = 5;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    // False tells the caller to stop. A Quit record is queued as well, so code that only polls the
    // queue learns of it too.
    EXPECT_FALSE(TranslateSDLEvent(close, target));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL_QUIT carries no window id, so it counts whatever the target's id is.
    EXPECT_FALSE(TranslateSDLEvent(quit, target));

    const auto events = DrainAll();
    // The resize of window 6 is missing here, while the close and the quit each queue a Quit
    // record of their own.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, EventType::WindowResized);
    EXPECT_EQ(events[0].size.width, 1280);
    EXPECT_EQ(events[0].size.height, 720);
    EXPECT_EQ(events[1].type, EventType::Quit);
    EXPECT_EQ(events[2].type, EventType::Quit);
}

}  // namespace sdlevent_translation_test
}  // namespace zavra::platform
