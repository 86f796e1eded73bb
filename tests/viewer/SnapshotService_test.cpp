// Snapshots asked for from other threads and served by a frame thread: each
// request answered once, in order, one per frame, and none left waiting when
// no document comes, when the engine stops, or when the frame thread asks.

#include "viewer/SnapshotService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace zavra::viewer {
namespace snapshot_service_test {

using Result = SnapshotService::Result;
using namespace std::chrono_literals;

// A frame thread that renders frames until stopped; what each frame wrote is
// recorded with the frame's number.
class FrameThread {
public:
    // The thread starts in the constructor's body, when the members declared after `thread_` are
    // initialized too, so the loop never sees an unset flag.
    explicit FrameThread(SnapshotService& service) : service_(service) {
        thread_ = std::thread([this] {
            while (!quit_) {
                // Counts each pass, also those that write nothing, so the recorded numbers may
                // have gaps but grow from one frame to the next.
                const int frame = frames_++;
                service_.Serve(documentOpen_, documentExpected_, [this, frame](const Path& shot, const Path& state) {
                    std::lock_guard lock(mutex_);
                    written_.push_back({frame, shot.GetString(), state.GetString()});
                });
                std::this_thread::sleep_for(1ms);
            }
            // Stop runs on the frame thread itself, after its last Serve.
            if (stopAtEnd_) service_.Stop();
        });
    }
    // Joins if the test has not: destroying a joinable std::thread would end the program. After an
    // earlier Quit this does nothing.
    ~FrameThread() { Quit(false); }

    void Quit(bool stopService) {
        if (!thread_.joinable()) return;
        // Must be set before `quit_`: the thread reads it right after leaving the loop and could
        // otherwise miss the stop.
        stopAtEnd_ = stopService;
        quit_ = true;
        thread_.join();
    }

    struct Written {
        int frame;
        std::string shot, state;
    };
    std::vector<Written> WrittenSoFar() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    // Atomic because tests switch them while the thread is rendering; both start as true.
    std::atomic<bool> documentOpen_{true};
    std::atomic<bool> documentExpected_{true};

private:
    SnapshotService& service_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> stopAtEnd_{false};
    std::atomic<int> frames_{0};
    std::mutex mutex_;
    std::vector<Written> written_;
};

// The request's result, or nothing when it is still blocked after `limit`.
std::optional<Result> Within(std::future<Result>& request, std::chrono::milliseconds limit = 10s) {
    // On a timeout the future stays valid and can be waited for again. Once a result was returned
    // it is spent, and must not be passed in a second time.
    if (request.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return request.get();
}

std::future<Result> Ask(SnapshotService& service, const std::string& name) {
    // RequestSnapshot blocks, so each request needs a thread of its own. The future's destructor
    // waits for that thread, so in the tests requests are declared after the service and the
    // frames and end first.
    return std::async(std::launch::async, [&service, name] { return service.RequestSnapshot(name, name + ".json"); });
}

TEST(SnapshotServiceTest, RequestsAtOnceAreEachServedOnAFrameOfTheirOwn) {
    SnapshotService service;
    FrameThread frames(service);
    std::vector<std::future<Result>> requests;
    for (int i = 0; i < 8; ++i) requests.push_back(Ask(service, "shot" + std::to_string(i)));
    for (auto& request : requests) EXPECT_EQ(Within(request), Result::Written);
    const auto written = frames.WrittenSoFar();
    ASSERT_EQ(written.size(), 8u);
    std::set<std::string> names;
    for (size_t i = 0; i < written.size(); ++i) {
        // The threads may ask in any order, so names are collected in a set instead of being
        // compared by position.
        names.insert(written[i].shot);
        EXPECT_EQ(written[i].state, written[i].shot + ".json");
        if (i > 0) {
            // Strictly greater: two snapshots written in one frame would carry the same number.
            EXPECT_GT(written[i].frame, written[i - 1].frame);
        }
    }
    // Eight records with eight different names: no request was served twice or left out.
    EXPECT_EQ(names.size(), 8u);
    EXPECT_FALSE(service.HasRequest());
}

TEST(SnapshotServiceTest, ARequestWaitsForADocumentThatIsComing) {
    SnapshotService service;
    FrameThread frames(service);
    // Set before the request is made, so no frame can serve it early. `documentExpected_` stays
    // true, which makes the request wait instead of ending with NoDocument.
    frames.documentOpen_ = false;
    auto request = Ask(service, "early");
    EXPECT_EQ(Within(request, 100ms), std::nullopt) << "served before a document was open";
    frames.documentOpen_ = true;
    EXPECT_EQ(Within(request), Result::Written);
}

TEST(SnapshotServiceTest, NoRequestWaitsForGood) {
    struct Case {
        const char* name;
        bool documentOpen, documentExpected;
        bool stopEngine;
        Result expected;
    };
    const Case cases[] = {
        {"no document, none coming", false, false, false, Result::NoDocument},
        {"engine stops while waiting", false, true, true, Result::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapshotService service;
        FrameThread frames(service);
        // Both flags start as true, so they are set before the first request, which might
        // otherwise be written.
        frames.documentOpen_ = c.documentOpen;
        frames.documentExpected_ = c.documentExpected;
        std::vector<std::future<Result>> requests;
        for (int i = 0; i < 3; ++i) requests.push_back(Ask(service, "shot"));
        if (c.stopEngine) {
            // Gives the three requests time to start waiting. One that comes later still ends as
            // Stopped, as the "late" request below does, so the result doesn't hang on the timing.
            std::this_thread::sleep_for(20ms);
            // Joins the frame thread, so the service is already stopped when this returns.
            frames.Quit(true);
        }
        for (auto& request : requests) EXPECT_EQ(Within(request), c.expected);
        if (c.stopEngine) {
            // Called directly on the test's thread, since a stopped service answers without a
            // frame.
            EXPECT_EQ(service.RequestSnapshot("late", ""), Result::Stopped);
        }
        EXPECT_TRUE(frames.WrittenSoFar().empty());
    }
}

TEST(SnapshotServiceTest, AfterARestartRequestsWaitForFramesAgain) {
    SnapshotService service;
    service.Stop();
    EXPECT_EQ(service.RequestSnapshot("stopped", ""), Result::Stopped);
    // Without this the request below would end as Stopped, like the one before it.
    service.Restart();
    FrameThread frames(service);
    auto request = Ask(service, "again");
    EXPECT_EQ(Within(request), Result::Written);
    ASSERT_EQ(frames.WrittenSoFar().size(), 1u);
    EXPECT_EQ(frames.WrittenSoFar()[0].shot, "again");
}

TEST(SnapshotServiceTest, TheFrameThreadCannotAskItself) {
    SnapshotService service;
    std::optional<Result> fromFrame;
    // Serving here makes the test's own thread the frame thread. A request from it could only wait
    // for a frame that the same thread would have to serve, so it has to be turned down at once.
    service.Serve(true, true, [](const Path&, const Path&) {});
    // The frame thread is known once it served a frame.
    fromFrame = service.RequestSnapshot("shot", "");
    EXPECT_EQ(fromFrame, Result::FrameThread);
}

}  // namespace snapshot_service_test
}  // namespace zavra::viewer
