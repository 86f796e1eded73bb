/*
 * Decodes SWF bit fields, integers, fixed and floating point numbers and strings from the bytes
 * that Read delivers. Bit reads share a partly consumed byte in bitBuffer_ and bitsLeft_, so
 * consecutive fields may straddle bytes. Byte-level reads call Align first, which discards that
 * remainder.
 */
#include "swf/stream/Stream.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace xvg {

// Each pass takes what the current byte can still give. With byte 0xB4 loaded, 5 bits yield 22 and
// leave the low 3 bits, value 4, for the next call.
uint32_t Stream::ReadUB(int32_t bits) {
    uint64_t result = 0;
    while (bits > 0) {
        if (bitsLeft_ == 0) {
            uint8_t byte = 0;
            Read(&byte, 1);
            bitBuffer_ = byte;
            bitsLeft_ = 8;
        }
        const int32_t take = bits < bitsLeft_ ? bits : bitsLeft_;
        const int32_t rest = bitsLeft_ - take;
        result = (result << take) | static_cast<uint64_t>(bitBuffer_ >> rest);
        bitBuffer_ &= (1 << rest) - 1;
        bitsLeft_ = rest;
        bits -= take;
    }
    return static_cast<uint32_t>(result);
}

int32_t Stream::ReadSB(int32_t bits) {
    // Moves the field's top bit into the sign position, so shifting back extends the sign: 5 bits
    // holding 22 become -10. The mask keeps the shift below 32 when bits is 0.
    const uint32_t shift = static_cast<uint32_t>(32 - bits) & 31u;
    const uint32_t raw = ReadUB(bits) << shift;
    return static_cast<int32_t>(raw) >> shift;
}

float Stream::ReadFB(int32_t bits) {
    return static_cast<float>(ReadSB(bits)) * (1.0f / 65536.0f);
}

uint32_t Stream::ReadLittleEndian(int32_t bytes) {
    Align();
    // Holds at most 4 bytes; zeroed so that bytes a short read doesn't deliver count as 0.
    uint8_t raw[4] = {0, 0, 0, 0};
    Read(raw, bytes);
    uint32_t value = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) value = (value << 8) | raw[i];
    return value;
}

uint8_t Stream::ReadUI8() { return static_cast<uint8_t>(ReadLittleEndian(1)); }
uint16_t Stream::ReadUI16() { return static_cast<uint16_t>(ReadLittleEndian(2)); }
uint32_t Stream::ReadUI32() { return ReadLittleEndian(4); }
int8_t Stream::ReadSI8() { return static_cast<int8_t>(ReadLittleEndian(1)); }
int16_t Stream::ReadSI16() { return static_cast<int16_t>(ReadLittleEndian(2)); }
int32_t Stream::ReadSI32() { return static_cast<int32_t>(ReadLittleEndian(4)); }

float Stream::ReadFixed() {
    return static_cast<float>(static_cast<int32_t>(ReadLittleEndian(4))) * (1.0f / 65536.0f);
}

float Stream::ReadFixed8() {
    return static_cast<float>(static_cast<int16_t>(ReadLittleEndian(2))) * (1.0f / 256.0f);
}

float Stream::ReadFloat16() {
    const uint32_t raw = ReadLittleEndian(2);
    const float sign = (raw & 0x8000u) ? -1.0f : 1.0f;
    const int32_t exponent = static_cast<int32_t>((raw >> 10) & 0x1Fu);
    const float mantissa = static_cast<float>(raw & 0x3FFu) / 1024.0f;
    if (exponent == 31) {
        if ((raw & 0x3FFu) != 0) return std::numeric_limits<float>::quiet_NaN();
        return sign * std::numeric_limits<float>::infinity();
    }
    // Exponent 0 has no implied leading 1, which covers zero and subnormals. Otherwise 0x3E00,
    // with exponent 15 and mantissa 0.5, gives 1.5.
    if (exponent == 0) return sign * mantissa * std::ldexp(1.0f, -14);
    return sign * (1.0f + mantissa) * std::ldexp(1.0f, exponent - 15);
}

float Stream::ReadFloat() {
    const uint32_t raw = ReadLittleEndian(4);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

uint32_t Stream::ReadEncodedU32() {
    Align();
    uint32_t value = 0;
    for (int32_t i = 0; i < 5; ++i) {
        uint8_t byte = 0;
        Read(&byte, 1);
        // The fifth byte ends the number whatever its high bit, and the shift keeps only its low 4
        // bits. Shorter numbers stop at a clear high bit: 0xAC 0x02 gives 44 + 256 = 300.
        if (i == 4) {
            value |= static_cast<uint32_t>(byte) << 28;
            break;
        }
        value |= static_cast<uint32_t>(byte & 0x7Fu) << (7 * i);
        if ((byte & 0x80u) == 0) break;
    }
    return value;
}

std::string Stream::ReadString(uint8_t stop) {
    return ReadString(std::numeric_limits<uint32_t>::max(), stop);
}

std::string Stream::ReadString(uint32_t maxBytes, uint8_t stop) {
    Align();
    std::string text;
    for (uint32_t consumed = 0; consumed < maxBytes; ++consumed) {
        // Reset each turn, so a read that delivers nothing ends the string.
        uint8_t byte = 0;
        Read(&byte, 1);
        if (byte == 0 || byte == stop) break;
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

}  // namespace xvg
