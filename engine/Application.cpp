/*
 * Holds the two parts of the application base class that need code: handing a pending request to
 * the engine once, and telling input events from the rest.
 */
#include "engine/Application.h"

namespace zavra {

int32_t Application::TakeRequest() {
    // Copied before clearing, so a request is seen by one call; the next returns kRequestNone.
    const int32_t request = request_;
    request_ = kRequestNone;
    return request;
}

bool Application::IsInputEvent(uint64_t type) {
    namespace T = platform::EventType;
    switch (type) {
        case T::Unhandled:
        case T::KeyDown:
        case T::KeyUp:
        case T::MouseDown:
        case T::MouseUp:
        case T::MouseMove:
        case T::MouseWheel:
        case T::TouchBegan:
        case T::TouchEnded:
        case T::TouchMoved:
        case T::SingleTap:
        case T::DoubleTap:
        case T::PanBegan:
        case T::PanEnded:
        case T::PanChanged:
        case T::PinchBegan:
        case T::PinchEnded:
        case T::PinchChanged:
        case T::RotateBegan:
        case T::RotateEnded:
        case T::RotateChanged:
            return true;
        // Unknown codes count as not input.
        default:
            return false;
    }
}

}  // namespace zavra
