#include "viewer/ReleaseThread.h"

#include <system_error>

namespace zavra::viewer {

ReleaseThread::~ReleaseThread() { Stop(); }

void ReleaseThread::Post(std::unique_ptr<TaskBase> task) {
    {
        std::lock_guard<std::mutex> held(lock_);
        if (!thread_.joinable()) {
            stopping_ = false;
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                // No thread: the value is destroyed here, at once.
            }
        }
        if (thread_.joinable()) {
            tasks_.push_back(std::move(task));
            ++unfinished_;
        }
    }
    if (task != nullptr) {
        task->Execute();
        return;
    }
    wake_.notify_one();
}

void ReleaseThread::Wait() {
    std::unique_lock<std::mutex> held(lock_);
    done_.wait(held, [this] { return unfinished_ == 0; });
}

void ReleaseThread::Stop() {
    {
        std::lock_guard<std::mutex> held(lock_);
        if (!thread_.joinable()) return;
        stopping_ = true;
    }
    wake_.notify_one();
    // The loop leaves only once every task has run.
    thread_.join();
    thread_ = std::thread();
}

void ReleaseThread::Loop() {
    std::unique_lock<std::mutex> held(lock_);
    for (;;) {
        wake_.wait(held, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, nothing left
        std::unique_ptr<TaskBase> task = std::move(tasks_.front());
        tasks_.pop_front();
        held.unlock();
        task->Execute();
        // What the task holds is freed here too, on this thread.
        task.reset();
        held.lock();
        --unfinished_;
        if (unfinished_ == 0) done_.notify_all();
    }
}

}  // namespace zavra::viewer
