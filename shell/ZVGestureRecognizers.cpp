/*
 * Groups raw events by restarting a one-shot timer at each of them; those that arrive before it
 * fires belong together. For ZVGesturizer the running timer is itself the mark of an open burst,
 * while ZVMultipleClickRecognizer keeps a count, cleared on a match or a lapse.
 */
#include "shell/ZVGestureRecognizers.h"

#include <utility>

namespace zavra::shell {

ZVGesturizer::ZVGesturizer(RunLoop& loop, std::function<void()> begin, std::function<void()> end, double threshold)
    : loop_(loop), beginBlock_(std::move(begin)), endBlock_(std::move(end)), threshold_(threshold) {}

void ZVGesturizer::Ping() {
    if (endTimer_.IsValid()) {
        endTimer_.Invalidate();
    } else if (beginBlock_) {
        beginBlock_();
    }
    endTimer_ = loop_.ScheduleOnce(threshold_, [this] { EndTimerDidFire(); });
}

void ZVGesturizer::EndTimerDidFire() {
    // Invalidated before the block runs, so a Ping made from inside it opens a new burst.
    endTimer_.Invalidate();
    if (endBlock_) endBlock_();
}

ZVMultipleClickRecognizer::ZVMultipleClickRecognizer(RunLoop& loop, int64_t clickCount, double threshold,
                                                     std::function<void()> recognized)
    : loop_(loop), clickCount_(clickCount), threshold_(threshold), recognizedBlock_(std::move(recognized)) {}

void ZVMultipleClickRecognizer::Click() {
    ++pendingClickCount_;
    thresholdTimer_.Invalidate();
    if (static_cast<int64_t>(pendingClickCount_) == clickCount_) {
        // Cleared before the callback, so the next click starts afresh: with a count of 2, three
        // quick clicks give one recognition and one pending click.
        pendingClickCount_ = 0;
        if (recognizedBlock_) recognizedBlock_();
        return;
    }
    thresholdTimer_ = loop_.ScheduleOnce(threshold_, [this] { ThresholdTimerDidFire(); });
}

void ZVMultipleClickRecognizer::ThresholdTimerDidFire() {
    thresholdTimer_.Invalidate();
    const bool recognized = static_cast<int64_t>(pendingClickCount_) == clickCount_;
    pendingClickCount_ = 0;
    if (recognized && recognizedBlock_) recognizedBlock_();
}

}  // namespace zavra::shell
