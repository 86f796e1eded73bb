#pragma once
// The names of the shell's notifications and of their user-information
// keys. The main window posts its buttons, the seek bar, loading, autoplay,
// full screen, links and videos; the interaction listener its gestures and
// arrow keys; the activity monitor the active time. Anyone may listen.

namespace zavra::shell {

inline constexpr const char* kNextButtonDidPressNotification = "ZVNextButtonDidPressNotification";
inline constexpr const char* kPreviousButtonDidPressNotification = "ZVPreviousButtonDidPressNotification";
inline constexpr const char* kSettingsButtonDidPressNotification = "ZVSettingsButtonDidPressNotification";
inline constexpr const char* kSeekbarDidChangeNotification = "ZVSeekbarDidChangeNotification";
inline constexpr const char* kZavraLoadingDidBeginNotification = "ZVZavraLoadingDidBeginNotification";
inline constexpr const char* kZavraLoadingDidEndNotification = "ZVZavraLoadingDidEndNotification";
inline constexpr const char* kAutoplayDidChangeNotification = "ZVAutoplayDidChangeNotification";
inline constexpr const char* kDidOpenURLNotification = "ZVDidOpenURLNotification";
inline constexpr const char* kDidOpenVideoNotification = "ZVDidOpenVideoNotification";
inline constexpr const char* kDidNavigateToPathStepNotification = "ZVDidNavigateToPathStepNotification";
// The window's full-screen changes (posted by the main window for every
// window of the program).
inline constexpr const char* kWindowDidEnterFullScreenNotification = "ZVWindowDidEnterFullScreenNotification";
inline constexpr const char* kWindowDidExitFullScreenNotification = "ZVWindowDidExitFullScreenNotification";

inline constexpr const char* kInteractionDidPressRightKeyNotification =
    "ZVInteractionListenerCoreEngineViewDidPressRightKeyNotification";
inline constexpr const char* kInteractionDidPressLeftKeyNotification =
    "ZVInteractionListenerCoreEngineViewDidPressLeftKeyNotification";
inline constexpr const char* kInteractionDidRotateNotification =
    "ZVInteractionListenerCoreEngineViewDidRotateNotification";
inline constexpr const char* kInteractionDidDoubleClickNotification =
    "ZVInteractionListenerCoreEngineViewDidDoubleClickNotification";
inline constexpr const char* kInteractionDidMagnifyNotification =
    "ZVInteractionListenerCoreEngineViewDidMagnifyNotification";
inline constexpr const char* kInteractionDidScrollWheelNotification =
    "ZVInteractionListenerCoreEngineViewDidScrollWheelNotification";
inline constexpr const char* kInteractionDidDragNotification = "ZVInteractionListenerCoreEngineViewDidDragNotification";

inline constexpr const char* kAutoplayIntervalKey = "ZVAutoplayIntervalKey";
inline constexpr const char* kPathLengthKey = "ZVPathLengthKey";
inline constexpr const char* kPathStepKey = "ZVPathStepKey";

}  // namespace zavra::shell
