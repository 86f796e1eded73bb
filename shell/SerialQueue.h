#pragma once
// A serial operation queue: one worker thread that runs the calls handed to
// it one at a time, in the order they were added. The telemetry client and
// the structured logger each own one, and touch their state only from it.
// Async may be called from any thread, also from a call running on the
// queue. Destruction runs every call still queued, then ends the thread.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zavra::shell {

class SerialQueue {
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void Async(std::function<void()> call);
    // Blocks until the queue is empty and no call runs; not from the queue.
    void WaitUntilIdle();
    bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> calls_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace zavra::shell
