/*
 * Routes each input event by its type to one virtual handler and passes that handler's answer back
 * unchanged, so the overrides decide what is consumed. The three codes of a pan, pinch or rotate
 * gesture share one handler, which receives the phase worked out from the code. No state is kept
 * between events.
 */
#include "viewer/views/UIResponder.h"

namespace zavra::viewer {

namespace {

// The platform's gesture codes end in 0 (began), 1 (ended) or 2 (changed);
// handlers count begin, change, end.
int GesturePhaseOf(uint64_t type) {
    // The low four bits can't be passed on as they are, because the two numberings differ: a code
    // ending in 1 (ended) must become kGestureEnd, which is 2.
    switch (type & 0xF) {
        case 0:
            return kGestureBegin;
        case 1:
            return kGestureEnd;
        // Takes 2 and also every other ending, so an unexpected code counts as a change.
        default:
            return kGestureChange;
    }
}

}  // namespace

bool UIResponder::HandleEvent(const platform::Event& event) {
    namespace type = platform::EventType;
    switch (event.type) {
        case type::KeyDown:
            return OnKeyDown(event);
        case type::KeyUp:
            return OnKeyUp(event);
        case type::MouseDown:
            return OnMouseDown(event);
        case type::MouseUp:
            return OnMouseUp(event);
        case type::MouseMove:
            // Tests the bit, not equality, so a move with the left and another button down is
            // still a drag.
            if ((event.button & platform::MouseButton::Left) != 0) {
                return OnMouseDrag(event);
            }
            return OnMouseMove(event);
        case type::MouseWheel:
            return OnMouseWheel(event);
        case type::TouchBegan:
            return OnTouchBegin(event);
        case type::TouchMoved:
            return OnTouchMove(event);
        case type::TouchEnded:
            return OnTouchEnd(event);
        case type::SingleTap:
            return OnTap(event);
        case type::DoubleTap:
            return OnDoubleTap(event);
        case type::PanBegan:
        case type::PanEnded:
        case type::PanChanged:
            return OnPanGesture(event, GesturePhaseOf(event.type));
        case type::PinchBegan:
        case type::PinchEnded:
        case type::PinchChanged:
            return OnPinchGesture(event, GesturePhaseOf(event.type));
        case type::RotateBegan:
        case type::RotateEnded:
        case type::RotateChanged:
            return OnRotateGesture(event, GesturePhaseOf(event.type));
        default:
            return false;
    }
}

}  // namespace zavra::viewer
