#include "swf/bitmap/DEFINEBITS.h"

#include "swf/bitmap/ImageData.h"
#include "swf/stream/Stream.h"

namespace xvg::swf {

int DEFINEBITS::Parse(Stream* body) {
    characterId = body->ReadUI16();
    dataOffset = body->Tell();
    return 0;
}

int JPEGTABLES::Parse(Stream* body) {
    dataOffset = body->Tell();
    return 0;
}

std::vector<uint8_t> ReadJPEGData(const DEFINEBITS& tag, Stream& window, const std::vector<uint8_t>& tables) {
    std::vector<uint8_t> image = ReadTagBytes(tag, window, tag.dataOffset);
    RemoveEoiSoi(image);
    // Some writers leave the tables empty and put a complete JPEG, tables
    // and all, into each DefineBits: the data is then the whole picture.
    if (tables.empty()) return image;
    return MergeJpegTables(tables, image);
}

}  // namespace xvg::swf
