#pragma once
// Timed flights of the camera from a start camera to an end camera. The
// camera controller holds at most one and asks it every frame for the camera
// at the elapsed time; the scene samples flights between path steps to learn
// which areas the camera will pass.
//
// Two kinds of flight exist. The eagle flight follows the optimal
// zoom-and-pan path of van Wijk and Nuij ("Smooth and efficient zooming and
// panning", 2003): it zooms out while it travels and in again at the end,
// with curvature rho, in a path variant (rho 1.4, ease-in-out) and a
// free-navigation variant (rho 1.15, linear then ease-out). The slideshow
// flight interpolates directly and serves moves between close cameras.
// CreateEagleTransition chooses the kind and the duration.
//
// A transition is immutable once made; GetCamera may be asked for any time in
// any order. Times are milliseconds. Frame thread only.

#include <iosfwd>
#include <memory>

#include "viewer/navigation/Camera.h"

namespace zavra::viewer {

enum class TransitionType : int32_t {
    Slideshow = 0,
    PathEagle = 1,
    FreeNavEagle = 2,
};

// "Slideshow", "PathEagle", "FreeNavEagle"; nothing for any other value.
std::ostream& operator<<(std::ostream& out, TransitionType type);

class CameraTransition {
public:
    virtual ~CameraTransition() = default;
    virtual float GetDuration() const = 0;
    virtual Camera GetCamera(float timeMs) const = 0;
    virtual TransitionType GetType() const = 0;
};

// A flight between two cameras whose rotation takes the short way round: the
// start angle moves by a whole turn when the two differ by more than 180.
class FlightTransition : public CameraTransition {
public:
    FlightTransition(const Camera& start, const Camera& end, float durationMs);
    float GetDuration() const override { return duration_; }

protected:
    Camera start_;
    Camera end_;
    float startAngle_;
    float endAngle_;
    float duration_;
};

// The parameters of an eagle flight's path: the centre moves u(s) along the
// unit direction while the view width is w(s), for path length s in [0, S].
struct EagleParameters {
    double directionX = 0.0;
    double directionY = 0.0;
    double rho = 0.0;
    double r0 = 0.0;
    double u0 = 0.0;
    double u1 = 0.0;  // distance between the centres
    double w0 = 0.0;  // start width
    double w1 = 0.0;  // end width
    double S = 0.0;   // path length
};

class EagleTransition : public FlightTransition {
public:
    EagleTransition(const Camera& start, const Camera& end, float durationMs, const EagleParameters& parameters);
    Camera GetCamera(float timeMs) const override;
    // The fraction of the path travelled at the time, 0 to 1.
    virtual double Ease(double timeMs) const = 0;

    const EagleParameters& GetParameters() const { return parameters_; }

private:
    EagleParameters parameters_;
    // cosh and sinh of r0, the same at every time of the flight.
    double coshR0_;
    double sinhR0_;
};

// Ease-in-out over the whole duration.
class PathEagleTransition : public EagleTransition {
public:
    using EagleTransition::EagleTransition;
    TransitionType GetType() const override { return TransitionType::PathEagle; }
    double Ease(double timeMs) const override;
};

// Linear for the first quarter of the duration, then a cubic ease-out.
class FreeNavEagleTransition : public EagleTransition {
public:
    using EagleTransition::EagleTransition;
    TransitionType GetType() const override { return TransitionType::FreeNavEagle; }
    double Ease(double timeMs) const override;
};

// Centre eased in and out, zoom eased in the reciprocal of the width,
// rotation linear in time.
class SlideshowTransition : public FlightTransition {
public:
    using FlightTransition::FlightTransition;
    TransitionType GetType() const override { return TransitionType::Slideshow; }
    Camera GetCamera(float timeMs) const override;
};

// The flight from c0 to c1. Equal cameras give a path eagle flight of
// duration 0. Otherwise the duration grows from 1200 to 3000 ms with the
// path length, is stretched by the rotation (a half turn doubles it), divided
// by 1.34, capped at 5000 ms and divided by `speed`; small moves (zoom within
// 30 %, rotation under 5 degrees, distance under 1.8 end widths) and moves
// that only zoom or turn become slideshow flights. A speed that is not a
// positive finite number counts as 1, and a camera without a positive finite
// size makes the flight stay on (or jump to) the other camera at once; both
// are logged.
std::unique_ptr<CameraTransition> CreateEagleTransition(const Camera& c0, const Camera& c1, bool freeNavigation,
                                                        float speed);

}  // namespace zavra::viewer
