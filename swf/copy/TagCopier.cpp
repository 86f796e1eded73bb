/*
 * Copies a SWF file while leaving out the listed tags, or only counts them when there is no
 * output. StripTags writes the plain 8-byte header straight to the output, then sends the frame
 * header and the kept tags through a zlib writer, whether or not the input was compressed. The
 * final length is known only after the walk, so the header first carries the old one and FixLength
 * overwrites it at the end. The helpers accept a missing output or sink, which lets both modes
 * share one path and meet the same read errors.
 */
#include "swf/copy/TagCopier.h"

#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/SubStream.h"
#include "swf/stream/ZStreamReader.h"
#include "swf/stream/ZStreamWriter.h"

#include <algorithm>
#include <memory>

namespace xvg::swf {

namespace {

constexpr int32_t kChunkSize = 8192;
// All six bits of the short length field set: the real length follows in 4 bytes.
constexpr uint16_t kLongLength = 0x3F;
constexpr int32_t kLengthFieldPosition = 4;
constexpr int32_t kFileHeaderSize = 8;
// The zlib-compressed file form begins with SWF 6, so a copy of an older file has its version
// raised.
constexpr int32_t kMinimumVersion = 6;

bool ReadFull(IStreamReader& input, void* destination, int32_t count) {
    return input.Read(destination, count) == count;
}

bool WriteFull(IStreamWriter& output, const void* data, int32_t count) {
    return output.Write(data, count) == count;
}

uint32_t LittleEndian(const uint8_t* bytes, int32_t count) {
    uint32_t value = 0;
    // Runs from the last byte down, so the bytes 05 03 give 0x0305.
    for (int32_t i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

void PutLittleEndian(uint8_t* bytes, uint32_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool IsListed(std::span<const uint16_t> codes, uint16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Copies `length` body bytes from input to sink in chunks, or skips them
// when there is no sink.
int CopyBody(IStreamReader& input, IStreamWriter* sink, uint32_t length) {
    if (!sink) return Skip(input, length) == length ? 0 : kCopyTruncated;
    uint8_t chunk[kChunkSize];
    for (uint32_t done = 0; done < length;) {
        const int32_t size = static_cast<int32_t>(std::min<uint32_t>(length - done, kChunkSize));
        if (!ReadFull(input, chunk, size)) return kCopyTruncated;
        // Read and write failures keep separate codes, so the caller can tell a damaged input from
        // an output that cannot be written.
        if (!WriteFull(*sink, chunk, size)) return kCopyWriteFailed;
        done += static_cast<uint32_t>(size);
    }
    return 0;
}

// Walks the tags up to and including END. `written` grows by the bytes
// copied; the result is the listed count or an error.
int CopyTags(IStreamReader& body, IStreamWriter* sink, std::span<const uint16_t> codes, uint64_t& written) {
    int count = 0;
    for (;;) {
        uint8_t header[6];
        if (!ReadFull(body, header, 2)) return kCopyTruncated;
        const uint16_t recordHeader = static_cast<uint16_t>(LittleEndian(header, 2));
        // The upper 10 bits are the code and the lower 6 the length: 0x0305 is code 12 with 5 body
        // bytes, and 0x033F is code 12 with a long length.
        const uint16_t code = static_cast<uint16_t>(recordHeader >> 6);
        uint32_t length = recordHeader & kLongLength;
        int32_t headerSize = 2;
        if (length == kLongLength) {
            if (!ReadFull(body, header + 2, 4)) return kCopyTruncated;
            length = LittleEndian(header + 2, 4);
            headerSize = 6;
        }
        const bool listed = IsListed(codes, code);
        if (listed) ++count;
        // A listed tag goes the same way with no sink: its body must still be consumed, or the
        // next header would be read from the middle of it.
        IStreamWriter* copyTo = listed ? nullptr : sink;
        // The header is copied as read, the long form included.
        if (copyTo && !WriteFull(*copyTo, header, headerSize)) return kCopyWriteFailed;
        if (const int result = CopyBody(body, copyTo, length); result != 0) return result;
        if (copyTo) written += static_cast<uint64_t>(headerSize) + length;
        // Tested after the copy, so that END itself reaches the sink. Whatever follows it in the
        // body is neither read nor copied.
        if (code == 0) return count;
    }
}

int FixLength(IStreamWriter& output, uint64_t length) {
    uint8_t bytes[4];
    PutLittleEndian(bytes, static_cast<uint32_t>(length), 4);
    if (output.Seek(kLengthFieldPosition) != 0) return kCopyWriteFailed;
    return WriteFull(output, bytes, 4) ? 0 : kCopyWriteFailed;
}

}  // namespace

int ReadFileHeader(IStreamReader& input, SwfFileHeader& header) {
    uint8_t bytes[kFileHeaderSize];
    // Three bytes are checked before the rest is read, so a 5-byte file of another kind is
    // reported as not a SWF rather than as truncated.
    if (!ReadFull(input, bytes, 3)) return kCopyTruncated;
    if (bytes[1] != 'W' || bytes[2] != 'S' || (bytes[0] != 'F' && bytes[0] != 'C' && bytes[0] != 'Z'))
        return kCopyNotSwf;
    if (!ReadFull(input, bytes + 3, 5)) return kCopyTruncated;
    header.compression = bytes[0];
    header.version = bytes[3];
    header.length = LittleEndian(bytes + 4, 4);
    return 0;
}

int ReadFrameHeaderBytes(IStreamReader& body, SwfFrameHeader& frame) {
    uint8_t first = 0;
    if (!ReadFull(body, &first, 1)) return kCopyTruncated;
    const int32_t bits = first >> 3;
    // The rectangle is a 5-bit width and four fields of that width, rounded up to whole bytes: 15
    // bits each make 65 bits, so (60 + 12) / 8 = 9 bytes. The result lies between 1 and 17, so
    // rect[0] exists.
    const int32_t rectSize = (4 * bits + 12) / 8;
    frame.rect.assign(static_cast<size_t>(rectSize), 0);
    frame.rect[0] = first;
    uint8_t counts[4];
    if (!ReadFull(body, frame.rect.data() + 1, rectSize - 1) || !ReadFull(body, counts, 4)) return kCopyTruncated;
    frame.frameRate = static_cast<uint16_t>(LittleEndian(counts, 2));
    frame.frameCount = static_cast<uint16_t>(LittleEndian(counts + 2, 2));
    return 0;
}

int WriteFileHeader(IStreamWriter* output, bool compressed, uint8_t version, uint32_t length) {
    if (!output) return 0;
    uint8_t bytes[kFileHeaderSize] = {static_cast<uint8_t>(compressed ? 'C' : 'F'), 'W', 'S',
                                      std::max<uint8_t>(version, kMinimumVersion)};
    PutLittleEndian(bytes + 4, length, 4);
    return WriteFull(*output, bytes, kFileHeaderSize) ? 0 : kCopyWriteFailed;
}

int WriteFrameHeaderBytes(IStreamWriter* output, const SwfFrameHeader& frame) {
    if (!output) return 0;
    uint8_t counts[4];
    PutLittleEndian(counts, frame.frameRate, 2);
    PutLittleEndian(counts + 2, frame.frameCount, 2);
    const int32_t rectSize = static_cast<int32_t>(frame.rect.size());
    if (!WriteFull(*output, frame.rect.data(), rectSize) || !WriteFull(*output, counts, 4)) return kCopyWriteFailed;
    return 0;
}

int StripTags(IStreamReader* input, IStreamWriter* output, std::span<const uint16_t> codes) {
    if (!input) return kCopyTruncated;
    BufferedStreamReader buffered(input);
    SwfFileHeader header;
    if (const int result = ReadFileHeader(buffered, header); result != 0) return result;
    // Read as uncompressed, an LZMA body would be taken for tags it is not.
    if (header.compression == 'Z') return kCopyLzma;
    if (const int result = WriteFileHeader(output, true, header.version, header.length); result != 0) return result;

    std::unique_ptr<ZStreamReader> inflater;
    if (header.compression == 'C') inflater = std::make_unique<ZStreamReader>(&buffered);
    // The inflater continues from the buffered reader, which already stands just past the 8-byte
    // header; an uncompressed body is read from that reader directly.
    IStreamReader& body = inflater ? static_cast<IStreamReader&>(*inflater) : buffered;
    std::unique_ptr<ZStreamWriter> sink;
    if (output) sink = std::make_unique<ZStreamWriter>(output, -1);

    SwfFrameHeader frame;
    if (const int result = ReadFrameHeaderBytes(body, frame); result != 0) return result;
    if (const int result = WriteFrameHeaderBytes(sink.get(), frame); result != 0) return result;
    // Starts with what is already written, counted uncompressed: 8 header bytes, the rectangle and
    // 4 bytes of frame rate and count, so 21 for a 9-byte rectangle.
    uint64_t written = kFileHeaderSize + frame.rect.size() + 4;
    const int count = CopyTags(body, sink.get(), codes, written);
    // An error leaves the output unfinished, with the old length in its header; the caller has to
    // discard it.
    if (count < 0 || !output) return count;
    // Only a finished zlib stream is a complete file.
    if (!sink->Finish()) return kCopyWriteFailed;
    // The zlib writer shares the output, so it is finished and gone before FixLength moves the
    // position back into the header.
    sink.reset();
    if (const int result = FixLength(*output, written); result != 0) return result;
    return count;
}

}  // namespace xvg::swf
