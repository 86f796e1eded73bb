/*
 * Builds the bytes of complete tags in memory: each builder fills its own BitWriter and wraps the
 * result with Tag. Plain structs carry the input; styles go through WriteFill and WriteLine, and
 * outlines through ShapeRecords, whose bit widths must match those stored just before the records.
 * Finished tags are nested with DefineSprite or joined into a file by MovieOf. Neither of those
 * appends an END tag, so the caller puts one last in the list.
 */
#pragma once
// Whole-tag builders over the test SWF writer, for fixtures of converted
// content: shapes of every version with solid, gradient and bitmap fills
// and line styles, placements, sprites, fonts, static texts and bitmaps.
// Written from the file format, apart from the reader and converter.
#include "SwfWriter.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace swftest {

// The type decides which fields reach the file: a solid fill uses only color, a gradient uses
// matrix, stops and spread, and a bitmap uses bitmapId and matrix.
struct FillSpec {
    uint8_t type = 0x00;  // 0x00 solid, 0x10 linear, 0x12 radial, 0x13 focal, 0x40.. bitmap
    Color color{};
    Matrix matrix{};
    std::vector<std::pair<uint8_t, Color>> stops{};  // ratio, colour
    uint8_t spread = 0;
    double focal = 0.0;
    uint16_t bitmapId = 0;
};

// Before version 4 only width and color are written. From version 4 on, fill replaces color when
// set.
struct LineSpec {
    uint16_t width = 20;
    Color color{};
    // Shape version 4 only.
    uint8_t startCap = 0, endCap = 0, join = 0;
    bool noHScale = false, pixelHinting = false;
    double miterLimit = 3.0;
    std::optional<FillSpec> fill{};
};

// Index 0 means no style and real styles start at 1, so the width has to hold count itself. Three
// styles need 2 bits, four need 3, and an empty array needs none.
inline int IndexBits(size_t count) {
    int bits = 0;
    while ((size_t{1} << bits) <= count) ++bits;
    return count == 0 ? 0 : bits;
}

inline void WriteStyleColor(BitWriter& w, int version, const Color& c) {
    if (version >= 3) WriteRGBA(w, c);
    else WriteRGB(w, c);
}

inline void WriteFill(BitWriter& w, int version, const FillSpec& f) {
    w.U8(f.type);
    if (f.type == 0x00) {
        WriteStyleColor(w, version, f.color);
    } else if (f.type >= 0x10 && f.type <= 0x13) {
        WriteMatrix(w, f.matrix);
        // The matrix can end in mid-byte, so the gradient header is aligned first. The stop count
        // has 4 bits, so at most 15 stops fit.
        w.Align().UB(f.spread, 2).UB(0, 2).UB(static_cast<uint32_t>(f.stops.size()), 4);
        for (const auto& [ratio, color] : f.stops) {
            w.U8(ratio);
            WriteStyleColor(w, version, color);
        }
        if (f.type == 0x13) w.Fixed8(f.focal);
    } else {
        w.U16(f.bitmapId);
        WriteMatrix(w, f.matrix);
    }
}

inline void WriteLine(BitWriter& w, int version, const LineSpec& l) {
    w.U16(l.width);
    if (version < 4) {
        WriteStyleColor(w, version, l.color);
        return;
    }
    // Two flag bytes, highest bit first. The fill bit tells the reader whether a fill style or an
    // RGBA colour ends the record.
    w.UB(l.startCap, 2).UB(l.join, 2).UB(l.fill ? 1 : 0, 1).UB(l.noHScale, 1).UB(0, 1).UB(l.pixelHinting, 1);
    w.UB(0, 5).UB(0, 1).UB(l.endCap, 2);
    if (l.join == 2) w.Fixed8(l.miterLimit);
    if (l.fill) WriteFill(w, version, *l.fill);
    else WriteRGBA(w, l.color);
}

template <typename Spec, typename Write>
void WriteStyleArray(BitWriter& w, int version, const std::vector<Spec>& specs, Write write) {
    // A count byte of 0xFF announces a 16-bit count, so an array of exactly 255 styles already
    // needs the long form.
    if (specs.size() >= 0xFF) w.U8(0xFF).U16(static_cast<uint32_t>(specs.size()));
    else w.U8(static_cast<uint32_t>(specs.size()));
    for (const Spec& s : specs) write(w, version, s);
}

// Shape records with the index widths of the current style arrays.
class ShapeRecords {
public:
    // Keeps a reference to the writer, which must outlive this object. Both widths must be the
    // ones already written ahead of the records.
    ShapeRecords(BitWriter& w, int fillBits, int lineBits) : w_(w), fillBits_(fillBits), lineBits_(lineBits) {}
    ShapeRecords& Style(std::optional<std::pair<int, int>> move, std::optional<int> fill0, std::optional<int> fill1,
                        std::optional<int> line) {
        // The flags run line, fill1, fill0, move, while their values follow in the opposite order.
        // With no argument set all six bits are zero, which reads as End().
        w_.UB(0, 1).UB(0, 1).UB(line ? 1 : 0, 1).UB(fill1 ? 1 : 0, 1).UB(fill0 ? 1 : 0, 1).UB(move ? 1 : 0, 1);
        if (move) {
            const int bits = std::max(SignedBits(move->first), SignedBits(move->second));
            w_.UB(static_cast<uint32_t>(bits), 5).SB(move->first, bits).SB(move->second, bits);
        }
        if (fill0) w_.UB(static_cast<uint32_t>(*fill0), fillBits_);
        if (fill1) w_.UB(static_cast<uint32_t>(*fill1), fillBits_);
        if (line) w_.UB(static_cast<uint32_t>(*line), lineBits_);
        return *this;
    }
    ShapeRecords& MoveTo(int x, int y) { return Style(std::make_pair(x, y), std::nullopt, std::nullopt, std::nullopt); }
    ShapeRecords& Line(int dx, int dy) {
        // The stored 15 means 17-bit fields, as the format adds 2. Deltas must lie in -65536 to
        // 65535, since SB cuts off higher bits.
        w_.UB(1, 1).UB(1, 1).UB(15, 4).UB(1, 1).SB(dx, 17).SB(dy, 17);
        return *this;
    }
    ShapeRecords& Curve(int cx, int cy, int ax, int ay) {
        w_.UB(1, 1).UB(0, 1).UB(15, 4).SB(cx, 17).SB(cy, 17).SB(ax, 17).SB(ay, 17);
        return *this;
    }
    // A closed rectangle from the pen's position.
    ShapeRecords& Box(int w, int h) { return Line(w, 0).Line(0, h).Line(-w, 0).Line(0, -h); }
    void End() { w_.UB(0, 6); }

private:
    BitWriter& w_;
    int fillBits_, lineBits_;
};

// Slot 0 repeats version 1 so that the version can be the index directly; it must be 0 to 4.
inline uint16_t DefineShapeCode(int version) {
    static constexpr uint16_t kCodes[] = {2, 2, 22, 32, 83};
    return kCodes[version];
}

// A DefineShape tag; `records` writes the records (End included).
inline Bytes DefineShape(uint16_t id, int version, const std::vector<FillSpec>& fills,
                         const std::vector<LineSpec>& lines, const std::function<void(ShapeRecords&)>& records,
                         Rect bounds = {0, 2000, 0, 2000, std::nullopt}) {
    BitWriter w;
    w.U16(id);
    WriteRect(w, bounds);
    // Version 4 adds edge bounds, here equal to the shape bounds, and a flag byte whose lowest bit
    // announces scaling strokes.
    if (version >= 4) {
        WriteRect(w, bounds);
        w.Align().UB(0, 5).UB(0, 1).UB(0, 1).UB(1, 1);
    }
    WriteStyleArray(w, version, fills, WriteFill);
    WriteStyleArray(w, version, lines, WriteLine);
    const int fillBits = IndexBits(fills.size()), lineBits = IndexBits(lines.size());
    w.Align().UB(static_cast<uint32_t>(fillBits), 4).UB(static_cast<uint32_t>(lineBits), 4);
    ShapeRecords r(w, fillBits, lineBits);
    records(r);
    return Tag(DefineShapeCode(version), w.Take(), true);
}

// A solid box of fill style 1 at (x, y).
inline Bytes BoxShape(uint16_t id, const Color& color, int x, int y, int w, int h) {
    return DefineShape(id, 3, {FillSpec{0x00, color}}, {}, [&](ShapeRecords& r) {
        r.Style(std::make_pair(x, y), std::nullopt, 1, std::nullopt).Box(w, h).End();
    });
}

// Terms are written as 12-bit signed values, -2048 to 2047; a multiplier of 256 is 1.0.
struct Cxform {
    std::optional<std::array<int, 4>> mult{}, add{};
};

struct PlaceFields {
    uint16_t depth = 1;
    std::optional<uint16_t> id{};
    std::optional<Matrix> matrix{};
    std::optional<Cxform> cxform{};
    uint16_t clipDepth = 0;
    // PlaceObject3 fields.
    bool image = false;
    std::optional<uint8_t> blendMode{};
    bool filter = false;  // one drop-shadow filter
};

inline void WriteCxformAlpha(BitWriter& w, const Cxform& c) {
    // The add flag comes first, yet the multiply terms are written before the add terms.
    w.Align().UB(c.add ? 1 : 0, 1).UB(c.mult ? 1 : 0, 1).UB(12, 4);
    if (c.mult)
        for (int v : *c.mult) w.SB(v, 12);
    if (c.add)
        for (int v : *c.add) w.SB(v, 12);
}

// PlaceObject2, or PlaceObject3 when a version-3 field is used.
inline Bytes PlaceObject(const PlaceFields& p) {
    const bool v3 = p.image || p.blendMode || p.filter;
    BitWriter w;
    // These bits announce the optional fields below, which must follow in exactly this order.
    w.UB(0, 1).UB(p.clipDepth ? 1 : 0, 1).UB(0, 1).UB(0, 1).UB(p.cxform ? 1 : 0, 1).UB(p.matrix ? 1 : 0, 1)
        .UB(p.id ? 1 : 0, 1).UB(0, 1);
    if (v3) w.UB(0, 3).UB(p.image, 1).UB(0, 2).UB(p.blendMode ? 1 : 0, 1).UB(p.filter, 1);
    w.U16(p.depth);
    if (p.id) w.U16(*p.id);
    if (p.matrix) WriteMatrix(w, *p.matrix);
    if (p.cxform) WriteCxformAlpha(w, *p.cxform);
    if (p.clipDepth) w.U16(p.clipDepth);
    if (p.filter) {
        // One drop shadow: colour, blur x/y, angle, distance, strength, flags.
        w.U8(1).U8(0);
        WriteRGBA(w, {0, 0, 0, 255});
        // 0x40000 is 4.0 in 16.16, for both blurs and the distance; 0x100 is a strength of 1.0 in
        // 8.8.
        w.U32(0x40000).U32(0x40000).U32(0).U32(0x40000).U16(0x100).U8(0x21);
    }
    if (p.blendMode) w.U8(*p.blendMode);
    return Tag(v3 ? 70 : 26, w.Take());
}

inline Bytes DefineSprite(uint16_t id, const std::vector<Bytes>& tags) {
    BitWriter w;
    w.U16(id).U16(1);
    for (const Bytes& t : tags) w.Raw(t);
    return Tag(39, w.Take());
}

// A glyph outline: a box of `w` x `h` em units (1024 per em) from the
// baseline up, scaled by `resolution` (20 for DefineFont3).
inline Bytes GlyphBox(int w, int h, int resolution = 1) {
    BitWriter b;
    // A glyph has no style arrays, only these widths: 1 fill bit and 0 line bits, the same as
    // ShapeRecords gets next.
    b.UB(1, 4).UB(0, 4);
    ShapeRecords r(b, 1, 0);
    r.Style(std::make_pair(0, 0), std::nullopt, 1, std::nullopt).Line(w * resolution, 0).Line(0, -h * resolution)
        .Line(-w * resolution, 0).Line(0, h * resolution).End();
    return b.Take();
}

// DefineFont2 (code 48) or DefineFont3 (75) without layout.
inline Bytes DefineFont(uint16_t code, uint16_t id, const std::string& name, const std::vector<Bytes>& glyphs) {
    BitWriter w;
    // 0x04 promises 16-bit character codes and 0x08 32-bit offsets, so the code loop and the
    // WriteGlyphTable call below must agree with them.
    w.U16(id).U8(0x04 | 0x08).U8(0).U8(static_cast<uint32_t>(name.size()));
    w.Raw(Bytes(name.begin(), name.end()));
    w.U16(static_cast<uint32_t>(glyphs.size()));
    WriteGlyphTable(w, glyphs, true);
    // Codes run on from 'A' in glyph order, so glyph 2 stands for 'C'.
    for (size_t i = 0; i < glyphs.size(); ++i) w.U16(static_cast<uint32_t>('A' + i));
    return Tag(code, w.Take(), true);
}

struct TextRun {
    std::optional<uint16_t> font{};
    uint16_t height = 240;
    std::optional<Color> color{};
    std::optional<int16_t> x{}, y{};
    std::vector<std::pair<uint32_t, int32_t>> glyphs{};  // index, advance
};

// DefineText (code 11) or DefineText2 (33).
inline Bytes DefineText(uint16_t code, uint16_t id, const std::vector<TextRun>& runs, const Matrix& matrix = {},
                        Rect bounds = {0, 2000, -400, 100, std::nullopt}) {
    BitWriter w;
    w.U16(id);
    WriteRect(w, bounds);
    WriteMatrix(w, matrix);
    // Bit widths of glyph index and advance; the glyph loop below must use the same two.
    w.U8(8).U8(12);
    for (const TextRun& r : runs) {
        // The flags name y before x, but the x offset is stored first.
        w.Align().UB(1, 1).UB(0, 3).UB(r.font ? 1 : 0, 1).UB(r.color ? 1 : 0, 1).UB(r.y ? 1 : 0, 1)
            .UB(r.x ? 1 : 0, 1);
        if (r.font) w.U16(*r.font);
        if (r.color) {
            if (code == 33) WriteRGBA(w, *r.color);
            else WriteRGB(w, *r.color);
        }
        if (r.x) w.U16(static_cast<uint16_t>(*r.x));
        if (r.y) w.U16(static_cast<uint16_t>(*r.y));
        if (r.font) w.U16(r.height);
        w.U8(static_cast<uint32_t>(r.glyphs.size()));
        for (const auto& [index, advance] : r.glyphs) w.UB(index, 8).SB(advance, 12);
    }
    // A zero byte where the next record's flags would be ends the list.
    w.Align().U8(0);
    return Tag(code, w.Take(), true);
}

// DefineBitsLossless(2) of format 5: rows of ARGB (alpha) or xRGB pixels.
inline Bytes LosslessRGB(uint16_t id, bool alpha, int width, int height, const Bytes& pixels) {
    BitWriter w;
    w.U16(id).U8(5).U16(static_cast<uint32_t>(width)).U16(static_cast<uint32_t>(height));
    w.Raw(Deflate(pixels));
    return Tag(alpha ? 36 : 20, w.Take(), true);
}

// DefineBitsJPEG2 (code 21) or, with alpha bytes, DefineBitsJPEG3 (35).
inline Bytes JpegTag(uint16_t id, const Bytes& image, const Bytes& alpha = {}) {
    BitWriter w;
    w.U16(id);
    // With alpha present, the image length tells the reader where the alpha data starts.
    if (!alpha.empty()) w.U32(static_cast<uint32_t>(image.size()));
    w.Raw(image);
    if (!alpha.empty()) w.Raw(Deflate(alpha));
    return Tag(alpha.empty() ? 21 : 35, w.Take(), true);
}

inline Bytes MovieOf(const std::vector<Bytes>& tags, bool compressed = false) {
    Movie movie;
    movie.compressed = compressed;
    for (const Bytes& t : tags) movie.tags.insert(movie.tags.end(), t.begin(), t.end());
    return File(movie);
}

}  // namespace swftest
