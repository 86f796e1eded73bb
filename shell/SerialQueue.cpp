/*
 * One worker takes calls from the front of the deque under the mutex and runs them with it
 * released. A single condition variable announces added work, finished calls and stopping, so
 * notify_all is needed to reach both the worker and those waiting for idle.
 */
#include "shell/SerialQueue.h"

#include <exception>
#include <utility>

#include "foundation/Log.h"
#include "shell/ShellLog.h"

namespace zavra::shell {

SerialQueue::SerialQueue() : thread_([this] { Run(); }) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SerialQueue::Async(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    changed_.notify_all();
}

void SerialQueue::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return calls_.empty() && !running_; });
}

void SerialQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) return;  // stopping, and nothing left to run
        std::function<void()> call = std::move(calls_.front());
        calls_.pop_front();
        // Set under the same lock as the pop, so WaitUntilIdle cannot see an empty queue while
        // this call is still to run.
        running_ = true;
        lock.unlock();
        try {
            call();
        } catch (const std::exception& e) {
            // One failing operation must not end the queue for the others.
            Log(kLogError, kLogTagShell, StringFormat("SerialQueue: an operation failed: %s", e.what()));
        }
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

}  // namespace zavra::shell
