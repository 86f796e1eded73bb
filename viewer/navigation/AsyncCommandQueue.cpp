/*
 * Hands calls from any thread to the frame thread through two swapped lists, so that no call runs
 * under the lock.
 */
#include "viewer/navigation/AsyncCommandQueue.h"

#include <utility>

namespace zavra::viewer {

namespace {

// Room for a burst of requests without growing while the lock is held.
constexpr size_t kReservedCalls = 1024;

}  // namespace

AsyncCommandQueue::AsyncCommandQueue() {
    lists_[0].reserve(kReservedCalls);
    lists_[1].reserve(kReservedCalls);
}

void AsyncCommandQueue::Push(Command command) {
    std::lock_guard<std::mutex> lock(mutex_);
    write_->push_back(std::move(command));
}

bool AsyncCommandQueue::TryPop(Command& out) {
    if (read_->empty()) {
        // readIndex_ is already 0 here, as the read list is empty only before its first use or
        // after the reset below.
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(write_, read_);
        return false;
    }
    if (readIndex_ < read_->size()) {
        out = std::move((*read_)[readIndex_]);
        ++readIndex_;
        return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the swap, or the used entries would go back to the pushing side and be taken
    // again.
    read_->clear();
    std::swap(write_, read_);
    readIndex_ = 0;
    return false;
}

}  // namespace zavra::viewer
