#pragma once
// The platform event queue and the last-known input state. The platform
// layer pushes records as input arrives; the engine's update polls them in
// the order they were pushed. The queue itself is portable and lives here.

#include "foundation/platform/Event.h"

#include <cstdint>

namespace zavra::platform {

// Appends a copy of the record at the back of the queue.
void PushEvent(const Event& event);

// Moves the oldest record into `out` and returns true; returns false and
// leaves `out` untouched when the queue is empty.
bool PollEvent(Event& out);

// The mask of mouse buttons held (MouseButton bits) and the last pointer
// position in window points.
int32_t GetMouseState(int32_t& x, int32_t& y);

// Records the pointer state; called by the platform's input translation.
void SetMouseState(int32_t buttons, int32_t x, int32_t y);

// Keyboard state queries of the debug panel; the desktop shells report no
// keyboard state (false and 0).
bool IsKeyDown(int32_t key);
int32_t GetKeyModifiers();

}  // namespace zavra::platform
