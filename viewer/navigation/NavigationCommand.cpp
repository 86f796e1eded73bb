/*
 * Builds navigation commands, compares them and writes them as text. Each factory starts from a
 * command that has only its type, then fills in the fields that type uses, so the rest keep their
 * defaults. Equality relies on this, because it compares whole records and not just the fields in
 * use. The text form combines a name looked up by the type's number with a payload chosen by a
 * switch on the same type. A new type therefore needs an enum value, a name, a factory and, if it
 * carries data, a payload case.
 */
#include "viewer/navigation/NavigationCommand.h"

#include <iterator>
#include <ostream>

#include "viewer/scene/ZObject.h"

namespace zavra::viewer {

namespace {

// Indexed by the numeric value of NavigationCommandType, so the order must follow the enum: entry
// 3 is "SetCamera" because SetCamera = 3. A type inserted in the middle of only one of the two
// lists would shift the names of those after it.
const char* const kTypeNames[] = {
    "None", "Step", "GoToPath", "SetCamera", "FlyToObject", "ZoomIn", "ZoomOut",
    "BeginGesture", "EndGesture", "Pan", "Zoom", "Rotate", "MoveCamera",
};

NavigationCommand Of(NavigationCommandType type) { return NavigationCommand(type); }

// Returns the stream, and callers may pass `out << "label="` as the argument: the label is then
// written before the pair.
std::ostream& WritePair(std::ostream& out, const Vector2d& value) { return out << value.x << ", " << value.y; }

// Reads only the fields that belong to the command's type; anything set in the others does not
// show in the text.
void WritePayload(std::ostream& out, const NavigationCommand& c) {
    switch (c.type) {
        case NavigationCommandType::Step:
            out << (c.forward ? "next" : "previous");
            break;
        case NavigationCommandType::GoToPath:
            out << c.path_position;
            break;
        case NavigationCommandType::SetCamera:
            out << "px=" << c.camera.x << ", py=" << c.camera.y << ", sx=" << c.camera.width
                << ", sy=" << c.camera.height << ", r=" << c.camera.rotation;
            break;
        case NavigationCommandType::FlyToObject:
            // A null target is a valid request for the overview, so it has to be checked before
            // the object is written through the pointer.
            if (c.target != nullptr) {
                out << *c.target;
            } else {
                out << "overview";
            }
            break;
        case NavigationCommandType::Pan:
            WritePair(out, c.pan_target);
            break;
        case NavigationCommandType::Zoom:
            // The size comes before the centre here, the reverse of the factory's parameters:
            // Zoom({1, 2}, {30, 40}) is written as "Zoom(sx=30, sy=40, cx=1, cy=2)".
            out << "sx=" << c.zoom_size.x << ", sy=" << c.zoom_size.y << ", cx=" << c.zoom_center.x
                << ", cy=" << c.zoom_center.y;
            break;
        case NavigationCommandType::Rotate:
            out << "angle=" << c.rotation_angle << ", cx=" << c.rotation_center.x << ", cy=" << c.rotation_center.y;
            break;
        case NavigationCommandType::MoveCamera:
            WritePair(out << "pan_target=", c.pan_target);
            WritePair(out << "zoom_center=", c.zoom_center);
            WritePair(out << "zoom_size=", c.zoom_size);
            WritePair(out << "rotation_center=", c.rotation_center);
            out << "rotation_angle=" << c.rotation_angle;
            break;
        // None, the two button zooms and the gesture marks carry no payload, which leaves their
        // parentheses empty.
        default:
            break;
    }
}

}  // namespace

NavigationCommand NavigationCommand::Step(bool forward) {
    NavigationCommand c = Of(NavigationCommandType::Step);
    c.forward = forward;
    return c;
}

NavigationCommand NavigationCommand::GoToPath(const PathPosition& position) {
    NavigationCommand c = Of(NavigationCommandType::GoToPath);
    c.path_position = position;
    return c;
}

NavigationCommand NavigationCommand::SetCamera(const Camera& camera) {
    NavigationCommand c = Of(NavigationCommandType::SetCamera);
    c.camera = camera;
    return c;
}

NavigationCommand NavigationCommand::FlyToObject(ZObject* target) {
    NavigationCommand c = Of(NavigationCommandType::FlyToObject);
    // Only the pointer is stored, so the object must still exist when the command is handled or
    // written out.
    c.target = target;
    return c;
}

// Shares the type of an object flight, so code that handles FlyToObject must expect a null target;
// this command equals FlyToObject(nullptr).
NavigationCommand NavigationCommand::FlyToOverview() { return FlyToObject(nullptr); }
NavigationCommand NavigationCommand::ZoomIn() { return Of(NavigationCommandType::ZoomIn); }
NavigationCommand NavigationCommand::ZoomOut() { return Of(NavigationCommandType::ZoomOut); }
NavigationCommand NavigationCommand::BeginGesture() { return Of(NavigationCommandType::BeginGesture); }
NavigationCommand NavigationCommand::EndGesture() { return Of(NavigationCommandType::EndGesture); }

NavigationCommand NavigationCommand::Pan(const Vector2d& panTarget) {
    NavigationCommand c = Of(NavigationCommandType::Pan);
    c.pan_target = panTarget;
    return c;
}

NavigationCommand NavigationCommand::Zoom(const Vector2d& zoomCenter, const Vector2d& zoomSize) {
    NavigationCommand c = Of(NavigationCommandType::Zoom);
    c.zoom_center = zoomCenter;
    c.zoom_size = zoomSize;
    return c;
}

NavigationCommand NavigationCommand::Rotate(const Vector2d& rotationCenter, float rotationAngle) {
    NavigationCommand c = Of(NavigationCommandType::Rotate);
    c.rotation_center = rotationCenter;
    c.rotation_angle = rotationAngle;
    return c;
}

NavigationCommand NavigationCommand::MoveCamera(const Vector2d& panTarget, const Vector2d& zoomCenter,
                                                const Vector2d& zoomSize, const Vector2d& rotationCenter,
                                                float rotationAngle) {
    // Fills the same fields as Pan, Zoom and Rotate together; only the type tells a reader that
    // all five count.
    NavigationCommand c = Of(NavigationCommandType::MoveCamera);
    c.pan_target = panTarget;
    c.zoom_center = zoomCenter;
    c.zoom_size = zoomSize;
    c.rotation_center = rotationCenter;
    c.rotation_angle = rotationAngle;
    return c;
}

bool NavigationCommand::operator==(const NavigationCommand& o) const {
    // Fields the type does not use count as well: two ZoomIn commands differ if someone set
    // pan_target on one of them. A field added to the record must be added here too.
    return type == o.type && pan_target == o.pan_target && zoom_center == o.zoom_center &&
           zoom_size == o.zoom_size && rotation_center == o.rotation_center && rotation_angle == o.rotation_angle &&
           camera == o.camera && path_position == o.path_position && forward == o.forward && target == o.target;
}

std::ostream& operator<<(std::ostream& out, NavigationCommandType type) {
    const auto index = static_cast<int32_t>(type);
    // The names cover 0 to 12; a value such as 13 or -1, possible through a cast, writes nothing
    // instead of reading past the table.
    if (index >= 0 && index < static_cast<int32_t>(std::size(kTypeNames))) {
        out << kTypeNames[index];
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const NavigationCommand& command) {
    // The type goes through the overload above, so a value without a name comes out as just "()".
    out << command.type << "(";
    WritePayload(out, command);
    return out << ")";
}

}  // namespace zavra::viewer
