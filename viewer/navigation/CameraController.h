#pragma once
// Owns the one camera through which the canvas is shown and the viewport it
// is shown in, and moves the camera in two ways: by a running transition (a
// timed flight that ends with a completion callback) and by three smoothing
// targets (pan; zoom about an anchor; rotation about an anchor) that the
// camera approaches in fixed 16 ms steps, each closing one eighth of the
// remaining difference. A transition and smoothing never run together.
//
// The presentation context owns the controller; the navigation systems start
// transitions and targets, the canvas interaction and the constraints read
// the targets, the views read the camera and viewport.
//
// Threads: the frame thread only; no locks.
// Failures: a viewport without area, a camera or zoom target without a
// positive finite size, and a null transition are refused with a warning and
// change nothing, so the camera never takes a NaN or infinite value.

#include <functional>
#include <memory>

#include "viewer/navigation/Camera.h"
#include "viewer/navigation/CameraTransition.h"

namespace zavra::viewer {

class CameraController {
public:
    using Callback = std::function<void()>;

    const Camera& GetCamera() const { return camera_; }
    const IntRect& GetViewport() const { return viewport_; }

    // Drops the running transition without its callback, stops all
    // smoothing and takes the camera.
    void SetCamera(const Camera& camera);
    // Drops the running transition; its callback never runs.
    void StopTransition();
    void StopSmoothing();
    // Stores the viewport and gives the camera its proportions, keeping the
    // shorter side of the camera's size, its centre and its rotation.
    void SetViewport(const IntRect& viewport);

    bool IsInTransition() const { return transition_ != nullptr; }
    float GetTransitionDuration() const;
    // Stops smoothing and replaces any running transition and its callback
    // (which then never runs). The camera moves from the next Update on.
    void StartTransition(std::unique_ptr<CameraTransition> transition, Callback onFinished);

    // One frame of `dtMs`: smoothing steps, then the transition; when the
    // transition reaches its end its callback runs once, after the end camera
    // is set. The callback may start the next transition.
    void Update(float dtMs);

    void PanTo(const Vector2d& target);
    Vector2d GetPanTarget() const;
    // Nothing happens when anchor and size equal the stored ones, even after
    // an earlier zoom has finished.
    void ZoomTo(const Vector2d& anchor, const Vector2d& targetSize);
    Vector2d GetZoomTarget() const;
    Vector2d GetZoomAnchor() const;
    void RotateTo(const Vector2d& anchor, float degrees);
    float GetRotationTarget() const;
    Vector2d GetRotationAnchor() const;

    Vector2d ViewportToWorld(const Vector2f& pixel) const;
    Vector2d ViewportVectorToWorld(const Vector2f& pixel) const;

private:
    void Smooth(float dtMs);
    void PanStep();
    void ZoomStep();
    void RotationStep();
    // Moves the centre so that `anchor` keeps its place on screen while
    // `change` alters the camera's size or rotation.
    void KeepAnchor(const Vector2d& anchor, const std::function<void(Camera&)>& change);
    void AdvanceTransition(float dtMs);

    Camera camera_;
    IntRect viewport_{0, 0, 1, 1};
    std::unique_ptr<CameraTransition> transition_;
    float elapsed_ = 0.0f;
    Callback onFinished_;
    float stepTime_ = 0.0f;
    bool panActive_ = false;
    Vector2d panTarget_;
    bool zoomActive_ = false;
    Vector2d zoomAnchor_;
    Vector2d zoomTarget_;
    bool rotationActive_ = false;
    Vector2d rotationAnchor_;
    float rotationTarget_ = 0.0f;
};

}  // namespace zavra::viewer
