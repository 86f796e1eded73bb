#pragma once
// Turns one platform input event into a call of a typed handler. Input
// consumers (the canvas interaction among them) derive from it and override
// the handlers they need; every handler returns whether it consumed the
// event, and the defaults consume nothing.
//
// Threads: the frame thread, where the viewer's update hands over the
// frame's input events in arrival order.

#include "foundation/platform/Event.h"

namespace zavra::viewer {

// Phase of a pan, pinch or rotate gesture as handlers receive it.
enum GesturePhase : int {
    kGestureBegin = 0,
    kGestureChange = 1,
    kGestureEnd = 2,
};

class UIResponder {
public:
    UIResponder() = default;
    UIResponder(const UIResponder&) = default;
    UIResponder& operator=(const UIResponder&) = default;
    virtual ~UIResponder() = default;

    // Calls the handler of the event's type and returns its result; a type
    // no handler takes returns false without calling anything.
    virtual bool HandleEvent(const platform::Event& event);

    virtual bool OnKeyDown(const platform::Event&) { return false; }
    virtual bool OnKeyUp(const platform::Event&) { return false; }
    virtual bool OnMouseDown(const platform::Event&) { return false; }
    virtual bool OnMouseUp(const platform::Event&) { return false; }
    // A pointer move with the primary button up (any other button may be
    // down).
    virtual bool OnMouseMove(const platform::Event&) { return false; }
    // A pointer move with the primary button down.
    virtual bool OnMouseDrag(const platform::Event&) { return false; }
    virtual bool OnMouseWheel(const platform::Event&) { return false; }
    virtual bool OnTouchBegin(const platform::Event&) { return false; }
    virtual bool OnTouchMove(const platform::Event&) { return false; }
    virtual bool OnTouchEnd(const platform::Event&) { return false; }
    virtual bool OnTap(const platform::Event&) { return false; }
    virtual bool OnDoubleTap(const platform::Event&) { return false; }
    // `phase` is a GesturePhase.
    virtual bool OnPanGesture(const platform::Event&, int /*phase*/) { return false; }
    virtual bool OnPinchGesture(const platform::Event&, int /*phase*/) { return false; }
    virtual bool OnRotateGesture(const platform::Event&, int /*phase*/) { return false; }
};

}  // namespace zavra::viewer
