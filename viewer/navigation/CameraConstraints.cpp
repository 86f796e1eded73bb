#include "viewer/navigation/CameraConstraints.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "viewer/navigation/Camera.h"
#include "viewer/navigation/CameraController.h"

namespace zavra::viewer {

namespace {

constexpr const char* kName = "CameraConstraints";
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Below this relative change of size a spring-back that must move the
// camera is a plain pan: the anchor that turns so small a zoom into a move
// would lie so far away (a thousand times the move) that the controller's
// single-precision view coordinates could not hold it in place.
constexpr double kSmallestAnchoredZoom = 1e-3;

bool IsFinite(const Vector2d& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

bool IsPositiveFinite(const Vector2d& v) { return IsFinite(v) && v.x > 0.0 && v.y > 0.0; }

// A box that limits something: finite corners, not empty.
bool IsUsable(const CameraConstraints::Box& box) {
    return IsFinite(box.min) && IsFinite(box.max) && box.min.x <= box.max.x && box.min.y <= box.max.y;
}

double Clamp(double value, double lo, double hi) { return std::min(hi, std::max(lo, value)); }

Vector2d Clamp(const Vector2d& v, const Vector2d& lo, const Vector2d& hi) {
    return {Clamp(v.x, lo.x, hi.x), Clamp(v.y, lo.y, hi.y)};
}

// The point clamped into the box; unchanged when the box limits nothing.
Vector2d ClampInto(const Vector2d& point, const CameraConstraints::Box& box) {
    return IsUsable(box) ? Clamp(point, box.min, box.max) : point;
}

// The centre c goes to a + (c - a) k when the camera's size changes by k
// about the anchor a (the anchor keeps its place in the view).
Vector2d ZoomedCentre(const Vector2d& centre, const Vector2d& anchor, double k) { return anchor + (centre - anchor) * k; }

constexpr CameraConstraints::Box kEmptyBox{{DBL_MAX, DBL_MAX}, {-DBL_MAX, -DBL_MAX}};

}  // namespace

CameraConstraints::CameraConstraints(const CameraController& controller)
    : panBox_(kEmptyBox), bounds_(kEmptyBox), controller_(controller) {}

std::string CameraConstraints::GetName() const { return kName; }

void CameraConstraints::SetBounds(const Vector2d& minPoint, const Vector2d& maxPoint) {
    bounds_ = {minPoint, maxPoint};
    UpdatePanBox();
}

void CameraConstraints::SetPanSpringFactor(double factor) {
    if (!(std::isfinite(factor) && factor >= 0.0)) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("CameraConstraints::SetPanSpringFactor: %g is no factor of 0 or more; using 0", factor));
        factor = 0.0;
    }
    panSpringFactor_ = factor;
    UpdatePanBox();
}

void CameraConstraints::UpdatePanBox() {
    if (!IsUsable(bounds_)) {
        // Growing an empty box about its centre would overflow to infinity.
        panBox_ = kEmptyBox;
        return;
    }
    const double scale = panSpringFactor_ + 1.0;
    const Vector2d centre = (bounds_.min + bounds_.max) * 0.5;
    panBox_ = {centre + (bounds_.min - centre) * scale, centre + (bounds_.max - centre) * scale};
}

void CameraConstraints::SetSizeLimits(const Vector2d& minimumSize, const Vector2d& maximumSize) {
    minimumSize_ = minimumSize;
    maximumSize_ = maximumSize;
}

void CameraConstraints::SetZoomSpringFactors(double minFactor, double maxFactor) {
    const auto usable = [](double factor, const char* which) {
        if (std::isfinite(factor) && factor > 0.0) return factor;
        Log(kLogWarn, kLogTagCore,
            StringFormat("CameraConstraints::SetZoomSpringFactors: %s factor %g is not positive and finite; using 1",
                         which, factor));
        return 1.0;
    };
    zoomMinSpringFactor_ = usable(minFactor, "min");
    zoomMaxSpringFactor_ = usable(maxFactor, "max");
}

void CameraConstraints::SetRotationSnapThreshold(float degrees) { rotationSnapThreshold_ = degrees; }

NavigationCommand CameraConstraints::Process(const NavigationCommand& command) {
    switch (command.type) {
        case NavigationCommandType::Pan:
            return ProcessPan(command);
        case NavigationCommandType::Zoom:
            return ProcessZoom(command);
        case NavigationCommandType::Rotate:
            return ProcessRotate(command);
        case NavigationCommandType::EndGesture:
            return ProcessEndGesture(command);
        default:
            return command;
    }
}

NavigationCommand CameraConstraints::ProcessPan(const NavigationCommand& command) const {
    if (!IsFinite(command.pan_target)) {
        Log(kLogWarn, kLogTagCore, "CameraConstraints: a pan to a place that is not finite is dropped");
        return NavigationCommand();
    }
    return NavigationCommand::Pan(ClampInto(command.pan_target, panBox_));
}

Vector2d CameraConstraints::ClampSize(const Vector2d& size, double lowerDivisor, double upperDivisor) const {
    // A smallest size that is not a usable number limits nothing, nor does a
    // largest size without area (the size of an empty or flat scene).
    const bool hasLower = IsFinite(minimumSize_) && minimumSize_.x >= 0.0 && minimumSize_.y >= 0.0;
    const Vector2d lower = hasLower ? ExpandToAspect(minimumSize_, size) / lowerDivisor : Vector2d{0.0, 0.0};
    const Vector2d upper =
        IsPositiveFinite(maximumSize_) ? ExpandToAspect(maximumSize_, size) / upperDivisor : Vector2d{kInfinity, kInfinity};
    return Clamp(size, lower, upper);
}

NavigationCommand CameraConstraints::ProcessZoom(const NavigationCommand& command) const {
    if (!IsFinite(command.zoom_center) || !IsPositiveFinite(command.zoom_size)) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("CameraConstraints: a zoom to size %gx%g about (%g, %g) is dropped", command.zoom_size.x,
                         command.zoom_size.y, command.zoom_center.x, command.zoom_center.y));
        return NavigationCommand();
    }
    return NavigationCommand::Zoom(command.zoom_center,
                                   ClampSize(command.zoom_size, zoomMaxSpringFactor_, zoomMinSpringFactor_));
}

NavigationCommand CameraConstraints::ProcessRotate(const NavigationCommand& command) const {
    if (!IsFinite(command.rotation_center) || !std::isfinite(command.rotation_angle)) {
        Log(kLogWarn, kLogTagCore, "CameraConstraints: a rotation that is not finite is dropped");
        return NavigationCommand();
    }
    const float angle = command.rotation_angle;
    if (angle == controller_.GetCamera().rotation) {
        return command;
    }
    const float signedAngle = NormalizeDegrees(angle + 180.0f) - 180.0f;
    if (std::fabs(signedAngle) < rotationSnapThreshold_) {
        return NavigationCommand::Rotate(command.rotation_center, 0.0f);
    }
    return command;
}

NavigationCommand CameraConstraints::ProcessEndGesture(const NavigationCommand& command) const {
    // A flight brings the camera to a place framed on purpose; springing
    // back now would discard it halfway.
    if (controller_.IsInTransition()) {
        return command;
    }
    const Camera& camera = controller_.GetCamera();
    const Vector2d centre = camera.GetCenter();
    const Vector2d size = controller_.GetZoomTarget();
    const Vector2d clampedSize = IsPositiveFinite(size) ? ClampSize(size, 1.0, 1.0) : size;
    const bool resized = clampedSize != size;
    // Where the centre comes to rest: at the target of a running pan; about
    // the centre when the size must change (as the spring-back zooms);
    // otherwise where a running zoom carries it.
    const Vector2d panTarget = controller_.GetPanTarget();
    const bool panning = panTarget != centre;
    const Vector2d rest = panning   ? panTarget
                          : resized ? centre
                                    : ZoomedCentre(centre, controller_.GetZoomAnchor(), size.x / camera.width);
    const Vector2d clampedRest = ClampInto(rest, bounds_);
    const bool moved = clampedRest != rest;
    if (!moved && !resized) {
        return command;
    }
    if (clampedSize == camera.GetSize()) {
        return NavigationCommand::Pan(clampedRest);
    }
    if (clampedRest == centre) {
        return NavigationCommand::Zoom(centre, clampedSize);
    }
    // The controller smooths pan and zoom one at a time (a zoom switches a
    // running pan off and a pan a running zoom), so a spring-back that both
    // moves and resizes is one zoom about the anchor from which the change
    // of size carries the centre to the clamped place.
    const double k = clampedSize.x / camera.width;
    if (std::fabs(1.0 - k) < kSmallestAnchoredZoom) {
        return moved ? NavigationCommand::Pan(clampedRest) : NavigationCommand::Zoom(centre, clampedSize);
    }
    return NavigationCommand::Zoom((clampedRest - centre * k) / (1.0 - k), clampedSize);
}

}  // namespace zavra::viewer
