// The release thread: what is handed over is destroyed off the calling
// thread in the order it was handed over, one at a time; Release does not
// wait, and Wait, Stop and the destructor return only once everything
// handed over is gone; after Stop the next hand-over starts a new thread. A
// loaded document freed there after its session was made leaves the session
// whole (under AddressSanitizer a session that still pointed into the loaded
// tree would read freed memory here).

#include "viewer/ReleaseThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scene/SceneDocument.h"
#include "zdom2/types/IArrayZObject.h"
#include "zdom2/types/IZObject.h"
#include "zdom2/types/ZObject.h"

namespace zavra::viewer {
namespace release_thread_test {

// What ran or was destroyed, on which thread, and whether two overlapped.
struct Journal {
    std::mutex lock;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};

    void Note(const std::string& name, std::chrono::milliseconds slow) {
        if (running.fetch_add(1) != 0) overlapped = true;
        std::this_thread::sleep_for(slow);
        {
            std::lock_guard<std::mutex> held(lock);
            order.push_back(name);
            threads.push_back(std::this_thread::get_id());
        }
        running.fetch_sub(1);
    }
    std::vector<std::string> Order() {
        std::lock_guard<std::mutex> held(lock);
        return order;
    }
};

// Notes its own destruction.
class Noted {
public:
    Noted(Journal& journal, std::string name, std::chrono::milliseconds slow)
        : journal_(&journal), name_(std::move(name)), slow_(slow) {}
    Noted(Noted&& other) noexcept
        : journal_(std::exchange(other.journal_, nullptr)), name_(other.name_), slow_(other.slow_) {}
    Noted(const Noted&) = delete;
    ~Noted() {
        if (journal_ != nullptr) journal_->Note(name_, slow_);
    }

private:
    Journal* journal_;
    std::string name_;
    std::chrono::milliseconds slow_;
};

TEST(ReleaseThreadTest, ReleasesRunInTurnOffTheCallingThreadAndEveryEndWaitsForThem) {
    Journal journal;
    {
        ReleaseThread thread;
        // Slow enough that a release not waiting its turn would overlap the
        // next one.
        thread.Release(std::make_unique<Noted>(journal, "first", std::chrono::milliseconds(60)));
        thread.Release(Noted(journal, "second", std::chrono::milliseconds(1)));
        thread.Wait();
        EXPECT_EQ(journal.Order(), (std::vector<std::string>{"first", "second"}));
        // The destructor waits for the last release.
        thread.Release(std::make_unique<Noted>(journal, "last", std::chrono::milliseconds(60)));
    }
    EXPECT_EQ(journal.Order(), (std::vector<std::string>{"first", "second", "last"}));
    EXPECT_FALSE(journal.overlapped);
    std::lock_guard<std::mutex> held(journal.lock);
    for (const std::thread::id& thread : journal.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(ReleaseThreadTest, AStoppedThreadStartsAgainAndIdleEndsReturnAtOnce) {
    ReleaseThread thread;
    Journal journal;
    thread.Release(std::make_unique<Noted>(journal, "before", std::chrono::milliseconds(40)));
    thread.Stop();
    EXPECT_EQ(journal.Order(), std::vector<std::string>{"before"});
    thread.Release(std::make_unique<Noted>(journal, "after", std::chrono::milliseconds(1)));
    thread.Wait();
    EXPECT_EQ(journal.Order(), (std::vector<std::string>{"before", "after"}));
    // Waiting and stopping with nothing handed over return at once, twice.
    thread.Wait();
    thread.Stop();
    thread.Stop();
    ReleaseThread idle;
    idle.Wait();
    std::lock_guard<std::mutex> held(journal.lock);
    for (const std::thread::id& id : journal.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(ReleaseThreadTest, ASessionOutlivesItsLoadedTreeFreedOnTheThread) {
    using namespace test::xml;
    constexpr int kCount = 200;
    std::string objects;
    for (int i = 0; i < kCount; ++i) {
        objects += Kind("zSquare", "s" + std::to_string(i), Transform(10.0 * i, -3.0 * i, 1.0 + (i % 4) * 0.25, 0.0));
    }
    ReleaseThread thread;
    zdom2::shared_ptr<zdom2::IZavra> data;
    const zdom2::Error error = zdom2::LoadFromXml(Document(objects), data);
    ASSERT_EQ(error.code, 0) << error.message;
    test::SessionDocument opened = test::SessionOver(*data);
    // Only what nothing else counts may be freed there: the session keeps no
    // share of the loaded tree (the model's counts are plain integers). A
    // getter's result is one share, the tree's own the other.
    EXPECT_EQ(data.use_count(), 1);
    {
        const zdom2::shared_ptr<zdom2::IArrayZObject> loaded = data->GetZObjects();
        EXPECT_LE(loaded.use_count(), 2);
        for (uint64_t i = 0; i < loaded->Size(); ++i) EXPECT_LE(loaded->Get(i).use_count(), 2) << i;
    }
    thread.Release(std::move(data));
    thread.Wait();
    EXPECT_FALSE(data);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const zdom2::shared_ptr<zdom2::ZObject> live = opened.LiveObject(i);
        EXPECT_EQ(live->GetId(), "s" + std::to_string(i));
        EXPECT_EQ(live->GetLocalToWorld(), Transform2D(10.0 * i, -3.0 * i, 1.0 + (i % 4) * 0.25, 0.0));
    }
}

}  // namespace release_thread_test
}  // namespace zavra::viewer
