#include "render/shapes/HelperThreads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace zavra::render {
namespace {

using namespace std::chrono_literals;

TEST(HelperThreads, RunsTheWorkBesideTheCallerAndReturnsWhenEveryHelperIsDone) {
    HelperThreads helpers;
    for (int count : {3, 1, 3, 0}) {
        SCOPED_TRACE(count);
        std::atomic<int> started{0}, finished{0};
        std::atomic<bool> ownSawAll{false};
        const int given = helpers.Run(
            count,
            [&] {
                ++started;
                std::this_thread::sleep_for(5ms);
                ++finished;
            },
            [&] {
                // The helpers run at the same time as the caller's part.
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (started.load() < count && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                ownSawAll = started.load() >= count;
            });
        EXPECT_EQ(given, count);
        EXPECT_TRUE(ownSawAll);
        EXPECT_EQ(finished.load(), count) << "Run returned before a helper was done";
    }
    // The threads are kept for the next runs, not started anew.
    EXPECT_EQ(helpers.GetStarted(), 3);
}

TEST(HelperThreads, AFailureOfTheCallersPartComesBackOnceTheHelpersHaveStopped) {
    HelperThreads helpers;
    std::atomic<bool> stop{false};
    std::atomic<int> running{0};
    const auto work = [&] {
        ++running;
        while (!stop.load()) std::this_thread::yield();
        --running;
    };
    EXPECT_THROW(helpers.Run(2, work,
                             [&] {
                                 stop = true;
                                 throw std::runtime_error("no room");
                             }),
                 std::runtime_error);
    EXPECT_EQ(running.load(), 0);
    // The helpers are ready for the next run.
    stop = false;
    EXPECT_EQ(helpers.Run(2, work,
                          [&] {
                              const auto until = std::chrono::steady_clock::now() + 2s;
                              while (running.load() < 2 && std::chrono::steady_clock::now() < until)
                                  std::this_thread::yield();
                              stop = true;
                          }),
              2);
}

// A caller whose part finishes the work does not wait for helpers that have
// not taken it yet: Run counts the helpers that ran the work, waits for
// each of them, and none starts it after Run has returned.
TEST(HelperThreads, HelpersThatComeTooLateAreNeitherWaitedForNorRunLater) {
    HelperThreads helpers;
    for (int count : {1, 3, 7}) {
        SCOPED_TRACE(count);
        std::atomic<int> started{0}, finished{0};
        const int ran = helpers.Run(
            count,
            [&] {
                ++started;
                std::this_thread::sleep_for(2ms);
                ++finished;
            },
            [] {});
        EXPECT_GE(ran, 0);
        EXPECT_LE(ran, count);
        EXPECT_EQ(finished.load(), ran) << "Run returned before a helper that took the work was done";
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(started.load(), ran) << "a helper took the work after Run had returned";
    }
}

TEST(HelperThreads, RunsFromTwoThreadsTakeTurns) {
    HelperThreads helpers;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const auto part = [&] {
        if (++inside > 1 + 2) overlapped = true;
        std::this_thread::sleep_for(2ms);
        --inside;
    };
    const auto caller = [&] {
        for (int i = 0; i < 20; ++i) helpers.Run(2, part, part);
    };
    std::thread other(caller);
    caller();
    other.join();
    EXPECT_FALSE(overlapped) << "two runs shared the helpers at once";
    EXPECT_EQ(helpers.GetStarted(), 2);
}

// A helper the system wakes on the processor its caller runs on does the
// work on another one: the two would otherwise share the one processor
// while another sits idle. The helper is made to wait on the caller's
// processor (it pins itself there in a first run), where a wake-up on this
// machine's scheduler usually leaves it.
TEST(HelperThreads, AHelperWokenOnTheCallersProcessorWorksOnAnother) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int first = -1, second = -1;
    for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed)) continue;
        (first < 0 ? first : second) = cpu;
    }
    if (second < 0) GTEST_SKIP() << "one processor only";
    const auto pinTo = [](int cpu) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    };
    HelperThreads helpers;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // The helper ends this run on `first`, free to run anywhere again.
        ASSERT_TRUE(pinTo(second));
        std::atomic<bool> pinned{false};
        helpers.Run(
            1,
            [&] {
                pinned = pinTo(first);
                sched_setaffinity(0, sizeof allowed, &allowed);
            },
            [&] {
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (!pinned.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            });
        ASSERT_TRUE(pinned.load());
        // Now the caller runs on `first`, where the helper waits, after the
        // other processors have been idle for a while.
        ASSERT_TRUE(pinTo(first));
        std::this_thread::sleep_for(30ms);
        std::atomic<int> helperCpu{-1};
        const int given = helpers.Run(
            1, [&] { helperCpu = sched_getcpu(); },
            [&] {
                const auto until = std::chrono::steady_clock::now() + 2s;
                while (helperCpu.load() < 0 && std::chrono::steady_clock::now() < until) {
                }
            });
        ASSERT_EQ(given, 1);
        EXPECT_NE(helperCpu.load(), first);
        EXPECT_TRUE(CPU_ISSET(helperCpu.load(), &allowed));
    }
    sched_setaffinity(0, sizeof allowed, &allowed);
}

}  // namespace
}  // namespace zavra::render
