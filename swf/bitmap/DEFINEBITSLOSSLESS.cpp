/*
 * Reads the header fields of a lossless bitmap tag and records where its compressed pixels begin,
 * the position ReadLosslessData later starts from.
 */
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"

#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/stream/Stream.h"

namespace xvg::swf {

int DEFINEBITSLOSSLESS::Parse(Stream* body) {
    version = code == 20 ? 1 : 2;
    hasAlpha = version == 2;
    characterId = body->ReadUI16();
    format = body->ReadUI8();
    width = body->ReadUI16();
    height = body->ReadUI16();
    // The byte is present only in the colour-mapped format; reading it for another would swallow
    // the first compressed byte and shift dataOffset.
    if (format == BitmapStream::kColorMapped) colorTableSize = body->ReadUI8();
    dataOffset = body->Tell();
    return 0;
}

int32_t DEFINEBITSLOSSLESS::ColorCount() const {
    return format == BitmapStream::kColorMapped ? colorTableSize + 1 : 0;
}

std::vector<uint8_t> ReadLosslessData(const DEFINEBITSLOSSLESS& tag, Stream& window) {
    return ReadTagBytes(tag, window, tag.dataOffset);
}

}  // namespace xvg::swf
