#pragma once
// Platform event records as the main loop hands them to the window's
// pieces: pointer records in window points from the top left, key records.

#include "foundation/platform/Event.h"

namespace zavra::test {

// A wheel record turns one notch up.
inline platform::Event PointerEvent(uint64_t type, double x, double y,
                                    uint8_t button = platform::MouseButton::Left) {
    platform::Event event;
    event.type = type;
    event.mouse = platform::Event::Mouse{int32_t(x), int32_t(y), 0, 0, 0,
                                         type == platform::EventType::MouseWheel ? 1 : 0};
    event.button = button;
    return event;
}

inline platform::Event KeyEvent(uint64_t type, uint64_t code) {
    platform::Event event;
    event.type = type;
    event.key = platform::Event::Key{code, 0};
    return event;
}

}  // namespace zavra::test
