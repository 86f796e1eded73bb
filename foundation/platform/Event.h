#pragma once
// The fixed-size record in which the platform layer queues window, lifecycle
// and input events for the engine's update. A pusher fills only the fields its
// type uses; the other fields carry no meaning for that type.

#include <cstdint>

namespace zavra::platform {

class RenderWindow;

// Type codes of Event::type. Within a gesture family the low digit is the
// phase: 0 began, 1 ended, 2 changed.
namespace EventType {
inline constexpr uint64_t Quit = 0x8000;
inline constexpr uint64_t Suspend = 0x8001;
inline constexpr uint64_t Resume = 0x8002;
inline constexpr uint64_t Reserved = 0x8003;
inline constexpr uint64_t UnloadMemory = 0x8004;
inline constexpr uint64_t RestoreMemory = 0x8005;
inline constexpr uint64_t WindowCreated = 0x4000;
inline constexpr uint64_t WindowDestroyed = 0x4001;
inline constexpr uint64_t WindowResized = 0x4003;
inline constexpr uint64_t Unhandled = 0x100;
inline constexpr uint64_t KeyDown = 0x200;
inline constexpr uint64_t KeyUp = 0x201;
inline constexpr uint64_t MouseDown = 0x400;
inline constexpr uint64_t MouseUp = 0x401;
inline constexpr uint64_t MouseMove = 0x402;
inline constexpr uint64_t MouseWheel = 0x403;
inline constexpr uint64_t TouchBegan = 0x1000;
inline constexpr uint64_t TouchEnded = 0x1001;
inline constexpr uint64_t TouchMoved = 0x1002;
inline constexpr uint64_t SingleTap = 0x2010;
inline constexpr uint64_t DoubleTap = 0x2011;
inline constexpr uint64_t PanBegan = 0x2020;
inline constexpr uint64_t PanEnded = 0x2021;
inline constexpr uint64_t PanChanged = 0x2022;
inline constexpr uint64_t PinchBegan = 0x2040;
inline constexpr uint64_t PinchEnded = 0x2041;
inline constexpr uint64_t PinchChanged = 0x2042;
inline constexpr uint64_t RotateBegan = 0x2080;
inline constexpr uint64_t RotateEnded = 0x2081;
inline constexpr uint64_t RotateChanged = 0x2082;
}  // namespace EventType

// Key codes of key events. Only the arrows are produced by the desktop
// shells; Escape is understood by the viewer but never produced.
namespace KeyCode {
inline constexpr uint64_t None = 0;
inline constexpr uint64_t Escape = 27;
inline constexpr uint64_t Right = 0x4000004F;
inline constexpr uint64_t Left = 0x40000050;
inline constexpr uint64_t Down = 0x40000051;
inline constexpr uint64_t Up = 0x40000052;
}  // namespace KeyCode

// Modifier bits of key events; several may be set together. Each modifier
// covers its left and right key.
namespace KeyModifier {
inline constexpr uint64_t Shift = 0x0003;
inline constexpr uint64_t Control = 0x00C0;
inline constexpr uint64_t Option = 0x0300;
inline constexpr uint64_t Command = 0x0C00;
inline constexpr uint64_t NumericPad = 0x1000;
inline constexpr uint64_t CapsLock = 0x2000;
}  // namespace KeyModifier

// Mouse button bits of Event::button.
namespace MouseButton {
inline constexpr uint8_t Left = 1;
inline constexpr uint8_t Right = 2;
}  // namespace MouseButton

struct Event {
    // Pointer position in window points (origin top left, y down), drag
    // movement and wheel deltas, all truncated to integers.
    struct Mouse {
        int32_t x;
        int32_t y;
        int32_t deltaX;
        int32_t deltaY;
        int32_t wheelX;
        int32_t wheelY;
    };
    // WindowResized: the new size in points, in the places of the drag deltas.
    struct Size {
        int32_t zero0;
        int32_t zero1;
        int32_t width;
        int32_t height;
    };
    struct Key {
        uint64_t keyCode;
        uint64_t modifiers;
    };

    uint64_t type = 0;
    RenderWindow* window = nullptr;
    union {
        Mouse mouse;
        Size size;
        Key key;
    };
    uint8_t button = 0;
    uint8_t clicks = 0;
    // Gesture location in window points, origin top left.
    float gestureX = 0.0f;
    float gestureY = 0.0f;
    // Rotate gestures: radians since the last event, clockwise positive.
    float rotation = 0.0f;
    // Pinch gestures: the scale factor of this step.
    float scale = 0.0f;

    Event() : mouse{} {}
};

}  // namespace zavra::platform
