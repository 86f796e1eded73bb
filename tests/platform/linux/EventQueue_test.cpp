// The platform event queue: order, empty polls, the record's fields, and the
// pointer state, also with a producer on another thread.

#include "foundation/platform/EventQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zavra::platform {
namespace event_queue_test {

// The queue outlives a single test, so each test that counts records first empties it of
// leftovers. The loop ends at the first false from PollEvent, which means the queue is empty.
void Drain() {
    Event ignored;
    while (PollEvent(ignored)) {
    }
}

TEST(EventQueueTest, PollingAnEmptyQueueLeavesTheRecordAlone) {
    Drain();
    Event out;
    // Marker values that a default record would not hold by chance, so a failed poll that cleared
    // or filled the record would show.
    out.type = 0x1234;
    out.mouse.x = 77;
    EXPECT_FALSE(PollEvent(out));
    EXPECT_EQ(out.type, 0x1234u);
    EXPECT_EQ(out.mouse.x, 77);
}

TEST(EventQueueTest, RecordsLeaveInTheOrderTheyEnteredWithTheirFields) {
    Drain();
    // More records than one storage block of a double-ended queue.
    const int count = 300;
    for (int i = 0; i < count; ++i) {
        Event e;
        e.type = (i % 2 == 0) ? EventType::MouseDown : EventType::KeyDown;
        if (e.type == EventType::MouseDown) {
            e.mouse = Event::Mouse{i, -i, 0, 0, 0, 0};
            e.button = MouseButton::Right;
            e.clicks = 2;
        } else {
            e.key = Event::Key{KeyCode::Right, KeyModifier::Shift | KeyModifier::Command};
        }
        PushEvent(e);
    }
    for (int i = 0; i < count; ++i) {
        Event e;
        ASSERT_TRUE(PollEvent(e)) << i;
        if (i % 2 == 0) {
            ASSERT_EQ(e.type, EventType::MouseDown);
            EXPECT_EQ(e.mouse.x, i);
            EXPECT_EQ(e.mouse.y, -i);
            EXPECT_EQ(e.button, MouseButton::Right);
            EXPECT_EQ(e.clicks, 2);
        } else {
            ASSERT_EQ(e.type, EventType::KeyDown);
            // SDL builds this code from the scancode: 79 (0x4F) with bit 30 set. The modifiers
            // below are both shift bits, 0x0003, joined with both GUI bits, 0x0C00.
            EXPECT_EQ(e.key.keyCode, 0x4000004Fu);
            EXPECT_EQ(e.key.modifiers, 0x0C03u);
        }
    }
    Event none;
    EXPECT_FALSE(PollEvent(none));
}

TEST(EventQueueTest, ResizeRecordsCarryTheSizeInTheDragDeltaPlaces) {
    Drain();
    Event e;
    e.type = EventType::WindowResized;
    // Size and Mouse overlay each other in the record: width and height are written as Size's last
    // two fields and read back below as deltaX and deltaY.
    e.size = Event::Size{0, 0, 800, 600};
    PushEvent(e);
    Event out;
    ASSERT_TRUE(PollEvent(out));
    EXPECT_EQ(out.mouse.deltaX, 800);
    EXPECT_EQ(out.mouse.deltaY, 600);
}

TEST(EventQueueTest, AProducerThreadKeepsItsOrder) {
    Drain();
    const int count = 5000;
    // The lambda needs no capture for count, because it is a const int with a constant value.
    std::thread producer([] {
        for (int i = 0; i < count; ++i) {
            Event e;
            e.type = EventType::MouseWheel;
            e.mouse = Event::Mouse{i, 0, 0, 0, 0, 1};
            PushEvent(e);
        }
    });
    int next = 0;
    while (next < count) {
        Event e;
        // PollEvent does not wait, so this loop spins and next advances just when a record
        // arrives.
        if (PollEvent(e)) {
            ASSERT_EQ(e.mouse.x, next);
            ++next;
        }
    }
    producer.join();
}

TEST(EventQueueTest, PointerStateAndKeyboardQueries) {
    // Both buttons are held at once, and their bits together give the 3 expected below.
    SetMouseState(MouseButton::Left | MouseButton::Right, 12, 34);
    int32_t x = 0, y = 0;
    EXPECT_EQ(GetMouseState(x, y), 3);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
    EXPECT_FALSE(IsKeyDown(0));
    EXPECT_EQ(GetKeyModifiers(), 0);
}

}  // namespace event_queue_test
}  // namespace zavra::platform
