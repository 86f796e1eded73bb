#pragma once
// The shared mute switch: the window's mute button sets it, and every audio
// player listens to it (ZVAudioPlayer). A change posts
// "ZVMuteControllerDidMuteNotification" or
// "ZVMuteControllerDidUnmuteNotification" with the controller as sender, on
// the calling thread, before SetMuted returns; setting the value it already
// has posts nothing. Safe from any thread: the flag and its notification
// change together under the controller's lock.

#include <mutex>

#include "platform/linux/NotificationCenter.h"

namespace zavra::platform {

inline constexpr const char* kMuteControllerDidMuteNotification = "ZVMuteControllerDidMuteNotification";
inline constexpr const char* kMuteControllerDidUnmuteNotification = "ZVMuteControllerDidUnmuteNotification";

class ZVMuteController {
public:
    explicit ZVMuteController(NotificationCenter& center = NotificationCenter::Default()) : center_(center) {}
    ZVMuteController(const ZVMuteController&) = delete;
    ZVMuteController& operator=(const ZVMuteController&) = delete;

    bool IsMuted() const;
    void SetMuted(bool muted);

    NotificationCenter& Center() const { return center_; }

private:
    NotificationCenter& center_;
    mutable std::recursive_mutex mutex_;
    bool muted_ = false;
};

}  // namespace zavra::platform
