/*
 * Keeps a repeating timer only while autoplay runs and no voice-over plays. The two states are
 * separate flags: starting during a voice-over only notes the wish, and the voice-over's end then
 * fires and starts the timer.
 */
#include "shell/ZVAutoplayController.h"

namespace zavra::shell {

ZVAutoplayController::ZVAutoplayController(RunLoop& loop)
    : loop_(loop), self_(std::make_shared<ZVAutoplayController*>(this)) {}

ZVAutoplayController::~ZVAutoplayController() = default;

void ZVAutoplayController::Start() {
    running_ = true;
    // Drops the old timer first, so a second Start restarts the countdown instead of adding
    // another timer.
    timer_.Invalidate();
    if (!playingPathContent_) timer_ = loop_.ScheduleRepeating(interval_, [this] { Fire(); });
}

void ZVAutoplayController::Stop() {
    timer_.Invalidate();
    running_ = false;
}

void ZVAutoplayController::SetInterval(double seconds) {
    if (seconds == interval_) return;
    interval_ = seconds;
    if (running_) {
        Stop();
        Start();
    }
}

void ZVAutoplayController::DidBeginPlayingPathContent() {
    playingPathContent_ = true;
    if (running_) timer_.Invalidate();
}

void ZVAutoplayController::DidEndPlayingPathContent() {
    playingPathContent_ = false;
    if (running_) {
        Fire();
        Start();
    }
}

void ZVAutoplayController::PostDidBeginPlayingPathContent() {
    // The posted call holds only a weak reference, so one still queued when the controller goes
    // does nothing.
    loop_.Post([weak = std::weak_ptr<ZVAutoplayController*>(self_)] {
        if (auto self = weak.lock()) (*self)->DidBeginPlayingPathContent();
    });
}

void ZVAutoplayController::PostDidEndPlayingPathContent() {
    loop_.Post([weak = std::weak_ptr<ZVAutoplayController*>(self_)] {
        if (auto self = weak.lock()) (*self)->DidEndPlayingPathContent();
    });
}

void ZVAutoplayController::Fire() {
    if (delegate_ != nullptr) delegate_->AutoplayControllerDidFire(*this);
}

}  // namespace zavra::shell
