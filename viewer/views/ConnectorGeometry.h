#pragma once
// The geometry lines and arrows share: a horizontal chord of length |L|
// centred on the origin, bent into a circular arc of signed height s (the
// sagitta) that spans the heights -s/2 to s/2.

#include "foundation/Vector2.h"

namespace zavra::viewer {

struct ConnectorGeometry {
    // From the start-end distance L and the arc height s.
    ConnectorGeometry(double startEndDistance, double arcHeight);

    double length;     // L
    double arcHeight;  // s
    Vector2d start;    // S = (-L/2, yc)
    Vector2d end;      // E = (L/2, yc)
    // L or s is 0: the connector is the segment S-E.
    bool straight;
    // Of the arc through S and E (meaningless when straight).
    double radius;     // R
    Vector2d centre;   // C
    double halfAngle;  // in radians
    // s for L > 0, else -s.
    double bulge;
    // +1 when E lies right of S, else -1.
    double direction;
};

}  // namespace zavra::viewer
