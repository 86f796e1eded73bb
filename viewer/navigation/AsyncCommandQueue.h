#pragma once
// A queue of calls that any thread may push and the frame thread runs. It
// keeps two lists: pushes append to the write list under the mutex; the
// frame thread takes calls from the read list without the lock, and swaps
// the two lists under the mutex once the read list is used up. Each
// TryPop that finds nothing to take swaps once, so a call pushed between two
// frame updates is taken in the second of them, and a call pushed while the
// frame thread takes calls (by one of them or by another thread) in the
// next update.
//
// Threads: Push from any thread; TryPop on the frame thread only.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace zavra::viewer {

class AsyncCommandQueue {
public:
    using Command = std::function<void()>;

    AsyncCommandQueue();
    AsyncCommandQueue(const AsyncCommandQueue&) = delete;
    AsyncCommandQueue& operator=(const AsyncCommandQueue&) = delete;

    void Push(Command command);
    // True with the next call of the read list in `out`; false, after one
    // swap of the lists, when the read list has no call left.
    bool TryPop(Command& out);

private:
    std::vector<Command> lists_[2];
    std::vector<Command>* write_ = &lists_[0];
    std::vector<Command>* read_ = &lists_[1];
    std::mutex mutex_;
    size_t readIndex_ = 0;
};

}  // namespace zavra::viewer
