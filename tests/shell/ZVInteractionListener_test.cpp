// Gestures announced from the canvas's input: bursts, double clicks and
// arrow-key releases on a fake clock, as notifications with their times.

#include "shell/ZVInteractionListener.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/ZVNotifications.h"
#include "tests/shell/FakeClock.h"
#include "tests/shell/ShellEvents.h"

namespace zavra::shell {
namespace zvinteraction_listener_test {

using platform::Event;
namespace type = platform::EventType;

// A listener on a fake main loop, with every notification it posts and every
// delegate call recorded with the clock's time.
struct Listened : ZVInteractionListenerDelegate {
    test::FakeMainLoop main;
    platform::NotificationCenter center;
    ZVInteractionListener listener{main.loop, center};
    std::vector<std::pair<double, std::string>> posted;
    int interactions = 0;
    std::vector<platform::NotificationCenter::Token> tokens;
    // The fake clock need not start at zero, so times are taken relative to this reading. It has
    // to be declared after main, whose clock it reads.
    const double start = main.clock.Now();

    double Time() const { return main.clock.Now() - start; }

    Listened() {
        listener.SetDelegate(this);
        for (const char* name :
             {kInteractionDidRotateNotification, kInteractionDidMagnifyNotification, kInteractionDidDragNotification,
              kInteractionDidScrollWheelNotification, kInteractionDidDoubleClickNotification,
              kInteractionDidPressRightKeyNotification, kInteractionDidPressLeftKeyNotification}) {
            // Observing with the listener as sender means a notification posted in another
            // object's name would not be recorded.
            tokens.push_back(center.AddObserver(name, &listener, [this](const platform::Notification& n) {
                posted.emplace_back(Time(), Short(n.name));
            }));
        }
    }
    void DidInteractWithCanvas() override { ++interactions; }

    static std::string Short(const std::string& name) {
        // Cuts the common prefix and the closing "Notification", so a name ending in
        // DidDragNotification is recorded as Drag. The names observed above share this form;
        // substr would throw for one shorter than the prefix.
        const std::string prefix = "ZVInteractionListenerCoreEngineViewDid";
        return name.substr(prefix.size(), name.size() - prefix.size() - std::string("Notification").size());
    }

    // Sends the event at time `at` (seconds), running the loop up to then.
    void At(double at, const Event& event) {
        // Times count from the start of the session, so calls must come in rising order. The loop
        // moves in steps of 0.05 s, and timers due on the way fire before the event is handled.
        main.Advance(at - Time(), 0.05);
        listener.HandleEvent(event);
    }
    void RunUntil(double at) { main.Advance(at - Time(), 0.05); }
};

Event Of(uint64_t eventType, uint8_t button = 0) {
    Event event;
    event.type = eventType;
    event.button = button;
    return event;
}

using test::KeyEvent;

using Posted = std::vector<std::pair<double, std::string>>;

// The size check is fatal so that the loop never reads past the shorter list. It leaves this
// helper alone; the calling test goes on.
void ExpectPosted(const Posted& actual, const Posted& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].second, expected[i].second) << i;
        // A timer can be noticed up to one 0.05 s step late; the tolerance is just above that.
        EXPECT_NEAR(actual[i].first, expected[i].first, 0.051) << actual[i].second;
    }
}

TEST(InteractionListenerTest, BurstsAreAnnouncedOnceASecondAfterTheirLastEvent) {
    struct Case {
        const char* name;
        uint64_t eventType;
        uint8_t button;
        const char* announced;  // null: none
    };
    const Case cases[] = {
        {"wheel", type::MouseWheel, 0, "ScrollWheel"},
        {"pinch", type::PinchChanged, 0, "Magnify"},
        {"rotation", type::RotateChanged, 0, "Rotate"},
        {"left drag", type::MouseMove, 1, "Drag"},
        {"right drag", type::MouseMove, 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh listener for each row, so no pending burst or count carries over.
        Listened l;
        // Ten events 0.1 s apart, then another burst 1.5 s after the first ended.
        for (int i = 0; i < 10; ++i) l.At(0.1 * i, Of(c.eventType, c.button));
        // The first burst ends with the event at 0.9 s and is announced at 1.9 s. This single
        // event at 3.4 s is a burst of its own, announced at 4.4 s.
        l.At(0.9 + 1.0 + 1.5, Of(c.eventType, c.button));
        l.RunUntil(6.0);
        if (c.announced) {
            ExpectPosted(l.posted, {{1.9, c.announced}, {4.4, c.announced}});
        } else {
            EXPECT_TRUE(l.posted.empty());
        }
        // Ten events and one more make 11. The right drag counts as well: it is an interaction
        // even though it is not announced.
        EXPECT_EQ(l.interactions, 11);
    }
}

TEST(InteractionListenerTest, DoubleClicksAreTwoLeftPressesWithinHalfASecond) {
    struct Case {
        const char* name;
        std::vector<double> presses;
        uint8_t button;
        Posted expected;
    };
    // A press completes a pair and uses it up. With presses at 0, 0.4 and 0.8 s the second is a
    // double click and the third starts afresh; only a fourth at 1.2 s makes another. The
    // announcement comes with the press, not its release.
    const Case cases[] = {
        {"three presses 0.4 s apart", {0.0, 0.4, 0.8}, 1, {{0.4, "DoubleClick"}}},
        {"four presses 0.4 s apart", {0.0, 0.4, 0.8, 1.2}, 1, {{0.4, "DoubleClick"}, {1.2, "DoubleClick"}}},
        {"presses 0.6 s apart", {0.0, 0.6, 1.2}, 1, {}},
        {"right button", {0.0, 0.2}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Listened l;
        for (double at : c.presses) {
            l.At(at, Of(type::MouseDown, c.button));
            l.At(at + 0.05, Of(type::MouseUp, c.button));
        }
        l.RunUntil(3.0);
        ExpectPosted(l.posted, c.expected);
        // Press and release count separately, whether or not they form a double click.
        EXPECT_EQ(l.interactions, static_cast<int>(2 * c.presses.size()));
    }
}

TEST(InteractionListenerTest, ArrowKeysAreAnnouncedWhenReleased) {
    Listened l;
    l.At(0.0, KeyEvent(type::KeyDown, platform::KeyCode::Right));
    // Held for two seconds, the key is still announced once, at its release.
    l.At(2.0, KeyEvent(type::KeyUp, platform::KeyCode::Right));
    l.At(2.5, KeyEvent(type::KeyDown, platform::KeyCode::Left));
    l.At(2.6, KeyEvent(type::KeyUp, platform::KeyCode::Left));
    l.At(3.0, KeyEvent(type::KeyDown, platform::KeyCode::None));
    l.At(3.1, KeyEvent(type::KeyUp, platform::KeyCode::None));
    l.At(3.2, KeyEvent(type::KeyUp, platform::KeyCode::Up));
    // Not canvas input: no interaction.
    l.At(3.3, Of(type::WindowResized));
    l.At(3.4, Of(type::Quit));
    l.RunUntil(5.0);
    ExpectPosted(l.posted, {{2.0, "PressRightKey"}, {2.6, "PressLeftKey"}});
    // Seven key events were sent, and those for None and Up count although they announce nothing.
    // The resize and quit events are left out.
    EXPECT_EQ(l.interactions, 7);
}

TEST(InteractionListenerTest, NothingIsAnnouncedOnceTheListenerIsGone) {
    test::FakeMainLoop main;
    platform::NotificationCenter center;
    int posted = 0;
    auto token = center.AddObserver(kInteractionDidScrollWheelNotification, nullptr,
                                    [&](const platform::Notification&) { ++posted; });
    {
        ZVInteractionListener listener(main.loop, center);
        // Starts a burst whose announcement is due in a second, then the scope ends with it still
        // pending.
        listener.HandleEvent(Of(type::MouseWheel));
    }
    // Two seconds go past the moment the announcement was due. A timer that outlived the listener
    // would fire here and call into a destroyed object.
    main.Advance(2.0);
    EXPECT_EQ(posted, 0);
}

}  // namespace zvinteraction_listener_test
}  // namespace zavra::shell
