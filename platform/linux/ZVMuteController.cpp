/*
 * Keeps the mute flag and posts a notification for a real change only.
 */
#include "platform/linux/ZVMuteController.h"

namespace zavra::platform {

bool ZVMuteController::IsMuted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

void ZVMuteController::SetMuted(bool muted) {
    std::lock_guard lock(mutex_);
    if (muted == muted_) return;
    muted_ = muted;
    // Posted with the lock held; being recursive, it lets an observer on this thread call IsMuted
    // and read the new value.
    center_.Post(muted ? kMuteControllerDidMuteNotification : kMuteControllerDidUnmuteNotification, this);
}

}  // namespace zavra::platform
