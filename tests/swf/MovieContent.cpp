#include "MovieContent.h"

#include "SwfContent.h"

namespace swftest {

Bytes BitmapFilledShape(uint16_t id, const Rect& rect, uint8_t type, uint16_t bitmapId, const Matrix& matrix) {
    FillSpec fill;
    fill.type = type;
    fill.bitmapId = bitmapId;
    fill.matrix = matrix;
    return DefineShape(
        id, 3, {fill}, {},
        [&](ShapeRecords& r) {
            r.Style(std::make_pair(rect.xMin, rect.yMin), std::nullopt, 1, std::nullopt)
                .Box(rect.xMax - rect.xMin, rect.yMax - rect.yMin)
                .End();
        },
        rect);
}

Bytes LosslessBitmap(uint16_t id, bool alpha, int width, int height, const Bytes& pixels) {
    return LosslessRGB(id, alpha, width, height, pixels);
}

Bytes JpegBitmap(uint16_t id, const Bytes& image, const Bytes& alpha) { return JpegTag(id, image, alpha); }

}  // namespace swftest
