/*
 * Turns each batch of events into a new one in output_, kept between calls so that its storage is
 * reused. Key-ups and fresh key-downs update the pressed set and the current key, and the clock
 * then decides whether one repeat is appended. Only the key pressed last can repeat: letting it go
 * ends the repeat even while an earlier key is still held.
 */
#include "viewer/KeyRepeatFilter.h"

#include <cstddef>

namespace zavra::viewer {

namespace {

constexpr size_t kReservedEvents = 20;

}  // namespace

KeyRepeatFilter::KeyRepeatFilter(double initialDelayMs, double repeatIntervalMs)
    : initialDelay_(initialDelayMs), repeatInterval_(repeatIntervalMs) {
    repeatableKeys_.max_load_factor(1.0f);
    pressedKeys_.max_load_factor(1.0f);
    output_.reserve(kReservedEvents);
}

void KeyRepeatFilter::AddRepeatableKey(uint64_t keyCode) { repeatableKeys_.insert(keyCode); }

const std::vector<platform::Event>& KeyRepeatFilter::Filter(const std::vector<platform::Event>& events,
                                                            double nowMs) {
    output_.clear();
    for (const platform::Event& event : events) {
        if (event.type == platform::EventType::KeyUp) {
            Release(event);
        } else if (event.type == platform::EventType::KeyDown) {
            Press(event, nowMs);
        } else {
            Pass(event);
        }
    }
    if (RepeatIsDue(nowMs)) {
        // The next wait counts from this call, not from the moment the repeat fell due, so late
        // calls never build up a backlog. With 400 and 300 ms, a key pressed at 1000 and first
        // seen due at 1450 repeats again from 1750 on.
        lastTime_ = nowMs;
        repeating_ = true;
        platform::Event repeat;
        repeat.type = platform::EventType::KeyDown;
        repeat.key.keyCode = currentKey_;
        output_.push_back(repeat);
    }
    return output_;
}

void KeyRepeatFilter::Reset() {
    // With the set empty, a platform repeat of a key still held down counts as a fresh press and
    // passes through.
    pressedKeys_.clear();
    currentKey_ = platform::KeyCode::None;
    repeating_ = false;
}

void KeyRepeatFilter::Pass(const platform::Event& event) { output_.push_back(event); }

void KeyRepeatFilter::Press(const platform::Event& event, double nowMs) {
    const uint64_t key = event.key.keyCode;
    if (pressedKeys_.count(key) != 0) {
        return;  // the platform's own repeat of a held key
    }
    currentKey_ = key;
    lastTime_ = nowMs;
    repeating_ = false;
    pressedKeys_.insert(key);
    Pass(event);
}

void KeyRepeatFilter::Release(const platform::Event& event) {
    const uint64_t key = event.key.keyCode;
    pressedKeys_.erase(key);
    if (key == currentKey_) {
        currentKey_ = platform::KeyCode::None;
    }
    Pass(event);
}

bool KeyRepeatFilter::RepeatIsDue(double nowMs) const {
    if (currentKey_ == platform::KeyCode::None || repeatableKeys_.count(currentKey_) == 0) {
        return false;
    }
    return nowMs - lastTime_ >= (repeating_ ? repeatInterval_ : initialDelay_);
}

}  // namespace zavra::viewer
