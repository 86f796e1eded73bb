#include "swf/bitmap/ImageData.h"

#include <algorithm>
#include <iterator>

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

}  // namespace xvg::swf
