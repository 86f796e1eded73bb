/*
 * Flattens contours into parallel point and tag arrays; the matrix and offset are only stored
 * here, and no point is transformed.
 */
#include "text/RasterOutline.h"

namespace zavra {

void RasterOutline::SetMatrix(int32_t matrixXX, int32_t matrixXY, int32_t matrixYX, int32_t matrixYY) {
    xx = matrixXX;
    xy = matrixXY;
    yx = matrixYX;
    yy = matrixYY;
}

void RasterOutline::SetOffset(int32_t offsetX, int32_t offsetY) {
    dx = offsetX;
    dy = offsetY;
}

// Contours of 3 and then 4 points leave the ends 2 and 6.
void RasterOutline::AddContour(const std::vector<ContourPoint>& contour) {
    if (contour.empty()) {
        return;
    }
    for (const ContourPoint& point : contour) {
        points.push_back({point.x, point.y});
        tags.push_back(point.tag);
    }
    // Wraps beyond 32,767 points; the rasterizer refuses such outlines.
    contourEnds.push_back(static_cast<int16_t>(points.size() - 1));
}

}  // namespace zavra
