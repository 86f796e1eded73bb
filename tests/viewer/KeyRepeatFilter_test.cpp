// Held arrow keys repeat at the viewer's pace under a fake clock: once on the
// first update at least 400 ms after the press, then on the first update at
// least 300 ms after each repeat; the platform's own repeats are dropped, and
// a key-up or the loss of focus ends the repeat.
#include "viewer/KeyRepeatFilter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zavra::viewer {
namespace key_repeat_filter_test {

using platform::Event;
namespace EventType = platform::EventType;
namespace KeyCode = platform::KeyCode;

Event Key(uint64_t type, uint64_t code) {
    Event e;
    e.type = type;
    e.key.keyCode = code;
    return e;
}

Event Down(uint64_t code) { return Key(EventType::KeyDown, code); }
Event Up(uint64_t code) { return Key(EventType::KeyUp, code); }

KeyRepeatFilter ArrowFilter() {
    KeyRepeatFilter filter(400.0, 300.0);
    filter.AddRepeatableKey(KeyCode::Left);
    filter.AddRepeatableKey(KeyCode::Right);
    return filter;
}

// Runs updates every `stepMs` from 0 to `endMs` with a fake clock; `input`
// gives the events of an update by its time. Returns "time:DOWN/UP:key"
// lines for every key event that comes out.
std::vector<std::string> RunUpdates(KeyRepeatFilter& filter, double stepMs, double endMs,
                             const std::function<std::vector<Event>(double)>& input) {
    std::vector<std::string> out;
    for (double now = 0.0; now <= endMs; now += stepMs) {
        for (const Event& e : filter.Filter(input(now), now)) {
            if (e.type != EventType::KeyDown && e.type != EventType::KeyUp) continue;
            const char* code = e.key.keyCode == KeyCode::Right ? "R" : e.key.keyCode == KeyCode::Left ? "L" : "?";
            out.push_back(std::to_string(static_cast<int>(now)) + (e.type == EventType::KeyDown ? ":DOWN:" : ":UP:") +
                          code);
        }
    }
    return out;
}

TEST(KeyRepeatFilter, HeldArrowRepeatsAfter400MsThenEvery300MsAndDropsPlatformRepeats) {
    KeyRepeatFilter filter = ArrowFilter();
    // Pressed at 0, the platform repeats it every 32 ms, released at 1008.
    const auto out = RunUpdates(filter, 16.0, 1100.0, [](double now) {
        std::vector<Event> events;
        if (now == 0.0) events.push_back(Down(KeyCode::Right));
        else if (now < 1008.0 && static_cast<int>(now) % 32 == 0) events.push_back(Down(KeyCode::Right));
        if (now == 1008.0) events.push_back(Up(KeyCode::Right));
        return events;
    });
    EXPECT_EQ(out, (std::vector<std::string>{"0:DOWN:R", "400:DOWN:R", "704:DOWN:R", "1008:UP:R"}));
}

TEST(KeyRepeatFilter, RepeatsComeOnTheFirstUpdateAtLeastTheDelayLater) {
    // Updates every 100 ms from a press at 50: 450 is the first at 400 ms,
    // then 750, 1050.
    KeyRepeatFilter filter = ArrowFilter();
    std::vector<std::string> out;
    filter.Filter({Down(KeyCode::Left)}, 50.0);
    for (double now = 150.0; now <= 1100.0; now += 100.0) {
        if (!filter.Filter({}, now).empty()) out.push_back(std::to_string(static_cast<int>(now)));
    }
    EXPECT_EQ(out, (std::vector<std::string>{"450", "750", "1050"}));
}

TEST(KeyRepeatFilter, KeyUpEndsTheRepeat) {
    KeyRepeatFilter filter = ArrowFilter();
    const auto out = RunUpdates(filter, 16.0, 1000.0, [](double now) {
        if (now == 0.0) return std::vector<Event>{Down(KeyCode::Right)};
        if (now == 512.0) return std::vector<Event>{Up(KeyCode::Right)};
        return std::vector<Event>{};
    });
    EXPECT_EQ(out, (std::vector<std::string>{"0:DOWN:R", "400:DOWN:R", "512:UP:R"}));
}

TEST(KeyRepeatFilter, LosingFocusEndsTheRepeatAndTheNextPressPasses) {
    KeyRepeatFilter filter = ArrowFilter();
    std::vector<std::string> out;
    // Focus goes at 480 while the key is held; its key-up never arrives.
    out = RunUpdates(filter, 16.0, 2000.0, [&filter](double now) {
        if (now == 480.0) filter.Reset();
        if (now == 0.0 || now == 1600.0) return std::vector<Event>{Down(KeyCode::Right)};
        return std::vector<Event>{};
    });
    EXPECT_EQ(out, (std::vector<std::string>{"0:DOWN:R", "400:DOWN:R", "1600:DOWN:R", "2000:DOWN:R"}));
}

TEST(KeyRepeatFilter, ChangingAndReleasingKeys) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, Event>> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a key that is not repeatable passes its down and up and never repeats",
         {{0, Down(KeyCode::Up)}, {800, Up(KeyCode::Up)}},
         {"0:DOWN:?", "800:UP:?"}},
        {"pressing left while right is held moves the repeat, releasing right does not stop it",
         {{0, Down(KeyCode::Right)}, {100, Down(KeyCode::Left)}, {200, Up(KeyCode::Right)}},
         {"0:DOWN:R", "100:DOWN:L", "200:UP:R", "500:DOWN:L", "800:DOWN:L"}},
        {"a key-up of a key never pressed passes and changes nothing",
         {{0, Down(KeyCode::Right)}, {100, Up(KeyCode::Left)}},
         {"0:DOWN:R", "100:UP:L", "400:DOWN:R", "700:DOWN:R"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyRepeatFilter filter = ArrowFilter();
        const auto out = RunUpdates(filter, 100.0, 900.0, [&c](double now) {
            std::vector<Event> events;
            for (const auto& [time, event] : c.input) {
                if (time == now) events.push_back(event);
            }
            return events;
        });
        EXPECT_EQ(out, c.expected);
    }
}

TEST(KeyRepeatFilter, OtherEventsPassUnchangedAndInOrder) {
    KeyRepeatFilter filter = ArrowFilter();
    Event wheel;
    wheel.type = EventType::MouseWheel;
    wheel.mouse = Event::Mouse{10, 20, 0, 0, 0, -3};
    Event resize;
    resize.type = EventType::WindowResized;
    resize.size = Event::Size{0, 0, 640, 480};
    const std::vector<Event> input{wheel, Down(KeyCode::Right), resize, Down(KeyCode::Right)};
    const std::vector<Event>& out = filter.Filter(input, 0.0);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, EventType::MouseWheel);
    EXPECT_EQ(out[0].mouse.wheelY, -3);
    EXPECT_EQ(out[0].mouse.x, 10);
    EXPECT_EQ(out[1].type, EventType::KeyDown);
    EXPECT_EQ(out[2].type, EventType::WindowResized);
    EXPECT_EQ(out[2].size.width, 640);
    // The synthetic repeat carries only its type and key code.
    const std::vector<Event>& later = filter.Filter({}, 400.0);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].key.keyCode, KeyCode::Right);
    EXPECT_EQ(later[0].key.modifiers, 0u);
    EXPECT_EQ(later[0].window, nullptr);
}

}  // namespace key_repeat_filter_test
}  // namespace zavra::viewer
