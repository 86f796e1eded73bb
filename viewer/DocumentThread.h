#pragma once
// The thread that reads documents for the viewer and frees them again.
//
// A loaded document tree is millions of small blocks. Read on this thread,
// they come from this thread's own heap arena, so that freeing them here
// later, while the frame thread builds the scene and draws, takes no lock
// the frame thread's allocations need. (Freed on another thread than the
// one that made them, each block would go back under the lock of the frame
// thread's arena, and both threads would wait on each other.)
//
// Work runs in the order it is handed over, one piece at a time. Run waits
// for its work (and all handed over before); Release does not wait. Wait
// returns once nothing is left; Stop also ends the thread, which the next
// hand-over starts again. When no thread can be started, the work runs on
// the caller's thread.
//
// Hand over to Release only what nothing else shares: the value is
// destroyed on this thread while the caller goes on, and the document
// model's counts are plain integers.
//
// Threads: Run, Release, Wait and Stop on one thread (the owner's).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace zavra::viewer {

class DocumentThread {
public:
    DocumentThread() = default;
    // Stop.
    ~DocumentThread();
    DocumentThread(const DocumentThread&) = delete;
    DocumentThread& operator=(const DocumentThread&) = delete;

    // Runs `work` on the thread and returns once it has run; an exception
    // it throws is thrown here.
    template <typename Work>
    void Run(Work&& work) {
        std::exception_ptr error;
        Post(std::make_unique<Task<Work>>(std::forward<Work>(work), &error));
        Wait();
        if (error) std::rethrow_exception(error);
    }

    // Destroys `value` on the thread, after what was handed over before.
    template <typename Value>
    void Release(Value value) {
        Post(std::make_unique<Task<Dropper<Value>>>(Dropper<Value>{std::move(value)}, nullptr));
    }

    // Returns once everything handed over has run.
    void Wait();
    // Wait, then end the thread.
    void Stop();

private:
    struct TaskBase {
        virtual ~TaskBase() = default;
        virtual void Execute() = 0;
    };
    template <typename Work>
    struct Task final : TaskBase {
        Task(Work&& work_, std::exception_ptr* error_) : work(std::forward<Work>(work_)), error(error_) {}
        void Execute() override {
            try {
                work();
            } catch (...) {
                if (error != nullptr) *error = std::current_exception();
            }
        }
        std::decay_t<Work> work;
        std::exception_ptr* error;
    };
    template <typename Value>
    struct Dropper {
        Value value;
        void operator()() { Value gone = std::move(value); }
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
