#pragma once

// A small SWF writer for building test fixtures: bit fields, the shared
// records, tag headers and whole files, uncompressed or zlib-compressed.
// It is written from the file format, apart from the reader under test.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swftest {

using Bytes = std::vector<uint8_t>;

class BitWriter {
public:
    // Unsigned and signed bit fields, most significant bit first.
    BitWriter& UB(uint32_t value, int bits);
    BitWriter& SB(int32_t value, int bits);
    // A 16.16 fixed value in a signed bit field.
    BitWriter& FB(double value, int bits);
    // Pads the current byte with zero bits.
    BitWriter& Align();

    // Byte-level writes align first; integers are little-endian.
    BitWriter& U8(uint32_t value);
    BitWriter& U16(uint32_t value);
    BitWriter& U32(uint32_t value);
    BitWriter& Fixed(double value);
    BitWriter& Fixed8(double value);
    BitWriter& Float(float value);
    BitWriter& Raw(const Bytes& bytes);
    // The text and its terminating zero.
    BitWriter& String(const std::string& text);

    // Bits written into the current, unfinished byte (0 to 7).
    int PendingBits() const { return pendingBits_; }

    // Everything written, the last byte padded.
    Bytes Take();

private:
    Bytes bytes_;
    uint32_t pending_ = 0;
    int pendingBits_ = 0;
};

// Bits needed to hold `value` as a signed field (at least 1).
int SignedBits(int64_t value);

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    // Field width; the smallest that holds the values when not given.
    std::optional<int> bits;
};
void WriteRect(BitWriter& w, const Rect& rect);

struct Matrix {
    std::optional<std::pair<double, double>> scale;   // scaleX, scaleY
    std::optional<std::pair<double, double>> rotate;  // rotateSkew0, rotateSkew1
    int32_t translateX = 0, translateY = 0;
};
void WriteMatrix(BitWriter& w, const Matrix& matrix);

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};
void WriteRGB(BitWriter& w, const Color& c);
void WriteRGBA(BitWriter& w, const Color& c);

// A record header and body; the long form when asked or when the body
// needs it. `declaredLength` overrides the length written in the header.
Bytes Tag(uint16_t code, const Bytes& body, bool longForm = false,
          std::optional<uint32_t> declaredLength = std::nullopt);

struct Movie {
    uint8_t version = 10;
    Rect frame{0, 11000, 0, 8000, std::nullopt};
    uint16_t frameRate = 0x1800;  // 8.8: 24 frames per second
    uint16_t frameCount = 1;
    Bytes tags;                    // concatenated tags, END included by the caller
    bool compressed = false;
    // Overrides the file length written in the header.
    std::optional<uint32_t> fileLength;
};

// A DefineFont2/3 glyph table: the offsets (32-bit when `wideOffsets`),
// the code table offset after them, then the glyphs' bytes.
void WriteGlyphTable(BitWriter& w, const std::vector<Bytes>& glyphs, bool wideOffsets);

// The frame header alone (rectangle, rate, count).
Bytes FrameHeader(const Movie& movie);
// A whole file: "FWS" or "CWS" header, then the (possibly deflated) body.
Bytes File(const Movie& movie);
// A whole file of default header whose tags are these, closed by an End tag.
Bytes FileOfTags(const Bytes& tags);

// zlib helpers (the library itself is the oracle for the compressed streams).
Bytes Deflate(const Bytes& data, int level = -1);
std::optional<Bytes> Inflate(const Bytes& data);

Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace swftest
