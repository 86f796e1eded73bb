// The asynchronous navigator: which update runs a queued call, in what
// order, on which system, and that calls from many threads at once all run,
// in order per thread, and none once the navigator is gone. The stress test
// is meant to run under ThreadSanitizer too (a build with
// -DZAVRA_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RecordingNavigationSystem.h"
#include "viewer/navigation/AsyncNavigator.h"

namespace zavra::viewer {
namespace async_navigator_test {

using Calls = std::vector<std::string>;
using test::RecordingNavigationSystem;

// A script of frame-thread events: 'U' runs one update, other letters
// queue a call (N next, P previous, O overview, G go to (2, 0)). After each
// update the calls the system received in that update are kept.
std::vector<Calls> RunScript(const std::string& script) {
    RecordingNavigationSystem system;
    AsyncNavigator navigator;
    navigator.SetNavigationSystem(&system);
    std::vector<Calls> perUpdate;
    for (char event : script) {
        switch (event) {
            case 'U':
                system.calls.clear();
                navigator.Update();
                perUpdate.push_back(system.calls);
                break;
            case 'N': navigator.Next(); break;
            case 'P': navigator.Previous(); break;
            case 'O': navigator.GoToOverview(); break;
            case 'G': navigator.GoToPath(2, 0); break;
            default: ADD_FAILURE() << "unknown event " << event;
        }
    }
    return perUpdate;
}

TEST(AsyncNavigator, AQueuedCallRunsInTheSecondUpdateAfterIt) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<Calls> perUpdate;
    };
    const std::vector<Case> cases = {
        {"one call on a fresh navigator", "NUU", {{}, {"Next"}}},
        {"one call after some idle updates", "UUUNUU", {{}, {}, {}, {}, {"Next"}}},
        {"a call right after the update that ran the previous", "NUUPUU", {{}, {"Next"}, {}, {"Previous"}}},
        {"three calls run in order in one update", "NNGUU", {{}, {"Next", "Next", "GoToPath(2, 0)"}}},
        {"calls on both sides of an update", "NUOUU", {{}, {"Next"}, {"GoToOverview"}}},
        {"every request kind", "ONPGUU", {{}, {"GoToOverview", "Next", "Previous", "GoToPath(2, 0)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunScript(c.script), c.perUpdate);
    }
}

TEST(AsyncNavigator, ACallQueuedByARunningCallRunsInTheNextUpdate) {
    RecordingNavigationSystem system;
    AsyncNavigator navigator;
    navigator.SetNavigationSystem(&system);
    bool queued = false;
    system.onGoToPath = [&] {
        if (!queued) {
            queued = true;
            navigator.Next();
        }
    };
    navigator.GoToPath(PathPosition(1, 1));
    navigator.Update();
    navigator.Update();
    EXPECT_EQ(system.calls, (Calls{"GoToPath(1, 1)"}));
    navigator.Update();
    EXPECT_EQ(system.calls, (Calls{"GoToPath(1, 1)", "Next"}));
}

TEST(AsyncNavigator, CallsActOnTheSystemAttachedWhenTheyRun) {
    RecordingNavigationSystem first;
    RecordingNavigationSystem second;
    AsyncNavigator navigator;
    navigator.Next();  // before any system: waits
    navigator.Update();
    navigator.Update();
    navigator.SetNavigationSystem(&first);
    navigator.Previous();
    navigator.SetNavigationSystem(&second);  // a new document before the calls ran
    navigator.Update();
    navigator.Update();
    EXPECT_TRUE(first.calls.empty());
    EXPECT_EQ(second.calls, (Calls{"Next", "Previous"}));
}

TEST(AsyncNavigator, ACallThatDetachesTheSystemLeavesTheRestQueued) {
    RecordingNavigationSystem system;
    AsyncNavigator navigator;
    navigator.SetNavigationSystem(&system);
    system.onGoToPath = [&] { navigator.SetNavigationSystem(nullptr); };
    navigator.GoToPath(0, 1);
    navigator.Next();
    navigator.Update();
    navigator.Update();
    EXPECT_EQ(system.calls, (Calls{"GoToPath(0, 1)"}));
    system.onGoToPath = nullptr;
    navigator.SetNavigationSystem(&system);
    navigator.Update();
    EXPECT_EQ(system.calls, (Calls{"GoToPath(0, 1)", "Next"}));
}

TEST(AsyncNavigator, GoToPathByNumbersQueuesWhatGoToPathByPositionQueues) {
    const std::vector<PathPosition> positions = {{0, 0}, {3, 2}, {-1, -1}, {2147483647, -2147483647 - 1}};
    for (const PathPosition& p : positions) {
        RecordingNavigationSystem byNumbers, byPosition;
        AsyncNavigator a, b;
        a.SetNavigationSystem(&byNumbers);
        b.SetNavigationSystem(&byPosition);
        IAsyncNavigator& shell = a;  // as the shell holds it
        shell.GoToPath(p.step, p.action);
        b.GoToPath(p);
        for (int i = 0; i < 2; ++i) {
            a.Update();
            b.Update();
        }
        EXPECT_EQ(byNumbers.positions, std::vector<PathPosition>{p});
        EXPECT_EQ(byNumbers.calls, byPosition.calls);
    }
}

// Producer threads queue numbered GoToPath calls (step = thread, action =
// sequence number) while the frame thread updates; afterwards every call of
// every thread has run exactly once, in the order that thread queued them.
TEST(AsyncNavigator, CallsFromManyThreadsAllRunInOrderPerThread) {
    constexpr int kThreads = 6;
    constexpr int kCallsPerThread = 3000;
    RecordingNavigationSystem system;
    auto navigator = std::make_unique<AsyncNavigator>();
    navigator->SetNavigationSystem(&system);

    std::atomic<int> started{0};
    std::atomic<bool> producing{true};
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&, t] {
            IAsyncNavigator& shell = *navigator;
            ++started;
            while (started.load() < kThreads) std::this_thread::yield();
            for (int i = 0; i < kCallsPerThread; ++i) {
                shell.GoToPath(t, i);
                if (i % 97 == 0) std::this_thread::yield();
            }
        });
    }
    int updates = 0;
    std::thread joiner([&] {
        for (std::thread& producer : producers) producer.join();
        producing = false;
    });
    while (producing.load()) {
        navigator->Update();
        ++updates;
    }
    joiner.join();
    navigator->Update();
    navigator->Update();

    std::vector<int> next(kThreads, 0);
    for (const PathPosition& p : system.positions) {
        ASSERT_GE(p.step, 0);
        ASSERT_LT(p.step, kThreads);
        ASSERT_EQ(p.action, next[static_cast<size_t>(p.step)]) << "thread " << p.step << " out of order";
        ++next[static_cast<size_t>(p.step)];
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(next[static_cast<size_t>(t)], kCallsPerThread) << t;
    EXPECT_GT(updates, 0);

    // Calls still queued when the navigator goes are dropped, never run.
    const size_t ran = system.calls.size();
    navigator->Next();
    navigator->Previous();
    navigator->Update();  // swaps them in; the next update would run them
    navigator.reset();
    EXPECT_EQ(system.calls.size(), ran);
}

}  // namespace async_navigator_test
}  // namespace zavra::viewer
