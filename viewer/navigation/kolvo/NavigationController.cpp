/*
 * Translates navigation commands and completion notices into events of the state machine and
 * answers queries straight from it, keeping no navigation data of its own. Start has to come
 * before the first event, because the machine has no active state until then. An event sent while
 * a reaction is still running is only queued by the machine, so in that case the getters may still
 * give the old values when HandleCommand returns.
 */
#include "viewer/navigation/kolvo/NavigationController.h"

#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/kolvo/NavigationEvents.h"

namespace zavra::viewer::kolvo {

namespace {

// Pan, Zoom, Rotate and MoveCamera: the parts of the command's type, the
// three of them for MoveCamera.
EvFreeNavigation FreeNavigationOf(const NavigationCommand& command) {
    using Type = NavigationCommandType;
    const bool all = command.type == Type::MoveCamera;
    // Parts the command does not carry stay unset and the off-path reaction skips them: a Zoom
    // leaves pan and rotation empty, so whatever pan_target holds is not applied.
    EvFreeNavigation event;
    if (all || command.type == Type::Pan) {
        event.pan = command.pan_target;
    }
    if (all || command.type == Type::Rotate) {
        event.rotation = EvFreeNavigation::Rotation{command.rotation_center, command.rotation_angle};
    }
    if (all || command.type == Type::Zoom) {
        event.zoom = EvFreeNavigation::ZoomPart{command.zoom_center, command.zoom_size};
    }
    return event;
}

}  // namespace

NavigationController::NavigationController(INavigationSystemActions& actions, const PresentationPath& path)
    : machine_(actions, path) {}

NavigationController::~NavigationController() = default;

void NavigationController::Start() { machine_.Start(); }

void NavigationController::HandleCommand(const NavigationCommand& command) {
    switch (command.type) {
        case NavigationCommandType::Step:
            machine_.ProcessEvent(EvStep(command.forward));
            break;
        case NavigationCommandType::GoToPath:
            // Kind 0 makes the camera fly at the plain path speed; how the objects fade is worked
            // out separately, from the old and the new topic.
            machine_.ProcessEvent(EvGoToPath(command.path_position, 0));
            break;
        case NavigationCommandType::FlyToObject:
            machine_.ProcessEvent(EvFlyToObject(command.target));
            break;
        case NavigationCommandType::Pan:
        case NavigationCommandType::Zoom:
        case NavigationCommandType::Rotate:
        case NavigationCommandType::MoveCamera:
            machine_.ProcessEvent(FreeNavigationOf(command));
            break;
        default:
            break;
    }
}

void NavigationController::OnFlightEnded() { machine_.ProcessEvent(EvFlightEnded()); }

void NavigationController::OnSlideshowEnded() { machine_.ProcessEvent(EvSlidehowEnded()); }

PathPosition NavigationController::GetPathPosition() const { return machine_.GetPathPosition(); }

Observable<PathPosition>& NavigationController::GetPathPositionObservable() {
    return machine_.GetPathPositionObservable();
}

ZObject* NavigationController::GetCurrentTopic() const { return machine_.GetCurrentTopic(); }

ZObject* NavigationController::GetFocusObject() const { return machine_.GetFocusObject(); }

Observable<ZObject*>& NavigationController::GetFocusObjectObservable() {
    return machine_.GetFocusObjectObservable();
}

ZObject* NavigationController::GetFlightTarget() const { return machine_.GetFlightTarget(); }

ZObject* NavigationController::GetFlightOrigin() const { return machine_.GetFlightOrigin(); }

bool NavigationController::IsInFlight() const { return machine_.IsInFlight(); }

bool NavigationController::IsOnPath() const { return machine_.IsOnPath(); }

NavigationState NavigationController::GetState(const Camera& camera) const {
    NavigationState state;
    state.onPath = machine_.IsOnPath();
    state.inFlight = machine_.IsInFlight();
    state.currentTopic = machine_.GetCurrentTopic();
    // A flight clears the focus, so a state taken in mid-flight records where the camera is
    // heading. Restoring it puts the camera there at once instead of resuming the flight.
    state.focusObject = state.inFlight ? machine_.GetFlightTarget() : machine_.GetFocusObject();
    state.pathPosition = machine_.GetPathPosition();
    state.camera = camera;
    return state;
}

void NavigationController::RestoreState(const NavigationState& state) {
    // The event holds its own copy of the record, so it stays valid even when the machine has to
    // queue it.
    machine_.ProcessEvent(EvRestoreNavigationState(state));
}

}  // namespace zavra::viewer::kolvo
