#pragma once
// Keeps free navigation from losing the canvas. Every command of a
// navigation system passes through here: pans keep the camera centre in the
// scene's bounds, zooms keep the camera size between a smallest and a
// largest size, and a rotation close to upright snaps to upright. During a
// gesture the limits are soft (the pan box is the bounds grown by the pan
// spring factor, the size limits are widened by the zoom spring factors);
// when the gesture ends the camera springs back inside the hard limits.
//
// The owning navigation system sets the limits from the scene and the
// spring factors and snap threshold from the viewer configuration. A limit
// that has not been set, or that holds no usable value (the bounds of an
// empty scene, a largest size without area), limits nothing: the camera is
// then never sent to an infinite or undefined place.
//
// The camera controller is not owned and outlives the constraints.
// Threads: the navigation system's, one at a time.

#include <string>

#include "viewer/navigation/NavCmdPreprocessor.h"

namespace zavra::viewer {

class CameraController;

class CameraConstraints : public NavCmdPreprocessor {
public:
    // An axis-aligned box by its corners; empty while min > max.
    struct Box {
        Vector2d min;
        Vector2d max;
    };

    explicit CameraConstraints(const CameraController& controller);

    NavigationCommand Process(const NavigationCommand& command) override;
    std::string GetName() const override;

    // The box the two points span; recomputes the pan box.
    void SetBounds(const Vector2d& minPoint, const Vector2d& maxPoint);
    // The pan box is the bounds scaled about their centre by 1 + factor. A
    // factor that is negative or not finite is refused with a warning and 0
    // (no room beyond the bounds) is used.
    void SetPanSpringFactor(double factor);
    void UpdatePanBox();
    // Sizes are (width, height) in canvas units.
    void SetSizeLimits(const Vector2d& minimumSize, const Vector2d& maximumSize);
    // During a gesture the largest size is divided by `minFactor` and the
    // smallest by `maxFactor`. A factor that is not positive and finite is
    // refused with a warning and 1 (no spring) is used.
    void SetZoomSpringFactors(double minFactor, double maxFactor);
    void SetRotationSnapThreshold(float degrees);

    const Box& GetBounds() const { return bounds_; }
    const Box& GetPanBox() const { return panBox_; }
    const Vector2d& GetMinimumSize() const { return minimumSize_; }
    const Vector2d& GetMaximumSize() const { return maximumSize_; }

private:
    NavigationCommand ProcessPan(const NavigationCommand& command) const;
    NavigationCommand ProcessZoom(const NavigationCommand& command) const;
    NavigationCommand ProcessRotate(const NavigationCommand& command) const;
    NavigationCommand ProcessEndGesture(const NavigationCommand& command) const;
    // The size clamped into the limits widened to its aspect; the spring
    // factors divide them during a gesture (1 for the hard limits).
    Vector2d ClampSize(const Vector2d& size, double lowerDivisor, double upperDivisor) const;

    Box panBox_;
    Box bounds_;
    double panSpringFactor_ = 0.0;
    Vector2d minimumSize_{0.0, 0.0};
    Vector2d maximumSize_{0.0, 0.0};
    double zoomMinSpringFactor_ = 1.0;
    double zoomMaxSpringFactor_ = 1.0;
    float rotationSnapThreshold_ = 0.0f;
    const CameraController& controller_;
};

}  // namespace zavra::viewer
