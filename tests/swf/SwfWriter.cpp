/*
 * Turns values into the bits and bytes of the format. BitWriter gathers bits in pending_ and moves
 * each full byte to bytes_; its byte-level methods align first, so both kinds of write can share
 * one chain. The record writers build on it, Tag puts a header before a body, and File puts the
 * file header before the frame header and tags, deflating these on request.
 */
#include "SwfWriter.h"

#include <zlib.h>

#include <cmath>
#include <cstring>

namespace swftest {

// The highest of the requested bits goes first, so 5 in 3 bits comes out as 101. A width of 0
// writes nothing.
BitWriter& BitWriter::UB(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        pending_ = (pending_ << 1) | ((value >> i) & 1u);
        if (++pendingBits_ == 8) {
            bytes_.push_back(static_cast<uint8_t>(pending_));
            pending_ = 0;
            pendingBits_ = 0;
        }
    }
    return *this;
}

BitWriter& BitWriter::SB(int32_t value, int bits) {
    // The mask keeps the low bits of the two's complement form: -1 in 5 bits is 31. Width 32 is
    // handled apart because shifting a 32-bit value by 32 is undefined.
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    return UB(static_cast<uint32_t>(value) & mask, bits);
}

BitWriter& BitWriter::FB(double value, int bits) {
    return SB(static_cast<int32_t>(std::lround(value * 65536.0)), bits);
}

BitWriter& BitWriter::Align() {
    if (pendingBits_ > 0) UB(0, 8 - pendingBits_);
    return *this;
}

BitWriter& BitWriter::U8(uint32_t value) {
    Align();
    bytes_.push_back(static_cast<uint8_t>(value));
    return *this;
}

BitWriter& BitWriter::U16(uint32_t value) { return U8(value).U8(value >> 8); }
BitWriter& BitWriter::U32(uint32_t value) { return U16(value).U16(value >> 16); }

BitWriter& BitWriter::Fixed(double value) {
    return U32(static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 65536.0))));
}

BitWriter& BitWriter::Fixed8(double value) {
    return U16(static_cast<uint32_t>(static_cast<int16_t>(std::lround(value * 256.0))) & 0xFFFFu);
}

BitWriter& BitWriter::Float(float value) {
    uint32_t raw;
    std::memcpy(&raw, &value, 4);
    return U32(raw);
}

BitWriter& BitWriter::Raw(const Bytes& bytes) {
    Align();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

BitWriter& BitWriter::String(const std::string& text) {
    Align();
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

// Swapping leaves the writer empty, so it can be used again from a byte boundary.
Bytes BitWriter::Take() {
    Align();
    Bytes out;
    out.swap(bytes_);
    return out;
}

// One bit is for the sign: 127 and -128 take 8 bits, 128 takes 9. Growth stops at 32.
int SignedBits(int64_t value) {
    int bits = 1;
    while (bits < 32 && (value < -(int64_t{1} << (bits - 1)) || value >= (int64_t{1} << (bits - 1)))) ++bits;
    return bits;
}

void WriteRect(BitWriter& w, const Rect& r) {
    int bits = 0;
    for (int32_t v : {r.xMin, r.xMax, r.yMin, r.yMax}) bits = std::max(bits, SignedBits(v));
    // A given width wins even if it is too small, in which case SB drops the high bits.
    if (r.bits) bits = *r.bits;
    w.Align().UB(static_cast<uint32_t>(bits), 5);
    for (int32_t v : {r.xMin, r.xMax, r.yMin, r.yMax}) w.SB(v, bits);
}

namespace {

// Rounds as FB does, so the width fits what is written. 1.0 becomes 65536 and needs 18 bits.
int FixedPairBits(const std::pair<double, double>& p) {
    return std::max(SignedBits(std::lround(p.first * 65536.0)), SignedBits(std::lround(p.second * 65536.0)));
}

}  // namespace

void WriteMatrix(BitWriter& w, const Matrix& m) {
    w.Align();
    w.UB(m.scale ? 1 : 0, 1);
    if (m.scale) {
        const int bits = FixedPairBits(*m.scale);
        w.UB(static_cast<uint32_t>(bits), 5).FB(m.scale->first, bits).FB(m.scale->second, bits);
    }
    w.UB(m.rotate ? 1 : 0, 1);
    if (m.rotate) {
        const int bits = FixedPairBits(*m.rotate);
        w.UB(static_cast<uint32_t>(bits), 5).FB(m.rotate->first, bits).FB(m.rotate->second, bits);
    }
    // SignedBits returns at least 1, so a zero translation needs its own case to get width 0. An
    // identity matrix is then seven zero bits.
    const int bits = (m.translateX == 0 && m.translateY == 0)
                         ? 0
                         : std::max(SignedBits(m.translateX), SignedBits(m.translateY));
    w.UB(static_cast<uint32_t>(bits), 5);
    if (bits > 0) w.SB(m.translateX, bits).SB(m.translateY, bits);
}

void WriteRGB(BitWriter& w, const Color& c) { w.U8(c.r).U8(c.g).U8(c.b); }
void WriteRGBA(BitWriter& w, const Color& c) { w.U8(c.r).U8(c.g).U8(c.b).U8(c.a); }

Bytes Tag(uint16_t code, const Bytes& body, bool longForm, std::optional<uint32_t> declaredLength) {
    const uint32_t length = declaredLength.value_or(static_cast<uint32_t>(body.size()));
    BitWriter w;
    // A length field of 0x3F marks the long form, so the short form holds at most 62. A declared
    // length also picks the form, while the body is written whole.
    if (longForm || length >= 0x3F) {
        w.U16(static_cast<uint32_t>(code) << 6 | 0x3F).U32(length);
    } else {
        w.U16(static_cast<uint32_t>(code) << 6 | length);
    }
    w.Raw(body);
    return w.Take();
}

void WriteGlyphTable(BitWriter& w, const std::vector<Bytes>& glyphs, bool wideOffsets) {
    // Offsets count from the start of the table, which has one extra entry for the end of the
    // glyphs. Two glyphs of 10 and 12 bytes with wide offsets give 12, 22 and 34.
    uint32_t offset = static_cast<uint32_t>((glyphs.size() + 1) * (wideOffsets ? 4 : 2));
    for (size_t i = 0; i <= glyphs.size(); ++i) {
        if (wideOffsets)
            w.U32(offset);
        else
            w.U16(offset);
        if (i < glyphs.size()) offset += static_cast<uint32_t>(glyphs[i].size());
    }
    for (const Bytes& g : glyphs) w.Raw(g);
}

Bytes FrameHeader(const Movie& movie) {
    BitWriter w;
    WriteRect(w, movie.frame);
    w.U16(movie.frameRate).U16(movie.frameCount);
    return w.Take();
}

Bytes File(const Movie& movie) {
    const Bytes body = Concat({FrameHeader(movie), movie.tags});
    // The length covers the 8 header bytes and the uncompressed body, even when the body is
    // deflated.
    const uint32_t length = movie.fileLength.value_or(static_cast<uint32_t>(body.size() + 8));
    BitWriter w;
    w.Raw({static_cast<uint8_t>(movie.compressed ? 'C' : 'F'), 'W', 'S'});
    w.U8(movie.version).U32(length);
    w.Raw(movie.compressed ? Deflate(body) : body);
    return w.Take();
}

Bytes Deflate(const Bytes& data, int level) {
    uLongf length = compressBound(data.size());
    Bytes out(length);
    compress2(out.data(), &length, data.data(), data.size(), level);
    out.resize(length);
    return out;
}

std::optional<Bytes> Inflate(const Bytes& data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    Bytes out;
    uint8_t buffer[16384];
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        if (result == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    // Input that ends before its stream does gives nullopt, not the part already inflated.
    if (result != Z_STREAM_END) return std::nullopt;
    return out;
}

Bytes FileOfTags(const Bytes& tags) {
    Movie movie;
    movie.tags = Concat({tags, Tag(0, {})});
    return File(movie);
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace swftest
