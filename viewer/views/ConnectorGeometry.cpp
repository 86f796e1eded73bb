/*
 * Derives the chord's ends and the arc's circle once, so that users only read the fields; a
 * negative length swaps the ends.
 */
#include "viewer/views/ConnectorGeometry.h"

#include <cmath>

namespace zavra::viewer {

ConnectorGeometry::ConnectorGeometry(double startEndDistance, double arcHeightValue)
    : length(startEndDistance), arcHeight(arcHeightValue) {
    const double L = length;
    const double s = arcHeight;
    straight = L == 0.0 || s == 0.0;
    const double yc = straight ? 0.0 : -s / 2.0;
    start = Vector2d(-L / 2.0, yc);
    end = Vector2d(L / 2.0, yc);
    const double as = std::fabs(s);
    // L = 8 and s = 2 give 64 / 16 + 1 = 5, with the centre at (0, -4).
    radius = L * L / (8.0 * as) + as / 2.0;
    const double sign = s > 0.0 ? 1.0 : (s < 0.0 ? -1.0 : 0.0);
    centre = Vector2d(0.0, -sign * (radius - as / 2.0));
    halfAngle = std::acos(1.0 - as / radius);
    bulge = L > 0.0 ? s : -s;
    direction = end.x > start.x ? 1.0 : -1.0;
}

}  // namespace zavra::viewer
