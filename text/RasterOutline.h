#pragma once
// An outline built point by point for the coverage rasterizer, in 26.6
// fixed-point pixels with y up. The renderer's glyph atlas fills one from the
// contours of glyphs that exist only as vector shapes.

#include <cstdint>
#include <vector>

namespace zavra {

struct ContourPoint {
    int32_t x = 0;  // 26.6 pixels
    int32_t y = 0;  // 26.6 pixels, upwards
    // Bit 0 set: on the curve. Clear: a control point, cubic when bit 1 is
    // set, conic (quadratic) otherwise.
    uint8_t tag = 0;
};

struct RasterOutline {
    struct Point {
        int64_t x = 0;
        int64_t y = 0;
    };

    std::vector<Point> points;
    std::vector<int16_t> contourEnds;  // index of each contour's last point
    std::vector<uint8_t> tags;         // one per point
    // 2x2 transform in 16.16 fixed point, applied before the offset.
    int64_t xx = 0x10000, xy = 0, yx = 0, yy = 0x10000;
    int64_t dx = 0, dy = 0;  // translation in 26.6 pixels

    void SetMatrix(int32_t matrixXX, int32_t matrixXY, int32_t matrixYX, int32_t matrixYY);
    void SetOffset(int32_t offsetX, int32_t offsetY);
    // Appends one contour; an empty contour adds nothing.
    void AddContour(const std::vector<ContourPoint>& contour);
};

}  // namespace zavra
