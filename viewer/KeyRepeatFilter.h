#pragma once
// Makes held keys repeat at the viewer's own pace. The viewer application
// passes each update's input events through the filter before handling keys:
// the filter drops the key-downs the platform repeats for a held key and
// instead emits one key-down of its own for a held key of the repeatable set,
// first after the initial delay and then once per interval (the application
// uses 400 ms and 300 ms for the arrow keys). At most one repeat comes out per
// call, so repeats never outrun the updates.
//
// The filter cannot see the window lose focus: a key released meanwhile sends
// no key-up, so the owner calls Reset when focus goes or the application is
// suspended, or the key would stay held and repeat for ever.
//
// Threads: the frame thread only.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "foundation/platform/Event.h"

namespace zavra::viewer {

class KeyRepeatFilter {
public:
    KeyRepeatFilter(double initialDelayMs, double repeatIntervalMs);

    void AddRepeatableKey(uint64_t keyCode);

    // The events in order, without platform repeats, plus at most one repeat
    // at the end (type and key code set, every other field zero). The
    // reference stays valid until the next call.
    const std::vector<platform::Event>& Filter(const std::vector<platform::Event>& events, double nowMs);

    // Forgets every held key and ends the repeat.
    void Reset();

private:
    void Pass(const platform::Event& event);
    void Press(const platform::Event& event, double nowMs);
    void Release(const platform::Event& event);
    bool RepeatIsDue(double nowMs) const;

    uint64_t currentKey_ = platform::KeyCode::None;
    double lastTime_ = 0.0;
    bool repeating_ = false;
    std::unordered_set<uint64_t> repeatableKeys_;
    std::unordered_set<uint64_t> pressedKeys_;
    double initialDelay_;
    double repeatInterval_;
    std::vector<platform::Event> output_;
};

}  // namespace zavra::viewer
