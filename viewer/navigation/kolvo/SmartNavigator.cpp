#include "viewer/navigation/kolvo/SmartNavigator.h"

#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/NavigationSystemBase.h"
#include "viewer/navigation/kolvo/INavigationController.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::kolvo {

namespace {

NavigationCommand Dropped() { return NavigationCommand(NavigationCommandType::None); }

}  // namespace

SmartNavigator::SmartNavigator(INavigationController& controller, NavigationSystemBase& system)
    : controller_(controller), system_(system), camera_(system.GetCameraController()) {}

bool SmartNavigator::IsZoomInTarget(const ZObject& object) {
    if (object.IsPage() || object.IsChapter() || object.CanHaveChildren()) {
        return true;
    }
    switch (object.GetType()) {
        case ZObjectType::SwfGraphics:
        case ZObjectType::Image:
        case ZObjectType::Text:
        case ZObjectType::Video:
        case ZObjectType::Pdf:
            return true;
        default:
            return false;
    }
}

NavigationCommand SmartNavigator::Process(const NavigationCommand& command) {
    if (command.type != NavigationCommandType::Zoom) {
        return command;
    }
    const double requested = command.zoom_size.y;
    const double current = camera_.GetZoomTarget().y;
    if (requested == current) {
        return Dropped();
    }
    const bool zoomOut = requested / current > 1.0;
    if (controller_.IsInFlight()) {
        return zoomOut ? ZoomOutInFlight(command) : ZoomInInFlight(command);
    }
    return zoomOut ? ZoomOutAtRest(command) : ZoomInAtRest(command);
}

// A flight going inwards turns back to where it came from; any other
// flight keeps its course.
NavigationCommand SmartNavigator::ZoomOutInFlight(const NavigationCommand&) const {
    ZObject* origin = controller_.GetFlightOrigin();
    ZObject* target = controller_.GetFlightTarget();
    if (ZObject::IsAncestorOf(origin, target) && !ZObject::IsAncestorOf(target, origin)) {
        return NavigationCommand::FlyToObject(origin);
    }
    return Dropped();
}

// Up one topic: the parent of the focus, past a page's own chapter.
// Without a focus (free navigation), out to the overview once the camera
// is closer than it.
NavigationCommand SmartNavigator::ZoomOutAtRest(const NavigationCommand& command) const {
    ZObject* focus = controller_.GetFocusObject();
    if (focus != nullptr) {
        ZObject* parent = focus->GetParent();
        if (focus->IsPage() && parent != nullptr) {
            parent = parent->GetParent();
        }
        return NavigationCommand::FlyToObject(parent);
    }
    if (camera_.GetCamera().height < system_.GetOverviewCamera().height) {
        return NavigationCommand::FlyToOverview();
    }
    return command;
}

// An inward flight is already what the zoom asks for; an outward one is
// turned round by judging the zoom as if at rest.
NavigationCommand SmartNavigator::ZoomInInFlight(const NavigationCommand& command) const {
    ZObject* origin = controller_.GetFlightOrigin();
    ZObject* target = controller_.GetFlightTarget();
    if (ZObject::IsAncestorOf(origin, target)) {
        return Dropped();
    }
    if (ZObject::IsAncestorOf(target, origin)) {
        return ZoomInAtRest(command);
    }
    if (origin != nullptr || target != nullptr) {
        return Dropped();
    }
    return command;
}

NavigationCommand SmartNavigator::ZoomInAtRest(const NavigationCommand& command) const {
    ZObject* target = system_.GetZoomTargetAt(command.zoom_center);
    if (target != nullptr && IsZoomInTarget(*target)) {
        return NavigationCommand::FlyToObject(target);
    }
    return command;
}

}  // namespace zavra::viewer::kolvo
