#pragma once

// The SWF tag copier: one pass over a SWF file that copies it into a
// zlib-compressed ("CWS") SWF file without the top-level tags whose codes
// are listed, and counts the tags it leaves out. Without an output it only
// counts. It works on raw tag headers and bodies and parses no tag; tags
// nested in a sprite are copied with the sprite unchanged.
//
// The strip job calls it on its worker thread; it keeps no state between
// calls. Neither the input nor the output is owned; the output must be
// able to seek back to byte 4, where the length is fixed at the end. Errors
// are result codes only; nothing is logged. On an error the output holds
// whatever was written so far and must be thrown away by the caller.

#include "swf/stream/IStreamReader.h"
#include "swf/stream/IStreamWriter.h"

#include <cstdint>
#include <span>
#include <vector>

namespace xvg::swf {

enum CopyResult : int {
    kCopyNotSwf = -1,    // no SWF signature
    kCopyTruncated = -2, // a header, a length or a body could not be read in full
    kCopyLzma = -3,      // an LZMA ("ZWS") file, which the copier cannot read
    kCopyWriteFailed = -4,  // a write fell short, the compressed stream could not
                            // be finished, or the length field could not be reached
};

struct SwfFileHeader {
    // 'F', 'C' or 'Z'.
    uint8_t compression = 0;
    uint8_t version = 0;
    uint32_t length = 0;
};

struct SwfFrameHeader {
    // The frame rectangle's bytes as stored.
    std::vector<uint8_t> rect;
    uint16_t frameRate = 0;
    uint16_t frameCount = 0;
};

// The number of listed top-level tags all the way to the END tag, or a
// CopyResult. With an output, the copy is complete only on a result of 0
// or more: the compressed stream is finished and its length field written.
int StripTags(IStreamReader* input, IStreamWriter* output, std::span<const uint16_t> codes);

// The steps of the copy, with the same reads, writes and results.
// Signature, version and length: 0, kCopyNotSwf or kCopyTruncated.
int ReadFileHeader(IStreamReader& input, SwfFileHeader& header);
// The rectangle, frame rate and frame count as raw bytes: 0 or kCopyTruncated.
int ReadFrameHeaderBytes(IStreamReader& body, SwfFrameHeader& frame);
// "CWS" when compressed, else "FWS", the version raised to at least 6 and
// the length: 0 or kCopyWriteFailed; a null output writes nothing and gives 0.
int WriteFileHeader(IStreamWriter* output, bool compressed, uint8_t version, uint32_t length);
// 0 or kCopyWriteFailed; a null output writes nothing and gives 0.
int WriteFrameHeaderBytes(IStreamWriter* output, const SwfFrameHeader& frame);

}  // namespace xvg::swf
