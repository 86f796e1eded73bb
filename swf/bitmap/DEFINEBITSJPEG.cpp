/*
 * Reads the image tags whose layout grows with the version, and splits their body into image bytes
 * and alpha bytes. The functions share one window position: Parse leaves it just after the head,
 * ReadImageData continues from there, and ReadAlphaData skips forward to the alpha. The head is
 * kept in the tag so that its bytes need not be read twice.
 */
#include "swf/bitmap/DEFINEBITSJPEG.h"

#include "swf/bitmap/ImageData.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/ZStreamReader.h"

#include <algorithm>

namespace xvg::swf {

namespace {

constexpr int32_t kHeadSize = 8;

int32_t VersionOf(uint16_t code) {
    switch (code) {
        case 21: return 2;
        case 35: return 3;
        case 90: return 4;
        default: return 0;
    }
}

}  // namespace

int DEFINEBITSJPEG::Parse(Stream* body) {
    version = VersionOf(code);
    if (version == 0) return 1;
    characterId = body->ReadUI16();
    // The header fields are cumulative and read in body order, so dataOffset is right only once
    // the version's last field has been consumed.
    if (version >= 3) alphaDataOffset = body->ReadUI32();
    if (version >= 4) deblockParam = body->ReadUI16();
    dataOffset = body->Tell();
    ReadImageHead(*this, *body);
    return 0;
}

void ReadImageHead(DEFINEBITSJPEG& tag, Stream& window) {
    // Zero-filled first, so that bytes a short body cannot supply stay 0 when the format is
    // classified.
    std::vector<uint8_t> head(kHeadSize, 0);
    window.Align();
    window.Read(head.data(), kHeadSize);
    tag.head = std::move(head);
    tag.format = ClassifyImageData(tag.head);
}

std::vector<uint8_t> ReadImageData(const DEFINEBITSJPEG& tag, Stream& window) {
    int64_t rest;
    if (tag.version >= 3 && tag.alphaDataOffset != 0)
        rest = std::max<int64_t>(0, static_cast<int64_t>(tag.alphaDataOffset) - kHeadSize);
    else
        rest = std::max<int64_t>(0, tag.End() - tag.dataOffset - kHeadSize);
    std::vector<uint8_t> image = tag.head;
    image.resize(kHeadSize, 0);
    if (rest > 0) {
        const std::vector<uint8_t> more = ReadTagBytes(tag, window, 0, rest);
        image.insert(image.end(), more.begin(), more.end());
    }
    // In a PNG or GIF the same four bytes can be ordinary data, so removing them there would
    // corrupt the image.
    if (tag.format == kImageJpeg) RemoveEoiSoi(image);
    return image;
}

bool HasAlphaData(const DEFINEBITSJPEG& tag) {
    return tag.version >= 3 && tag.format == kImageJpeg && tag.alphaDataOffset != 0;
}

std::vector<uint8_t> ReadAlphaData(const DEFINEBITSJPEG& tag, Stream& window, int64_t pixelCount) {
    if (!HasAlphaData(tag) || pixelCount <= 0) return {};
    const int64_t alphaStart = static_cast<int64_t>(tag.dataOffset) + tag.alphaDataOffset;
    window.Align();
    // The image data may have been read only in part: move on to the alpha.
    if (window.Tell() < alphaStart) Skip(window, alphaStart - window.Tell());
    // Inflating from any other position would give garbage. With dataOffset 40 and alphaDataOffset
    // 5 the alpha starts at 45, but the head read has already reached 48, so the result is empty.
    if (window.Tell() != alphaStart) return {};
    BufferedStreamReader compressed(&window);
    ZStreamReader alpha(&compressed);
    // The inflated size is bounded by the pixel count, so a small stream
    // that inflates to far more than the image needs costs nothing extra.
    std::vector<uint8_t> values = ReadBytes(alpha, pixelCount);
    // Partial output of a failed stream is dropped, so the caller sees a short result.
    if (alpha.HasFailed()) values.clear();
    return values;
}

}  // namespace xvg::swf
