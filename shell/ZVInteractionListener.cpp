/*
 * Sorts canvas input into the recognisers and posts what they report. An input event first reaches
 * the delegate, then at most one recogniser; arrow keys skip the recognisers and are posted
 * directly. The recognisers' callbacks run from the loop's timers or from within a click, and all
 * of them end in Post.
 */
#include "shell/ZVInteractionListener.h"

#include "shell/ZVNotifications.h"

namespace zavra::shell {

namespace {

constexpr uint8_t kLeftButton = 1;

}  // namespace

// The burst recognisers get no begin block, so a gesture is announced only once it is over.
ZVInteractionListener::ZVInteractionListener(RunLoop& loop, platform::NotificationCenter& center)
    : center_(center),
      rotation_(loop, nullptr, [this] { Post(kInteractionDidRotateNotification); }, kGestureThreshold),
      magnification_(loop, nullptr, [this] { Post(kInteractionDidMagnifyNotification); }, kGestureThreshold),
      drag_(loop, nullptr, [this] { Post(kInteractionDidDragNotification); }, kGestureThreshold),
      scrollWheel_(loop, nullptr, [this] { Post(kInteractionDidScrollWheelNotification); }, kGestureThreshold),
      doubleClick_(loop, 2, kDoubleClickThreshold, [this] { Post(kInteractionDidDoubleClickNotification); }) {}

void ZVInteractionListener::Post(const char* name) { center_.Post(name, this); }

void ZVInteractionListener::HandleEvent(const platform::Event& event) {
    namespace type = platform::EventType;
    // Filters before the delegate is told, so that window and lifecycle events do not count as
    // user interaction.
    switch (event.type) {
        case type::MouseDown:
        case type::MouseUp:
        case type::MouseMove:
        case type::MouseWheel:
        case type::PinchChanged:
        case type::RotateChanged:
        case type::KeyDown:
        case type::KeyUp:
            break;
        default:
            return;
    }
    if (delegate_) delegate_->DidInteractWithCanvas();
    switch (event.type) {
        case type::MouseDown:
            if (event.button == kLeftButton) doubleClick_.Click();
            break;
        case type::MouseMove:
            // On a move the button field is tested as a mask, unlike the equality test on a press:
            // a value of 3 still counts as a left drag.
            if (event.button & kLeftButton) drag_.Ping();
            break;
        case type::MouseWheel:
            scrollWheel_.Ping();
            break;
        case type::PinchChanged:
            magnification_.Ping();
            break;
        case type::RotateChanged:
            rotation_.Ping();
            break;
        // Only the release posts; KeyDown goes no further than the delegate, so one press and
        // release is announced once.
        case type::KeyUp:
            if (event.key.keyCode == platform::KeyCode::Right) Post(kInteractionDidPressRightKeyNotification);
            if (event.key.keyCode == platform::KeyCode::Left) Post(kInteractionDidPressLeftKeyNotification);
            break;
        default:
            break;
    }
}

}  // namespace zavra::shell
