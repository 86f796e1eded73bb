/*
 * Computes the camera at a given time of a flight. CreateEagleTransition checks the two cameras,
 * derives the path parameters and the duration, and picks the flight class. The flight's GetCamera
 * then turns time into an eased fraction and that fraction into centre, width and rotation. The
 * exact start and end cameras are returned at the two ends, so rounding in the formulas never
 * reaches the resting position.
 */
#include "viewer/navigation/CameraTransition.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "foundation/Log.h"

namespace zavra::viewer {

namespace {

// 2^-49: below this a relative change of zoom or rotation is no change.
constexpr double kDegenerate = 1.7763568394002505e-15;
// A larger rho zooms out further. For a long move the widest view is about rho * rho / 2 times the
// distance: 0.98 of it at 1.4 and 0.66 at 1.15.
constexpr double kPathRho = 1.4;
constexpr double kFreeNavigationRho = 1.15;
constexpr float kShortestMs = 1200.0f;
constexpr float kLongestBaseMs = 3000.0f;
constexpr float kShortPathC = 300.0f;
constexpr float kLongPathC = 5300.0f;
// The slope must fit the four limits above, (3000 - 1200) / (5300 - 300) = 0.36, or the duration
// would jump at the upper end.
constexpr double kMsPerPathUnit = 0.36;
constexpr double kDurationDivisor = 1.34;
constexpr float kCapMs = 5000.0f;

// Moves a by a whole turn toward b when they lie more than 180 apart.
float TowardShortTurn(float a, float b) {
    // From 350 to 10 the start becomes -10, so the blend runs through 0 over 20 degrees. A
    // difference of exactly 180 is left alone. Only one turn is applied, so the result is the
    // short way only for angles at most 540 apart.
    if (std::fabs(b - a) > 180.0f) {
        return b > a ? a + 360.0f : a - 360.0f;
    }
    return a;
}

// Takes q from 0 to 2, the time in half durations, and returns 0 to 1. The two parabolas meet at q
// = 1 with value 0.5; q = 0.5 gives 0.125 and q = 1.5 gives 0.875.
double EaseInOut(double q) {
    if (q < 1.0) {
        return 0.5 * q * q;
    }
    return -0.5 * ((q - 3.0) * (q - 1.0) - 1.0);
}

Camera WithRotation(Camera camera, double degrees) {
    camera.SetRotation(static_cast<float>(degrees));
    return camera;
}

// ln(sqrt(b^2 + 1) - b) written as -asinh(b): the same value without the
// cancellation that turns the difference into 0 (and r into -inf) for large b.
double EagleR(double b) { return -std::asinh(b); }

EagleParameters ComputeEagle(const Camera& c0, const Camera& c1, double rho) {
    EagleParameters e;
    const double dx = c1.x - c0.x;
    const double dy = c1.y - c0.y;
    e.u1 = std::hypot(dx, dy);
    e.w0 = c0.width;
    e.w1 = c1.width;
    e.rho = rho;
    const double rho2 = rho * rho;
    const double rho4u2 = std::pow(rho, 4.0) * e.u1 * e.u1;
    // With u1 = 0 this divides by zero, and b0 and b1 become infinite or NaN. S then comes out as
    // NaN, which CreateEagleTransition uses to recognise a move without travel.
    const double b0 = (e.w1 * e.w1 - e.w0 * e.w0 + rho4u2) / (2.0 * e.w0 * rho2 * e.u1);
    const double b1 = (e.w1 * e.w1 - e.w0 * e.w0 - rho4u2) / (2.0 * e.w1 * rho2 * e.u1);
    e.r0 = EagleR(b0);
    // For two widths of 1000 that are 2000 apart at rho 1.4, b0 is 1.96 and b1 is -1.96, so r runs
    // from -1.426 to 1.426 and S is about 2.04. BaseDuration makes that about 1825 ms, and without
    // rotation the flight lasts about 1362 ms.
    e.S = (EagleR(b1) - e.r0) / rho;
    e.directionX = dx / e.u1;
    e.directionY = dy / e.u1;
    return e;
}

// 1200 ms up to a path length of 0.3, 3000 ms from 5.3, linear between; not
// a number for a path length that is not finite.
float BaseDuration(double S) {
    const float c = static_cast<float>(S * 1000.0);
    if (!std::isfinite(c)) {
        return NAN;
    }
    if (c < kShortPathC) {
        return kShortestMs;
    }
    if (c > kLongPathC) {
        return kLongestBaseMs;
    }
    return static_cast<float>(static_cast<double>(c - kShortPathC) * kMsPerPathUnit + kShortestMs);
}

// A turn of 90 stretches by 1.5, so 1200 becomes 1800 and then about 1343 ms. A NaN base passes
// through as NaN.
float RotationStretched(float base, float delta) {
    const float stretched = static_cast<float>((std::fabs(static_cast<double>(delta)) / 180.0 + 1.0) * base);
    return static_cast<float>(stretched / kDurationDivisor);
}

// All three limits must hold. The distance is compared with the end width, so the same travel can
// count as small when the flight ends zoomed out and as large when it ends zoomed in.
bool IsSmallMove(double ratio, float delta, double w1, double dist) {
    return std::fabs(1.0 - ratio) < 0.3 && std::fabs(delta) < 5.0f && 1.8 * w1 > dist;
}

float UsableSpeed(float speed) {
    if (speed > 0.0f && std::isfinite(speed)) {
        return speed;
    }
    Log(kLogWarn, kLogTagCore,
        StringFormat("CreateEagleTransition: speed %g is not a positive finite number; flying at speed 1",
                     static_cast<double>(speed)));
    return 1.0f;
}

// The empty parameters are harmless at duration 0: for times from 0 on, GetCamera returns the
// start or end camera before it reads them.
std::unique_ptr<CameraTransition> Stay(const Camera& camera) {
    return std::make_unique<PathEagleTransition>(camera, camera, 0.0f, EagleParameters());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, TransitionType type) {
    switch (type) {
        case TransitionType::Slideshow:
            return out << "Slideshow";
        case TransitionType::PathEagle:
            return out << "PathEagle";
        case TransitionType::FreeNavEagle:
            return out << "FreeNavEagle";
    }
    return out;
}

FlightTransition::FlightTransition(const Camera& start, const Camera& end, float durationMs)
    : start_(start),
      end_(end),
      startAngle_(TowardShortTurn(start.rotation, end.rotation)),
      endAngle_(end.rotation),
      duration_(durationMs) {}

EagleTransition::EagleTransition(const Camera& start, const Camera& end, float durationMs,
                                 const EagleParameters& parameters)
    : FlightTransition(start, end, durationMs),
      parameters_(parameters),
      coshR0_(std::cosh(parameters.r0)),
      sinhR0_(std::sinh(parameters.r0)) {}

Camera EagleTransition::GetCamera(float timeMs) const {
    if (timeMs == 0.0f) {
        return start_;
    }
    if (timeMs >= duration_) {
        return end_;
    }
    const EagleParameters& p = parameters_;
    const double e = Ease(timeMs);
    const double s = p.S * e;
    const double rho2 = p.rho * p.rho;
    // At s = 0 the first two terms cancel because cosh * tanh = sinh, which leaves u0. Halfway
    // between widths of 1000 that are 2000 apart, the tanh argument is 0, so u is 1000 and w peaks
    // at about 2200.
    const double u = p.w0 * coshR0_ / rho2 * std::tanh(p.rho * s + p.r0) - p.w0 / rho2 * sinhR0_ + p.u0;
    const double w = p.w0 * coshR0_ / std::cosh(p.rho * s + p.r0);
    // The start camera's proportions hold during the flight; the end camera's own height appears
    // only with the final frame.
    const double aspect0 = start_.width / start_.height;
    Camera camera({start_.x + p.directionX * u, start_.y + p.directionY * u}, 0.0f, w, w / aspect0);
    return WithRotation(camera, static_cast<double>(endAngle_ - startAngle_) * e + startAngle_);
}

double PathEagleTransition::Ease(double timeMs) const {
    return EaseInOut(timeMs / (0.5 * static_cast<double>(duration_)));
}

double FreeNavEagleTransition::Ease(double timeMs) const {
    // q counts quarter durations, 0 to 4. The linear part covers half the path in the first
    // quarter of the time, and the cubic joins it at 0.5 with the same slope, so the speed does
    // not jump. At half time q = 2 and about 0.85 of the path is done.
    const double q = timeMs / (0.25 * static_cast<double>(duration_));
    if (q < 1.0) {
        return 0.5 * q;
    }
    const double k = (q - 1.0) / 3.0 - 1.0;
    return 0.5 * (k * k * k + 2.0);
}

Camera SlideshowTransition::GetCamera(float timeMs) const {
    if (timeMs <= 0.0f) {
        return start_;
    }
    if (timeMs >= duration_) {
        return end_;
    }
    const double q = EaseInOut(timeMs / (0.5 * static_cast<double>(duration_)));
    const double aspect0 = start_.width / start_.height;
    // Halfway from width 1000 to 500 the reciprocal is 0.0015, a width of about 667 rather than
    // 750.
    const double inverseWidth = 1.0 / start_.width + (1.0 / end_.width - 1.0 / start_.width) * q;
    const double w = 1.0 / inverseWidth;
    Camera camera({start_.x + (end_.x - start_.x) * q, start_.y + (end_.y - start_.y) * q}, 0.0f, w, w / aspect0);
    // Uses the plain time, not q: after a quarter of the flight the turn is 25 % done while the
    // centre has covered 12.5 %.
    const double turned = static_cast<double>(timeMs) * (endAngle_ - startAngle_) / duration_;
    return WithRotation(camera, turned + startAngle_);
}

std::unique_ptr<CameraTransition> CreateEagleTransition(const Camera& c0, const Camera& c1, bool freeNavigation,
                                                        float speed) {
    if (!IsUsableCamera(c0) || !IsUsableCamera(c1)) {
        Log(kLogWarn, kLogTagCore, "CreateEagleTransition: a camera has no positive finite size; not flying");
        return Stay(IsUsableCamera(c1) ? c1 : c0);
    }
    speed = UsableSpeed(speed);
    const float a = TowardShortTurn(c0.rotation, c1.rotation);
    const float b = c1.rotation;
    const double dist = std::hypot(c1.x - c0.x, c1.y - c0.y);
    const double ratio = c1.width / c0.width;
    const float delta = a - b;
    // The distance must be exactly 0, while rotation and zoom are allowed a rounding error. For a
    // start angle of 0 that allowance is 0 too.
    if (dist == 0.0 && std::fabs(a) * kDegenerate >= std::fabs(delta) && std::fabs(1.0 - ratio) <= kDegenerate) {
        return std::make_unique<PathEagleTransition>(c0, c1, 0.0f, EagleParameters());
    }
    const EagleParameters eagle = ComputeEagle(c0, c1, freeNavigation ? kFreeNavigationRho : kPathRho);
    const float stretched = RotationStretched(BaseDuration(eagle.S), delta);
    // This test must come before the std::min below, which would return the cap for a NaN and hide
    // the case.
    if (std::isnan(stretched)) {
        // Only zoom or rotation changes (u1 = 0): the eagle path is undefined.
        return std::make_unique<SlideshowTransition>(c0, c1, kShortestMs / speed);
    }
    // The speed is applied after the cap, so at speed 0.5 a flight may last up to 10000 ms.
    const float duration = std::min(kCapMs, stretched) / speed;
    if (IsSmallMove(ratio, delta, c1.width, dist)) {
        return std::make_unique<SlideshowTransition>(c0, c1, duration);
    }
    if (freeNavigation) {
        return std::make_unique<FreeNavEagleTransition>(c0, c1, duration, eagle);
    }
    return std::make_unique<PathEagleTransition>(c0, c1, duration, eagle);
}

}  // namespace zavra::viewer
