// Input routing: every platform event type reaches its one handler (moves
// split by the primary button, gestures with their phase), the handler's
// answer is returned, and types no handler takes are refused untouched.
#include "viewer/views/UIResponder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zavra::viewer {
namespace ui_responder_test {

namespace type = platform::EventType;

// Records every handler call as "<handler>" or "<handler>/<phase>" and
// answers with `consume`.
class RecordingResponder : public UIResponder {
public:
    bool consume = true;
    // Kept in call order and compared as a whole, so a second handler or a repeated call fails a
    // test just as a wrong one does.
    std::vector<std::string> calls;

    bool OnKeyDown(const platform::Event&) override { return Record("KeyDown"); }
    bool OnKeyUp(const platform::Event&) override { return Record("KeyUp"); }
    bool OnMouseDown(const platform::Event&) override { return Record("MouseDown"); }
    bool OnMouseUp(const platform::Event&) override { return Record("MouseUp"); }
    bool OnMouseMove(const platform::Event&) override { return Record("MouseMove"); }
    bool OnMouseDrag(const platform::Event&) override { return Record("MouseDrag"); }
    bool OnMouseWheel(const platform::Event&) override { return Record("MouseWheel"); }
    bool OnTouchBegin(const platform::Event&) override { return Record("TouchBegin"); }
    bool OnTouchMove(const platform::Event&) override { return Record("TouchMove"); }
    bool OnTouchEnd(const platform::Event&) override { return Record("TouchEnd"); }
    bool OnTap(const platform::Event&) override { return Record("Tap"); }
    bool OnDoubleTap(const platform::Event&) override { return Record("DoubleTap"); }
    // The phase becomes part of the recorded text, so one string comparison checks both the
    // handler chosen and the phase it was given.
    bool OnPanGesture(const platform::Event&, int phase) override { return Record("Pan/" + std::to_string(phase)); }
    bool OnPinchGesture(const platform::Event&, int phase) override {
        return Record("Pinch/" + std::to_string(phase));
    }
    bool OnRotateGesture(const platform::Event&, int phase) override {
        return Record("Rotate/" + std::to_string(phase));
    }

private:
    // Records before answering, so a call shows up in `calls` even when the answer is false.
    bool Record(std::string call) {
        calls.push_back(std::move(call));
        return consume;
    }
};

// Sets only the two fields that routing is tested on. The recording handlers ignore the event they
// get, so the other fields don't matter to them.
platform::Event EventOf(uint64_t code, uint8_t button = 0) {
    platform::Event event;
    event.type = code;
    event.button = button;
    return event;
}

TEST(UIResponder, EachEventTypeReachesItsOneHandler) {
    struct Case {
        // Raw codes rather than the type:: constants, so the expected routing does not follow a
        // change to those constants.
        uint64_t type;
        // A bit mask whose lowest bit is the primary button: 3 & 1 is 1, so a move becomes a drag,
        // while 2 & 1 is 0 and it stays a move.
        uint8_t button;
        // Must match the recorded text exactly. For gestures the phase is not the code's last
        // digit: 0x2021 gives phase 2 and 0x2022 gives phase 1.
        const char* handler;
    };
    // Gesture phases as handlers count them: 0 begin, 1 change, 2 end.
    const Case cases[] = {
        {0x200, 0, "KeyDown"},
        {0x201, 0, "KeyUp"},
        {0x400, 1, "MouseDown"},
        {0x401, 1, "MouseUp"},
        {0x402, 0, "MouseMove"},
        {0x402, 1, "MouseDrag"},  // primary button held
        {0x402, 3, "MouseDrag"},  // primary and secondary held
        {0x402, 2, "MouseMove"},  // only the right button: not a drag
        {0x402, 4, "MouseMove"},
        {0x403, 0, "MouseWheel"},
        {0x1000, 0, "TouchBegin"},
        {0x1002, 0, "TouchMove"},
        {0x1001, 0, "TouchEnd"},
        {0x2010, 0, "Tap"},
        {0x2011, 0, "DoubleTap"},
        {0x2020, 0, "Pan/0"},
        {0x2021, 0, "Pan/2"},  // the platform's "ended"
        {0x2022, 0, "Pan/1"},  // the platform's "changed"
        {0x2040, 0, "Pinch/0"},
        {0x2041, 0, "Pinch/2"},
        {0x2042, 0, "Pinch/1"},
        {0x2080, 0, "Rotate/0"},
        {0x2081, 0, "Rotate/2"},
        {0x2082, 0, "Rotate/1"},
    };
    for (const Case& c : cases) {
        // The cast makes the button print as a number, since a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << c.type << " button " << int(c.button));
        // Both answers are tried, so a HandleEvent returning a fixed value would fail one of the
        // passes.
        for (bool consume : {true, false}) {
            // A new responder for each pass, because calls left from the previous one would break
            // the one-element comparison below.
            RecordingResponder responder;
            responder.consume = consume;
            EXPECT_EQ(responder.HandleEvent(EventOf(c.type, c.button)), consume);
            EXPECT_EQ(responder.calls, std::vector<std::string>{c.handler});
        }
    }
}

TEST(UIResponder, TypesWithoutAHandlerAreRefusedWithoutACall) {
    // Besides named types, this holds codes next to handled ones, such as 0x202 after KeyUp's
    // 0x201, and 0x12020, which would pass for 0x2020 if the code were cut to 16 bits.
    const uint64_t others[] = {
        0,           type::Unhandled, type::Quit,     type::Suspend, type::Resume, type::UnloadMemory,
        type::WindowCreated, type::WindowResized, 0x202, 0x404, 0x1003, 0x2012, 0x2023, 0x2043,
        0x2083,      0x2030,          0x12020,        ~uint64_t{0},
    };
    for (uint64_t code : others) {
        SCOPED_TRACE(testing::Message() << std::hex << "type 0x" << code);
        RecordingResponder responder;
        // `consume` keeps its default of true, so a handler reached by mistake would also turn
        // this answer true.
        EXPECT_FALSE(responder.HandleEvent(EventOf(code, 1)));
        EXPECT_TRUE(responder.calls.empty());
    }
}

TEST(UIResponder, TheBaseHandlersConsumeNothing) {
    // The base class itself, with no overrides, so the answers come from its default handlers.
    UIResponder plain;
    // With button 1 held, the MouseMove entry is routed as a drag, as in the table of the first
    // test.
    for (uint64_t code : {type::KeyDown, type::MouseMove, type::MouseWheel, type::TouchBegan, type::SingleTap,
                          type::PanBegan, type::PinchChanged, type::RotateEnded}) {
        EXPECT_FALSE(plain.HandleEvent(EventOf(code, 1))) << code;
    }
}

}  // namespace ui_responder_test
}  // namespace zavra::viewer
