#pragma once
// What the image decoders' fuzz targets share: the bytes are decoded from
// memory both ways the engine asks (exact size and power-of-two rounding), and
// the first and last byte of a decoded buffer are touched, so that a buffer
// smaller than its header claims shows up under AddressSanitizer. Log lines
// are dropped: a corrupt picture logs by design.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/FuzzSupport.h"
#include "render/image/ImageBuffer.h"

namespace zavra::render::image_fuzz {

template <typename Decode>
int DecodeBothWays(Decode decode, const uint8_t* data, size_t size) {
    zavra::fuzz::SilenceLog();
    if (size > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    for (bool powerOfTwo : {false, true}) {
        ImageBufferPtr image = decode(data, static_cast<int32_t>(size), powerOfTwo);
        if (image != nullptr && image->allocatedHeight > 0 && image->stride > 0) {
            volatile uint8_t first = image->Pixels()[0];
            volatile uint8_t last = image->Row(image->allocatedHeight - 1)[image->stride - 1];
            (void)first;
            (void)last;
        }
    }
    return 0;
}

}  // namespace zavra::render::image_fuzz
