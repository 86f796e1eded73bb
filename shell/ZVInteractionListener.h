#pragma once
// Listens to the canvas's input beside the engine: every input event the
// canvas hands to the engine is also shown here, after it was queued for the
// engine. Each one tells the delegate that the user interacted, and gestures
// are announced to the rest of the shell as notifications (with the
// listener as sender, no user information): rotation, pinch, left-button
// drag and wheel bursts when the burst is over (one second after its last
// event), a double click when recognised (two left presses less than half a
// second apart), and the arrow keys when released.
//
// Main thread only (the events and the timers are the main loop's).

#include "foundation/platform/Event.h"
#include "platform/linux/NotificationCenter.h"
#include "shell/RunLoop.h"
#include "shell/ZVGestureRecognizers.h"

namespace zavra::shell {

class ZVInteractionListenerDelegate {
public:
    virtual ~ZVInteractionListenerDelegate() = default;
    virtual void DidInteractWithCanvas() = 0;
};

class ZVInteractionListener {
public:
    static constexpr double kGestureThreshold = 1.0;
    static constexpr double kDoubleClickThreshold = 0.5;

    ZVInteractionListener(RunLoop& loop,
                          platform::NotificationCenter& center = platform::NotificationCenter::Default());
    ZVInteractionListener(const ZVInteractionListener&) = delete;
    ZVInteractionListener& operator=(const ZVInteractionListener&) = delete;

    // Not owned; may be null.
    void SetDelegate(ZVInteractionListenerDelegate* delegate) { delegate_ = delegate; }

    // One input event as the engine received it. Events that are not canvas
    // input (window, lifecycle) are ignored.
    void HandleEvent(const platform::Event& event);

private:
    void Post(const char* name);

    platform::NotificationCenter& center_;
    ZVInteractionListenerDelegate* delegate_ = nullptr;
    ZVGesturizer rotation_;
    ZVGesturizer magnification_;
    ZVGesturizer drag_;
    ZVGesturizer scrollWheel_;
    ZVMultipleClickRecognizer doubleClick_;
};

}  // namespace zavra::shell
