#pragma once
// A thread that frees what the frame thread has finished with and whose
// destruction takes long: a loaded document tree is millions of small
// blocks. The viewer hands the tree over once the document's first frame
// has been drawn, so that the release never runs beside the opening: freed
// on another thread, each block goes back under the lock of the frame
// thread's heap arena, and an opening that allocates as much as it builds
// would wait on that lock as long as the release saves.
//
// Releases run in the order they are handed over, one at a time. Wait
// returns once nothing is left; Stop also ends the thread, which the next
// hand-over starts again. When no thread can be started, the value is
// destroyed on the caller's thread.
//
// Hand over only what nothing else shares: the value is destroyed on this
// thread while the caller goes on, and the document model's counts are
// plain integers.
//
// Threads: Release, Wait and Stop on one thread (the owner's).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zavra::viewer {

class ReleaseThread {
public:
    ReleaseThread() = default;
    // Stop.
    ~ReleaseThread();
    ReleaseThread(const ReleaseThread&) = delete;
    ReleaseThread& operator=(const ReleaseThread&) = delete;

    // Destroys `value` on the thread, after what was handed over before.
    template <typename Value>
    void Release(Value value) {
        Post(std::make_unique<Task<Value>>(std::move(value)));
    }

    // Returns once everything handed over has been destroyed.
    void Wait();
    // Wait, then end the thread.
    void Stop();

private:
    struct TaskBase {
        virtual ~TaskBase() = default;
        virtual void Execute() = 0;
    };
    template <typename Value>
    struct Task final : TaskBase {
        explicit Task(Value&& value_) : value(std::move(value_)) {}
        void Execute() override { Value gone = std::move(value); }
        Value value;
    };

    void Post(std::unique_ptr<TaskBase> task);
    void Loop();

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::unique_ptr<TaskBase>> tasks_;
    // Handed over and not yet finished (queued or running).
    size_t unfinished_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zavra::viewer
