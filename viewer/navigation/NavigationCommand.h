#pragma once
// The one record in which every navigation request reaches a navigation
// system, whatever sent it (the shell's buttons, the keyboard, the
// asynchronous navigator, canvas gestures, a restored state). A command has
// a type and the payload that type uses; the other fields keep their
// defaults. The record never owns the scene object it targets.

#include <cstdint>
#include <iosfwd>

#include "foundation/Vector2.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/PathPosition.h"

namespace zavra::viewer {

class ZObject;

// The command types; their names are also their text form.
enum class NavigationCommandType : int32_t {
    None = 0,          // no operation: what a preprocessor returns to drop a request
    Step = 1,          // forward: next (true) or previous (false) path position
    GoToPath = 2,      // path_position
    SetCamera = 3,     // camera, put at once
    FlyToObject = 4,   // target; none means the overview
    ZoomIn = 5,
    ZoomOut = 6,
    BeginGesture = 7,  // a gesture, or a button zoom, begins
    EndGesture = 8,
    Pan = 9,           // pan_target
    Zoom = 10,         // zoom_center, zoom_size
    Rotate = 11,       // rotation_center, rotation_angle
    MoveCamera = 12,   // all five of pan, zoom and rotation
};

struct NavigationCommand {
    NavigationCommandType type = NavigationCommandType::None;
    bool forward = true;
    ZObject* target = nullptr;
    PathPosition path_position{-1, -1};
    Camera camera;
    Vector2d pan_target{0.0, 0.0};
    Vector2d zoom_center{0.0, 0.0};
    Vector2d zoom_size{0.0, 0.0};  // the camera size (width, height) to zoom to
    Vector2d rotation_center{0.0, 0.0};
    float rotation_angle = 0.0f;  // degrees

    NavigationCommand() = default;
    // That type without payload.
    explicit NavigationCommand(NavigationCommandType type_) : type(type_) {}

    static NavigationCommand Step(bool forward);
    static NavigationCommand GoToPath(const PathPosition& position);
    static NavigationCommand SetCamera(const Camera& camera);
    // A null target flies to the overview.
    static NavigationCommand FlyToObject(ZObject* target);
    static NavigationCommand FlyToOverview();
    static NavigationCommand ZoomIn();
    static NavigationCommand ZoomOut();
    static NavigationCommand BeginGesture();
    static NavigationCommand EndGesture();
    static NavigationCommand Pan(const Vector2d& panTarget);
    static NavigationCommand Zoom(const Vector2d& zoomCenter, const Vector2d& zoomSize);
    static NavigationCommand Rotate(const Vector2d& rotationCenter, float rotationAngle);
    static NavigationCommand MoveCamera(const Vector2d& panTarget, const Vector2d& zoomCenter,
                                        const Vector2d& zoomSize, const Vector2d& rotationCenter,
                                        float rotationAngle);

    // Every field equal, floating-point values by ordinary comparison (a
    // NaN makes two commands unequal), the target by identity.
    bool operator==(const NavigationCommand& o) const;
    bool operator!=(const NavigationCommand& o) const { return !(*this == o); }
};

// The type's name ("None" ... "MoveCamera"); nothing for other values.
std::ostream& operator<<(std::ostream& out, NavigationCommandType type);
// The type's name, then the payload in parentheses: "Step(previous)",
// "ZoomIn()", "FlyToObject(overview)", "Pan(10, 20)" ...
std::ostream& operator<<(std::ostream& out, const NavigationCommand& command);

}  // namespace zavra::viewer
