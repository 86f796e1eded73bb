#include <cmath>
#include "viewer/navigation/NavigationSystemBase.h"

#include <json/value.h>

#include <string>

#include "foundation/Config.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/NavigationCommand.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/ObjectCamera.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer {

NavigationSystemBase::NavigationSystemBase(CameraController& controller, const PresentationPath& path)
    : controller_(controller), path_(path) {}

void NavigationSystemBase::GoToOverview() { ProcessCommand(NavigationCommand::FlyToOverview()); }
void NavigationSystemBase::Next() { ProcessCommand(NavigationCommand::Step(true)); }
void NavigationSystemBase::Previous() { ProcessCommand(NavigationCommand::Step(false)); }
void NavigationSystemBase::GoToPath(const PathPosition& position) {
    ProcessCommand(NavigationCommand::GoToPath(position));
}

void NavigationSystemBase::ZoomIn() {
    BeginGesture();
    ProcessCommand(NavigationCommand::ZoomIn());
    EndGesture();
}

void NavigationSystemBase::ZoomOut() {
    BeginGesture();
    ProcessCommand(NavigationCommand::ZoomOut());
    EndGesture();
}

void NavigationSystemBase::FlyToObject(ZObject* object) { ProcessCommand(NavigationCommand::FlyToObject(object)); }
void NavigationSystemBase::BeginGesture() { ProcessCommand(NavigationCommand::BeginGesture()); }
void NavigationSystemBase::EndGesture() { ProcessCommand(NavigationCommand::EndGesture()); }
void NavigationSystemBase::Pan(const Vector2d& panTarget) { ProcessCommand(NavigationCommand::Pan(panTarget)); }
void NavigationSystemBase::Zoom(const Vector2d& zoomCenter, const Vector2d& zoomSize) {
    ProcessCommand(NavigationCommand::Zoom(zoomCenter, zoomSize));
}
void NavigationSystemBase::Rotate(const Vector2d& rotationCenter, float angleDegrees) {
    ProcessCommand(NavigationCommand::Rotate(rotationCenter, angleDegrees));
}

int NavigationSystemBase::GetActionCount(int step) const {
    // The shell asks with indices from its own controls: outside the path
    // the answer is 0 rather than a read past the steps.
    if (step < 0 || step >= path_.GetStepCount()) {
        return 0;
    }
    return path_.GetStep(step).GetActionCount();
}

int NavigationSystemBase::GetPathLength() const { return path_.GetStepCount(); }
int NavigationSystemBase::GetCurrentStep() const { return GetPathPosition().step; }
int NavigationSystemBase::GetCurrentActionIndex() const { return GetPathPosition().action; }

void NavigationSystemBase::Init(Scene& scene) { scene_ = &scene; }

void NavigationSystemBase::OnViewportChanged() {
    ZObject* focus = GetFocusObject();
    if (focus != nullptr && !controller_.IsInTransition()) {
        controller_.SetCamera(GetCameraForObject(focus));
    }
}

Camera NavigationSystemBase::GetOverviewCamera() const {
    if (scene_ == nullptr) {
        return Camera();
    }
    return CameraForBounds(scene_->GetOverviewBounds(), controller_.GetViewport());
}

Camera NavigationSystemBase::GetCameraForObject(ZObject* object) const {
    if (object == nullptr) {
        return GetOverviewCamera();
    }
    bool framed = false;
    const Camera camera = GetObjectCamera(*object, controller_.GetViewport(), &framed);
    return framed ? camera : controller_.GetCamera();
}

namespace {

constexpr const char* kPosition = "position";
constexpr const char* kRotation = "rotation";
constexpr const char* kSize = "size";
constexpr const char* kStep = "step";
constexpr const char* kAction = "action";

// The member, or null when it is missing (or `value` is no object), so that
// a missing member reads as 0.
const Json::Value& Member(const Json::Value& value, const char* name) {
    static const Json::Value null;
    if (!value.isObject()) {
        return null;
    }
    const Json::Value* member = value.find(name, name + std::char_traits<char>::length(name));
    return member != nullptr ? *member : null;
}

// 0 for null; false and 0 for anything JsonRead does not take as T.
template <typename T>
bool ReadNumber(const Json::Value& value, T& out) {
    out = T(0);
    return value.isNull() || (!value.isBool() && JsonRead(value, out));
}

}  // namespace

void WriteCameraJson(Json::Value& value, const Camera& camera) {
    JsonWriteXY(value[kPosition], camera.GetCenter());
    value[kRotation] = Json::Value(static_cast<double>(camera.rotation));
    JsonWriteXY(value[kSize], camera.GetSize());
}

namespace {

// The widest range of places and sizes a saved camera may hold. A canvas
// spans some millions of units at most and a camera zoomed far in some
// thousandths; past these bounds the products with a viewport's extent and
// the ratios of a flight between two cameras would overflow a float (the
// renderer's matrices) or a double (the fitted size).
constexpr double kFarthestCameraPlace = 1e12;
constexpr double kLargestCameraExtent = 1e12;
constexpr double kSmallestCameraExtent = 1e-12;

// Zero for a number out of `bound`'s reach, and false then.
bool KeepWithin(double& number, double bound) {
    if (std::fabs(number) <= bound) return true;
    number = 0.0;
    return false;
}

// Zero for an extent that is neither zero (no size) nor within the range.
bool KeepExtent(double& extent) {
    const double magnitude = std::fabs(extent);
    if (magnitude == 0.0 || (magnitude >= kSmallestCameraExtent && magnitude <= kLargestCameraExtent)) return true;
    extent = 0.0;
    return false;
}

}  // namespace

bool ReadCameraJson(const Json::Value& value, Camera& camera) {
    Vector2d position;
    Vector2d size;
    double rotation = 0.0;
    bool ok = JsonReadXY(Member(value, kPosition), position);
    ok = ReadNumber(Member(value, kRotation), rotation) && ok;
    ok = JsonReadXY(Member(value, kSize), size) && ok;
    // Out of reach, a part reads as none: a camera without a size stays
    // where the path or its focus puts it.
    ok = KeepWithin(position.x, kFarthestCameraPlace) && ok;
    ok = KeepWithin(position.y, kFarthestCameraPlace) && ok;
    ok = KeepExtent(size.x) && ok;
    ok = KeepExtent(size.y) && ok;
    camera.SetCenter(position);
    camera.SetRotation(static_cast<float>(rotation));
    camera.SetSize(size.x, size.y);
    return ok && (value.isObject() || value.isNull());
}

void WritePathPositionJson(Json::Value& value, const PathPosition& position) {
    value[kStep] = Json::Value(position.step);
    value[kAction] = Json::Value(position.action);
}

bool ReadPathPositionJson(const Json::Value& value, PathPosition& position) {
    int step = 0;
    int action = 0;
    bool ok = ReadNumber(Member(value, kStep), step);
    ok = ReadNumber(Member(value, kAction), action) && ok;
    position = PathPosition(step, action);
    return ok && (value.isObject() || value.isNull());
}

}  // namespace zavra::viewer
