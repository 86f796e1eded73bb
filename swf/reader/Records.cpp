/*
 * Decodes the small records that tags share: rectangles, matrices and colours. Rectangles and
 * matrices are bit-packed, each group of numbers preceded by its own field width, so the reads
 * must keep their order. Colours are plain bytes.
 */
#include "swf/reader/Records.h"

#include "swf/stream/Stream.h"

namespace xvg::swf {

RECT ReadRect(Stream& stream) {
    stream.Align();
    // One width, 0 to 31 bits, serves all four signed fields.
    const int32_t bits = static_cast<int32_t>(stream.ReadUB(5));
    RECT rect;
    rect.xMin = stream.ReadSB(bits);
    rect.xMax = stream.ReadSB(bits);
    rect.yMin = stream.ReadSB(bits);
    rect.yMax = stream.ReadSB(bits);
    return rect;
}

// Scale and skew are each optional behind a presence bit and otherwise keep the identity values 1
// and 0; the translation has no such bit and is read unconditionally.
MATRIX ReadMatrix(Stream& stream) {
    stream.Align();
    MATRIX matrix;
    if (stream.ReadUB(1)) {
        const int32_t bits = static_cast<int32_t>(stream.ReadUB(5));
        matrix.scaleX = stream.ReadFB(bits);
        matrix.scaleY = stream.ReadFB(bits);
    }
    if (stream.ReadUB(1)) {
        const int32_t bits = static_cast<int32_t>(stream.ReadUB(5));
        matrix.rotateSkew0 = stream.ReadFB(bits);
        matrix.rotateSkew1 = stream.ReadFB(bits);
    }
    const int32_t bits = static_cast<int32_t>(stream.ReadUB(5));
    matrix.translateX = static_cast<float>(stream.ReadSB(bits));
    matrix.translateY = static_cast<float>(stream.ReadSB(bits));
    return matrix;
}

RGBA ReadRGB(Stream& stream) {
    RGBA color;
    color.red = stream.ReadUI8();
    color.green = stream.ReadUI8();
    color.blue = stream.ReadUI8();
    color.alpha = 255;
    return color;
}

RGBA ReadRGBA(Stream& stream) {
    RGBA color;
    color.red = stream.ReadUI8();
    color.green = stream.ReadUI8();
    color.blue = stream.ReadUI8();
    color.alpha = stream.ReadUI8();
    return color;
}

RGBA ReadColor(Stream& stream, int32_t version) {
    return version < 3 ? ReadRGB(stream) : ReadRGBA(stream);
}

}  // namespace xvg::swf
