#include "swf/bitmap/ImageData.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace xvg::swf {

namespace {

bool StartsWith(const std::vector<uint8_t>& data, std::initializer_list<uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

}  // namespace

uint8_t ClassifyImageData(const std::vector<uint8_t>& head) {
    if (StartsWith(head, {0xFF, 0xD8}) || StartsWith(head, {0xFF, 0xD9, 0xFF, 0xD8})) return kImageJpeg;
    if (StartsWith(head, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return kImagePng;
    if (StartsWith(head, {'G', 'I', 'F', '8', '9', 'a'})) return kImageGif;
    return kImageUnknown;
}

void RemoveEoiSoi(std::vector<uint8_t>& data) {
    if (data.size() < 4) return;
    // Scans forward once; bytes before the scan position are never looked
    // at again, so a pair that a removal brings together across it stays.
    const size_t size = data.size();
    size_t out = 0;
    size_t in = 0;
    while (in < size) {
        if (in + 4 <= size && data[in] == 0xFF && data[in + 1] == 0xD9 && data[in + 2] == 0xFF &&
            data[in + 3] == 0xD8) {
            in += 4;
            continue;
        }
        data[out++] = data[in++];
    }
    data.resize(out);
}

std::vector<uint8_t> MergeJpegTables(const std::vector<uint8_t>& tables, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> result = tables;
    if (tables.size() < 3 || image.size() < 3) return result;
    result.insert(result.end() - 2, image.begin() + 2, image.end());
    return result;
}

namespace {

// Walks the marker segments of a JPEG header from the start, skipping the
// markers without a length (start and end of image, restarts, fill bytes),
// and hands each other marker with the position of its FF byte to `visit`
// until it gives an answer. False when the header is damaged or ends first.
template <typename Visit>
bool WalkJpegHeader(const std::vector<uint8_t>& data, Visit visit) {
    size_t i = 0;
    while (i + 4 <= data.size()) {
        if (data[i] != 0xFF) return false;
        const uint8_t marker = data[i + 1];
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7)) {
            i += marker == 0xFF ? 1 : 2;
            continue;
        }
        if (const std::optional<bool> answer = visit(marker, i)) return *answer;
        const size_t length = static_cast<size_t>(data[i + 2]) << 8 | data[i + 3];
        if (length < 2) return false;
        i += 2 + length;
    }
    return false;
}

bool JpegSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) {
    return WalkJpegHeader(data, [&](uint8_t marker, size_t i) -> std::optional<bool> {
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (!frame) return std::nullopt;
        if (i + 9 > data.size()) return false;
        height = data[i + 5] << 8 | data[i + 6];
        width = data[i + 7] << 8 | data[i + 8];
        return true;
    });
}

uint32_t BigEndian32(const std::vector<uint8_t>& data, size_t at) {
    return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
           static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

}  // namespace

bool ReadImageSize(const std::vector<uint8_t>& data, int32_t& width, int32_t& height) {
    switch (ClassifyImageData(data)) {
        case kImageJpeg:
            return JpegSize(data, width, height);
        case kImagePng: {
            // Signature, chunk length and "IHDR", then width and height.
            if (data.size() < 24) return false;
            const uint32_t w = BigEndian32(data, 16), h = BigEndian32(data, 20);
            if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
            width = static_cast<int32_t>(w);
            height = static_cast<int32_t>(h);
            return true;
        }
        case kImageGif:
            if (data.size() < 10) return false;
            width = data[6] | data[7] << 8;
            height = data[8] | data[9] << 8;
            return true;
        default:
            return false;
    }
}

bool HoldsJpegTables(const std::vector<uint8_t>& data) {
    if (ClassifyImageData(data) != kImageJpeg) return false;
    // Quantisation tables (DQT) before the scan begins (SOS).
    return WalkJpegHeader(data, [](uint8_t marker, size_t) -> std::optional<bool> {
        if (marker == 0xDB) return true;
        if (marker == 0xDA) return false;
        return std::nullopt;
    });
}

}  // namespace xvg::swf
