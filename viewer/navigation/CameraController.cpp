/*
 * Moves the camera a frame at a time. Update first takes the smoothing steps that are due toward
 * the pan, zoom and rotation targets, then asks a running transition for the camera at the new
 * elapsed time. The PanTo, ZoomTo and RotateTo calls only store a target and raise a flag; the
 * camera itself changes in the later steps. Pan excludes zoom and rotation, while those two may
 * run side by side.
 */
#include "viewer/navigation/CameraController.h"

#include <cmath>
#include <utility>

#include "foundation/Log.h"

namespace zavra::viewer {

namespace {

constexpr float kStepMs = 16.0f;
// Each smoothing step closes this fraction of the remaining difference.
constexpr double kStepFraction = 0.125;
constexpr float kPanDonePixels = 0.5f;
// The single-precision value of 5e-6, in units of 1000 / canvas width.
constexpr double kZoomDone = 4.999999873689376e-6;
constexpr float kRotationDoneDegrees = 0.05f;
// Zoom is interpolated in the reciprocal of the size, scaled by this.
constexpr double kZoomUnit = 1000.0;

// Doubling the level halves the size: a size of 500 is level 2, and 1000 is level 1. Both sides
// must be non-zero, which the checks in SetCamera and ZoomTo ensure for the sizes they accept.
Vector2d ZoomLevel(const Vector2d& size) { return {kZoomUnit / size.x, kZoomUnit / size.y}; }

}  // namespace

void CameraController::SetCamera(const Camera& camera) {
    if (!IsUsableCamera(camera)) {
        Log(kLogWarn, kLogTagCore, "CameraController::SetCamera: the camera has no positive finite size; ignored");
        return;
    }
    StopTransition();
    // A target left active would pull the new camera away again at the next Update.
    StopSmoothing();
    camera_ = camera;
}

// onFinished_ stays stored, but AdvanceTransition returns early without a transition, so it is not
// called before StartTransition overwrites it.
void CameraController::StopTransition() { transition_.reset(); }

void CameraController::StopSmoothing() {
    panActive_ = false;
    zoomActive_ = false;
    rotationActive_ = false;
}

void CameraController::SetViewport(const IntRect& viewport) {
    if (viewport.width <= 0 || viewport.height <= 0) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("CameraController::SetViewport: viewport %dx%d has no area; keeping %dx%d", viewport.width,
                         viewport.height, viewport_.width, viewport_.height));
        return;
    }
    viewport_ = viewport;
    const double aspect = static_cast<double>(viewport.width) / static_cast<double>(viewport.height);
    // The shorter side survives each resize, so repeated resizing does not drift the zoom. A
    // 1000x800 camera in a 1600x900 viewport becomes about 1422x800, and in a 900x1600 viewport
    // 800x1422.
    const double m = std::min(camera_.width, camera_.height);
    if (aspect > 1.0) {
        camera_.SetSize(aspect * m, m);
    } else {
        camera_.SetSize(m, m / aspect);
    }
}

float CameraController::GetTransitionDuration() const {
    return transition_ != nullptr ? transition_->GetDuration() : 0.0f;
}

void CameraController::StartTransition(std::unique_ptr<CameraTransition> transition, Callback onFinished) {
    if (transition == nullptr) {
        Log(kLogWarn, kLogTagCore, "CameraController::StartTransition: no transition; ignored");
        return;
    }
    StopSmoothing();
    elapsed_ = 0.0f;
    onFinished_ = std::move(onFinished);
    transition_ = std::move(transition);
}

void CameraController::Update(float dtMs) {
    Smooth(dtMs);
    AdvanceTransition(dtMs);
}

void CameraController::AdvanceTransition(float dtMs) {
    if (transition_ == nullptr) {
        return;
    }
    const float duration = transition_->GetDuration();
    const float time = elapsed_ + dtMs;
    // The time is clamped so that the last camera requested is the one at exactly the duration.
    // With a duration of 1200, 1190 elapsed and a frame of 16, the time is 1206 and elapsed_
    // becomes 1200.
    elapsed_ = duration <= time ? duration : time;
    camera_ = transition_->GetCamera(elapsed_);
    if (time < duration) {
        return;
    }
    transition_.reset();
    // Taken out first: the callback may start the next flight with its own.
    Callback finished = std::move(onFinished_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This must
    // precede the call, or it would wipe a callback stored by a StartTransition made inside it.
    onFinished_ = nullptr;
    if (finished) {
        finished();
    }
}

void CameraController::Smooth(float dtMs) {
    stepTime_ += dtMs;
    // Between frames stepTime_ rests in [-16, 0), so the speed does not depend on the frame rate.
    // From -16, a 40 ms frame gives 24, steps, gives 8, steps, and stops at -8. The time is
    // consumed even with no target active, so no backlog builds up while idle.
    while (stepTime_ >= 0.0f) {
        if (panActive_) PanStep();
        if (zoomActive_) ZoomStep();
        if (rotationActive_) RotationStep();
        stepTime_ -= kStepMs;
    }
}

void CameraController::PanStep() {
    const Vector2d d = panTarget_ - camera_.GetCenter();
    const Vector2f p = camera_.WorldVectorToViewport(d, viewport_);
    // The distance is measured on screen, so the pan ends equally close to its target at every
    // zoom. The centre then snaps to the target, which eighths of the remainder would only
    // approach.
    if (std::sqrt(p.x * p.x + p.y * p.y) < kPanDonePixels) {
        camera_.SetCenter(panTarget_);
        panActive_ = false;
        return;
    }
    camera_.Translate(d * kStepFraction);
}

void CameraController::ZoomStep() {
    Vector2d z = ZoomLevel(camera_.GetSize());
    const Vector2d target = ZoomLevel(zoomTarget_);
    const Vector2d e = target - z;
    if (std::sqrt(e.LengthSquared()) < kZoomDone) {
        zoomActive_ = false;
        z = target;
    } else {
        // From size 1000 toward 500 the level goes from 1 to 1.125 in the first step, which is a
        // size of about 889.
        z += e * kStepFraction;
    }
    KeepAnchor(zoomAnchor_, [z](Camera& camera) { camera.SetSize(kZoomUnit / z.x, kZoomUnit / z.y); });
}

void CameraController::RotationStep() {
    const float r = camera_.rotation;
    const float t = rotationTarget_;
    // From 350 to 10 the sum is -160, which normalises to 200 and leaves d = 20, so the step turns
    // on to 352.5 instead of back through 340 degrees.
    const float d = NormalizeDegrees(t - r + 180.0f) - 180.0f;  // the signed short way
    float angle = r + d * static_cast<float>(kStepFraction);
    if (std::fabs(d) < kRotationDoneDegrees) {
        rotationActive_ = false;
        angle = t;
    }
    KeepAnchor(rotationAnchor_, [angle](Camera& camera) { camera.SetRotation(angle); });
}

void CameraController::KeepAnchor(const Vector2d& anchor, const std::function<void(Camera&)>& change) {
    // The anchor's normalised position n is taken before the change. The centre moves onto the
    // anchor, the change is applied there, and the same n is converted back with the new size and
    // rotation. An anchor 25 units right of the centre of a 100 wide view ends 12.5 right of it
    // once the width is 50.
    const Vector2f n = camera_.WorldToNdc(anchor);
    camera_.Translate(camera_.NdcVectorToWorld(n));
    change(camera_);
    camera_.Translate(-camera_.NdcVectorToWorld(n));
}

void CameraController::PanTo(const Vector2d& target) {
    StopTransition();
    // Zoom and rotation must stop here because KeepAnchor moves the centre, which would work
    // against an absolute centre target.
    panActive_ = true;
    zoomActive_ = false;
    rotationActive_ = false;
    panTarget_ = target;
}

Vector2d CameraController::GetPanTarget() const { return panActive_ ? panTarget_ : camera_.GetCenter(); }

void CameraController::ZoomTo(const Vector2d& anchor, const Vector2d& targetSize) {
    if (anchor == zoomAnchor_ && targetSize == zoomTarget_) {
        return;
    }
    // Written as a negated test so that NaN, for which every comparison is false, is refused as
    // well. ZoomStep divides by these sizes.
    if (!(targetSize.x > 0.0 && targetSize.y > 0.0 && std::isfinite(targetSize.x) && std::isfinite(targetSize.y))) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("CameraController::ZoomTo: size %gx%g is not positive and finite; ignored", targetSize.x,
                         targetSize.y));
        return;
    }
    StopTransition();
    zoomActive_ = true;
    panActive_ = false;
    zoomAnchor_ = anchor;
    zoomTarget_ = targetSize;
}

// While a zoom runs the camera lags behind, so a caller that derives its next size from this value
// builds on the pending target and loses no input.
Vector2d CameraController::GetZoomTarget() const { return zoomActive_ ? zoomTarget_ : camera_.GetSize(); }

Vector2d CameraController::GetZoomAnchor() const { return zoomActive_ ? zoomAnchor_ : camera_.GetCenter(); }

void CameraController::RotateTo(const Vector2d& anchor, float degrees) {
    StopTransition();
    rotationActive_ = true;
    panActive_ = false;
    rotationAnchor_ = anchor;
    rotationTarget_ = degrees;
}

float CameraController::GetRotationTarget() const { return rotationActive_ ? rotationTarget_ : camera_.rotation; }

Vector2d CameraController::GetRotationAnchor() const {
    return rotationActive_ ? rotationAnchor_ : camera_.GetCenter();
}

Vector2d CameraController::ViewportToWorld(const Vector2f& pixel) const {
    return camera_.ViewportToWorld(pixel, viewport_);
}

Vector2d CameraController::ViewportVectorToWorld(const Vector2f& pixel) const {
    return camera_.ViewportVectorToWorld(pixel, viewport_);
}

}  // namespace zavra::viewer
