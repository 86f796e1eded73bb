#include "swf/reader/FileReader.h"

#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/ZStreamReader.h"

#include <cmath>

namespace xvg::swf {

namespace {

// Signature, version and file length.
constexpr int32_t kHeaderSize = 8;

uint8_t CompressionOf(const uint8_t signature[3]) {
    if (signature[1] != 'W' || signature[2] != 'S') return FileReader::kNoSignature;
    switch (signature[0]) {
        case 'F': return FileReader::kUncompressed;
        case 'C': return FileReader::kZlib;
        case 'Z': return FileReader::kLzma;
        default: return FileReader::kNoSignature;
    }
}

}  // namespace

FileReader::FileReader() = default;

FileReader::~FileReader() { Close(); }

void FileReader::Open(IStreamReader* source) {
    Close();
    buffered_ = std::make_unique<BufferedStreamReader>(source);
    bits_ = std::make_unique<Stream>(buffered_.get());
    inflating_ = false;
    empty_ = false;
    nextTagPosition_ = 0;
    compression_ = kNoSignature;
    version_ = 0;
    fileLength_ = 0;
    frameRect_ = RECT{};
    frameRate_ = 0;
    frameCount_ = 0;

    uint8_t signature[3] = {0, 0, 0};
    bits_->Read(signature, 3);
    compression_ = CompressionOf(signature);
    if (compression_ == kNoSignature) {
        empty_ = true;  // not a SWF file: no tag can be expected
        return;
    }
    version_ = bits_->ReadUI8();
    fileLength_ = bits_->ReadUI32();
    if (fileLength_ == 0) {
        // Nothing to walk: such a file is taken as empty.
        empty_ = true;
        return;
    }
    if (compression_ == kZlib) {
        inflater_ = std::make_unique<ZStreamReader>(buffered_.get());
        bits_ = std::make_unique<Stream>(inflater_.get());
        inflating_ = true;
    }
    frameRect_ = xvg::swf::ReadRect(*bits_);
    // The field is signed 8.8; a negative rate wraps like the integer it is.
    frameRate_ = static_cast<uint16_t>(static_cast<int32_t>(std::trunc(bits_->ReadFixed8())));
    frameCount_ = bits_->ReadUI16();
    nextTagPosition_ = bits_->Tell();
}

TagAndBody FileReader::NextTag() {
    if (!bits_ || empty_) {
        // A lone END tag with a body that delivers nothing.
        TagAndBody end;
        end.tag = std::make_unique<Tag>();
        end.tag->offset = bits_ ? bits_->Tell() : 0;
        end.body = std::make_unique<Stream>(bits_.get(), 0);
        return end;
    }
    Skip(*bits_, nextTagPosition_ - bits_->Tell());
    TagAndBody next = ReadTag(bits_.get());
    nextTagPosition_ = next.tag->End();
    return next;
}

bool FileReader::IsEnd() {
    if (!bits_ || empty_) return true;
    // Positions of a compressed file count from the first inflated byte,
    // the file length from the first byte of the file.
    const int64_t position = static_cast<int64_t>(bits_->Tell()) + (inflating_ ? kHeaderSize : 0);
    return position >= static_cast<int64_t>(fileLength_) || bits_->IsExhausted();
}

bool FileReader::IsBodyDamaged() const { return inflater_ && inflater_->HasFailed(); }

void FileReader::Close() {
    bits_.reset();
    inflater_.reset();
    buffered_.reset();
    inflating_ = false;
}

RECT FileReader::ReadRect() { return bits_ ? xvg::swf::ReadRect(*bits_) : RECT{}; }
MATRIX FileReader::ReadMatrix() { return bits_ ? xvg::swf::ReadMatrix(*bits_) : MATRIX{}; }
RGBA FileReader::ReadRGB() { return bits_ ? xvg::swf::ReadRGB(*bits_) : RGBA{}; }

}  // namespace xvg::swf
