// The document thread: work runs off the calling thread in the order it was
// handed over, one piece at a time; Run returns once its work has run and
// passes on what it throws; Release does not wait, and Wait, Stop and the
// destructor return only once everything handed over is done; after Stop
// the next hand-over starts a new thread. A document read there and freed
// there after its session was made leaves the session whole (under
// AddressSanitizer a session that still pointed into the loaded tree would
// read freed memory here).

#include "viewer/DocumentThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "scene/SceneDocument.h"
#include "zdom2/types/IArrayZObject.h"
#include "zdom2/types/IZObject.h"
#include "zdom2/types/ZObject.h"

namespace zavra::viewer {
namespace document_thread_test {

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

TEST(DocumentThreadTest, WorkAndReleasesRunInTurnOffTheCallingThreadAndEveryEndWaitsForThem) {
    Journal journal;
    std::thread::id worker;
    {
        DocumentThread thread;
        thread.Run([&] {
            worker = std::this_thread::get_id();
            journal.Note("read", std::chrono::milliseconds(0));
        });
        EXPECT_EQ(journal.Order(), std::vector<std::string>{"read"});
        // Slow enough that a release not waiting its turn would overlap the
        // next one or the work after it.
        thread.Release(std::make_unique<Noted>(journal, "first", std::chrono::milliseconds(60)));
        thread.Release(Noted(journal, "second", std::chrono::milliseconds(1)));
        thread.Run([&] { journal.Note("after", std::chrono::milliseconds(0)); });
        EXPECT_EQ(journal.Order(), (std::vector<std::string>{"read", "first", "second", "after"}));
        // The destructor waits for the last release.
        thread.Release(std::make_unique<Noted>(journal, "last", std::chrono::milliseconds(60)));
    }
    EXPECT_EQ(journal.Order(), (std::vector<std::string>{"read", "first", "second", "after", "last"}));
    EXPECT_FALSE(journal.overlapped);
    EXPECT_NE(worker, std::this_thread::get_id());
    std::lock_guard<std::mutex> held(journal.lock);
    for (const std::thread::id& thread : journal.threads) EXPECT_EQ(thread, worker);
}

TEST(DocumentThreadTest, RunPassesOnWhatItsWorkThrowsAndAStoppedThreadStartsAgain) {
    DocumentThread thread;
    EXPECT_THROW(thread.Run([] { throw std::runtime_error("refused"); }), std::runtime_error);
    std::thread::id first;
    thread.Run([&] { first = std::this_thread::get_id(); });
    Journal journal;
    thread.Release(std::make_unique<Noted>(journal, "released", std::chrono::milliseconds(40)));
    thread.Stop();
    EXPECT_EQ(journal.Order(), std::vector<std::string>{"released"});
    int ran = 0;
    thread.Run([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    // Waiting and stopping with nothing handed over return at once, twice.
    thread.Wait();
    thread.Stop();
    thread.Stop();
    DocumentThread idle;
    idle.Wait();
    EXPECT_NE(first, std::this_thread::get_id());
}

TEST(DocumentThreadTest, ASessionOutlivesItsLoadedTreeReadAndFreedOnTheThread) {
    using namespace test::xml;
    constexpr int kCount = 200;
    std::string objects;
    for (int i = 0; i < kCount; ++i) {
        objects += Kind("zSquare", "s" + std::to_string(i), Transform(10.0 * i, -3.0 * i, 1.0 + (i % 4) * 0.25, 0.0));
    }
    DocumentThread thread;
    zdom2::shared_ptr<zdom2::IZavra> data;
    int code = -1;
    thread.Run([&] { code = zdom2::LoadFromXml(Document(objects), data).code; });
    ASSERT_EQ(code, 0);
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

}  // namespace document_thread_test
}  // namespace zavra::viewer
