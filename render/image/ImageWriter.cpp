/*
 * Checks the kind and the rectangle, then passes the address of the rectangle's first pixel and
 * the buffer's own stride to the TGA, JPEG or PNG encoder, so no pixels are copied here.
 */
#include "render/image/ImageWriter.h"

#include "foundation/Log.h"
#include "foundation/Path.h"
#include "render/image/JPEGWriter.h"
#include "render/image/PNGWriter.h"
#include "render/image/TGALoader.h"

namespace zavra::render::image {

namespace {
constexpr int32_t kJPEGQuality = 95;
}

bool WriteImage(const ImageBuffer& buffer, int32_t x, int32_t y, int32_t w, int32_t h, const Path& target,
                int32_t kind) {
    if (kind < 0 || kind > kImageKindGIF) {
        return false;
    }
    if (kind == kImageKindGIF) {
        Log(kLogError, kLogTagCore,
            StringFormat("image::WriteImage: GIF compression is not supported (%s)", target.GetString()));
        return false;
    }
    // The sums are taken in 64 bits because x + w can pass the int32_t range, as with x =
    // 2147483647 and w = 1. The limits are the allocated sizes.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t{x} + w > buffer.allocatedWidth ||
        int64_t{y} + h > buffer.allocatedHeight) {
        Log(kLogError, kLogTagCore,
            StringFormat("image::WriteImage: rectangle %d,%d %dx%d lies outside the image (%s)", x, y, w, h,
                         target.GetString()));
        return false;
    }
    // Pixels take four bytes: x = 10, y = 2 starts 40 bytes into row 2.
    const uint8_t* first = buffer.Row(y) + 4 * static_cast<size_t>(x);
    switch (kind) {
        case kImageKindTGA:
            return TGA::WriteImage(target, w, h, buffer.stride, first);
        case kImageKindJPEG:
            return JPEG::WriteImage(target, w, h, buffer.stride, first, kJPEGQuality);
        default:
            return PNG::WriteImage(target, w, h, buffer.stride, first, 4, true);
    }
}

}  // namespace zavra::render::image
