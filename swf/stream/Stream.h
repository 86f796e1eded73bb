#pragma once

#include "swf/stream/SubStream.h"

#include <cstdint>
#include <string>

namespace xvg {

// The SWF bit reader: a window with the SWF primitive reads on top. Bit
// fields are read most significant bit first; every byte-level read first
// aligns, dropping what is left of a partly consumed byte. Reads past the
// data deliver zeros.
class Stream : public SubStream {
public:
    using SubStream::SubStream;

    // Raw reads neither align nor touch the bit state.
    using SubStream::Read;
    using SubStream::Tell;

    uint32_t ReadUB(int32_t bits);
    int32_t ReadSB(int32_t bits);
    float ReadFB(int32_t bits);

    uint8_t ReadUI8();
    uint16_t ReadUI16();
    uint32_t ReadUI32();
    int8_t ReadSI8();
    int16_t ReadSI16();
    int32_t ReadSI32();
    float ReadFixed();
    float ReadFixed8();
    float ReadFloat16();
    // A 32-bit IEEE value from four little-endian bytes.
    float ReadFloat();
    uint32_t ReadEncodedU32();

    // Bytes up to a zero byte or `stop` (consumed, not kept).
    std::string ReadString(uint8_t stop = 0);
    // As above, but consumes at most `maxBytes` bytes.
    std::string ReadString(uint32_t maxBytes, uint8_t stop);

    void Align() { bitsLeft_ = 0; bitBuffer_ = 0; }

private:
    uint32_t ReadLittleEndian(int32_t bytes);

    int32_t bitsLeft_ = 0;
    int32_t bitBuffer_ = 0;
};

}  // namespace xvg
