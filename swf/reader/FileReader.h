#pragma once

#include "swf/reader/Records.h"
#include "swf/reader/Tag.h"

#include <cstdint>
#include <memory>

namespace xvg {
class BufferedStreamReader;
class IStreamReader;
class Stream;
class ZStreamReader;
}

namespace xvg::swf {

// Reads a SWF file front to back: the header, the zlib-compressed body of a
// "CWS" file, the frame header, then one tag after another. It never throws
// and reports nothing: bad input shows as field values, and data that runs
// out reads as zeros, so a walk ends in END tags.
class FileReader {
public:
    enum Compression : uint8_t {
        kNoSignature = 0,
        kUncompressed = 1,  // "FWS"
        kZlib = 2,          // "CWS"
        kLzma = 3,          // "ZWS", recognised but not decoded
    };

    FileReader();
    ~FileReader();

    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Builds the stream stack over `source` (not owned; it must outlive the
    // reader) and reads the header and the frame header.
    void Open(IStreamReader* source);

    uint8_t GetCompression() const { return compression_; }
    uint8_t GetVersion() const { return version_; }
    uint32_t GetFileLength() const { return fileLength_; }
    const RECT& GetFrameRect() const { return frameRect_; }
    uint16_t GetFrameRate() const { return frameRate_; }
    uint16_t GetFrameCount() const { return frameCount_; }

    // The next tag, starting at the recorded end of the previous one however
    // much of it was read. A tag's body window may be read until the next
    // call and must be destroyed before the reader is closed.
    TagAndBody NextTag();

    // True once the walk has reached the header's file length, or the data
    // has run out.
    bool IsEnd();

    // True when the compressed body turned out corrupt or cut short.
    bool IsBodyDamaged() const;

    void Close();

    // Record reads on the file's own bit reader.
    RECT ReadRect();
    MATRIX ReadMatrix();
    RGBA ReadRGB();

private:
    std::unique_ptr<BufferedStreamReader> buffered_;
    std::unique_ptr<ZStreamReader> inflater_;
    std::unique_ptr<Stream> bits_;
    bool inflating_ = false;
    bool empty_ = false;
    int64_t nextTagPosition_ = 0;
    uint8_t compression_ = kNoSignature;
    uint8_t version_ = 0;
    uint32_t fileLength_ = 0;
    RECT frameRect_;
    uint16_t frameRate_ = 0;
    uint16_t frameCount_ = 0;
};

}  // namespace xvg::swf
