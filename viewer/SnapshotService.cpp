/*
 * A requester files its paths under a new ticket and sleeps on answered_ until the frame thread,
 * in Serve or Stop, stores a result under that ticket and wakes the sleepers. Each requester then
 * takes out its own entry, so results can't be mixed up. One mutex guards the queue, the answers
 * and the flags; sleeping releases it, which lets the frame thread in.
 */
#include "viewer/SnapshotService.h"

#include <algorithm>

namespace zavra::viewer {

SnapshotService::Result SnapshotService::RequestSnapshot(const Path& screenshot, const Path& state) {
    std::unique_lock lock(mutex_);
    if (frameThread_ && *frameThread_ == std::this_thread::get_id()) return Result::FrameThread;
    if (stopped_) return Result::Stopped;
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back({ticket, screenshot, state});
    // The answers are searched again after each wake-up, so a spurious one or another requester's
    // answer just leads back to sleep.
    for (;;) {
        const auto answer = std::find_if(answers_.begin(), answers_.end(),
                                         [ticket](const auto& entry) { return entry.first == ticket; });
        if (answer != answers_.end()) {
            const Result result = answer->second;
            answers_.erase(answer);
            return result;
        }
        answered_.wait(lock);
    }
}

bool SnapshotService::HasRequest() const {
    std::lock_guard lock(mutex_);
    return !waiting_.empty();
}

void SnapshotService::Serve(bool documentOpen, bool documentExpected, const Writer& write) {
    std::unique_lock lock(mutex_);
    frameThread_ = std::this_thread::get_id();
    if (waiting_.empty()) return;
    if (documentOpen) {
        // One request per frame: the next one gets a frame of its own.
        const Waiting request = waiting_.front();
        waiting_.pop_front();
        // The writer runs under the lock, so a requester that comes now
        // queues behind this one rather than racing the files.
        write(request.screenshot, request.state);
        answers_.emplace_back(request.ticket, Result::Written);
    } else if (!documentExpected) {
        for (const Waiting& request : waiting_) answers_.emplace_back(request.ticket, Result::NoDocument);
        waiting_.clear();
    } else {
        return;
    }
    // All sleepers share one condition variable: notify_one could wake a requester with another
    // ticket and leave the answered one asleep.
    answered_.notify_all();
}

void SnapshotService::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (const Waiting& request : waiting_) answers_.emplace_back(request.ticket, Result::Stopped);
    waiting_.clear();
    answered_.notify_all();
}

void SnapshotService::Restart() {
    std::lock_guard lock(mutex_);
    stopped_ = false;
}

}  // namespace zavra::viewer
