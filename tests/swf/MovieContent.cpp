/*
 * Builds single SWF tags for bitmaps, morphs, buttons, fonts and texts, each returned as bytes
 * ready to be joined into a movie. Some functions only fill in the structures of the shared
 * builders, while the others write the tag body field by field. In those the order of the writes
 * is the file format, and a flag or count written early decides what a reader expects later.
 */
#include "MovieContent.h"

#include "SwfContent.h"

namespace swftest {

Bytes BitmapFilledShape(uint16_t id, const Rect& rect, uint8_t type, uint16_t bitmapId, const Matrix& matrix) {
    FillSpec fill;
    fill.type = type;
    fill.bitmapId = bitmapId;
    fill.matrix = matrix;
    return DefineShape(
        id, 3, {fill}, {},
        [&](ShapeRecords& r) {
            r.Style(std::make_pair(rect.xMin, rect.yMin), std::nullopt, 1, std::nullopt)
                .Box(rect.xMax - rect.xMin, rect.yMax - rect.yMin)
                .End();
        },
        rect);
}

Bytes LosslessBitmap(uint16_t id, bool alpha, int width, int height, const Bytes& pixels) {
    return LosslessRGB(id, alpha, width, height, pixels);
}

Bytes JpegBitmap(uint16_t id, const Bytes& image, const Bytes& alpha) { return JpegTag(id, image, alpha); }

// The body holds the bounds, the length of the styles and start edges, those bytes, and then the
// end edges. A player pairs start and end edges in order, so both outlines begin at the top left
// and run clockwise.
Bytes MorphRectangles(uint16_t code, uint16_t id, const Rect& start, const Rect& end, const Color& startColor,
                      const Color& endColor, bool curved) {
    BitWriter styles;
    // One solid fill, whose start and end colours stand side by side, and then no line styles.
    styles.U8(1).U8(0x00);
    WriteRGBA(styles, startColor);
    WriteRGBA(styles, endColor);
    styles.U8(0);
    // Start edges: fill style 1 on the right of a clockwise walk (y down).
    styles.Align().UB(1, 4).UB(0, 4);
    ShapeRecords startEdges(styles, 1, 0);
    startEdges.Style(std::make_pair(start.xMin, start.yMin), std::nullopt, 1, std::nullopt)
        .Box(start.xMax - start.xMin, start.yMax - start.yMin)
        .End();
    const Bytes first = styles.Take();
    BitWriter endEdges;
    // The end outline has no fill or line bits because it takes its styles from the start outline.
    endEdges.UB(0, 4).UB(0, 4);
    ShapeRecords edges(endEdges, 0, 0);
    const int w = end.xMax - end.xMin, h = end.yMax - end.yMin;
    edges.MoveTo(end.xMin, end.yMin);
    // The two halves add up to (w, 0), so the curve ends where the straight edge would. Taking w -
    // w / 2 keeps odd widths exact: 401 splits into 200 and 201.
    if (curved) edges.Curve(w / 2, -200, w - w / 2, 200);
    else edges.Line(w, 0);
    edges.Line(0, h).Line(-w, 0).Line(0, -h).End();
    BitWriter body;
    body.U16(id);
    WriteRect(body, start);
    WriteRect(body, end);
    // DefineMorphShape2 adds the bounds of the edges without strokes, which repeat the shape
    // bounds as there are no lines, and a flags byte.
    if (code == 84) {
        WriteRect(body, start);
        WriteRect(body, end);
        body.U8(0);
    }
    // The length lets a reader skip straight to the end edges, so it must count exactly the bytes
    // of first.
    body.U32(static_cast<uint32_t>(first.size())).Raw(first).Raw(endEdges.Take());
    return Tag(code, body.Take(), true);
}

Bytes Button(uint16_t code, uint16_t id, const std::vector<ButtonPart>& parts) {
    BitWriter w;
    w.U16(id);
    // DefineButton2 has a flags byte and an action offset here; offset 0 means no actions.
    if (code == 34) w.U8(0).U16(0);
    for (const ButtonPart& part : parts) {
        w.U8(part.states).U16(part.character).U16(part.depth);
        WriteMatrix(w, part.matrix);
        if (code == 34) {
            // All eight terms share one bit width, that of the widest. The default 256 needs 10
            // signed bits, and the 4-bit width field allows at most 15.
            int bits = 2;
            for (int v : part.colors) bits = std::max(bits, SignedBits(v));
            w.Align().UB(1, 1).UB(1, 1).UB(static_cast<uint32_t>(bits), 4);
            for (int v : part.colors) w.SB(v, bits);
        }
    }
    // A zero where the next record's states would stand ends the list, so a part with states 0
    // would cut it short.
    w.U8(0);
    if (code == 7) w.U8(0);  // an empty action list
    return Tag(code, w.Take());
}

Bytes BoxFont(uint16_t id, const std::vector<std::pair<int, int>>& boxes) {
    std::vector<Bytes> glyphs;
    for (const auto& [width, height] : boxes) glyphs.push_back(GlyphBox(width, height, 20));
    return DefineFont(75, id, "Boxes", glyphs);
}

Bytes StaticText(uint16_t code, uint16_t id, const TextLine& line, const Matrix& matrix, const Rect& bounds) {
    TextRun run;
    run.font = line.font;
    run.height = line.height;
    run.color = line.color;
    run.x = line.x;
    run.y = line.y;
    run.glyphs = line.glyphs;
    return DefineText(code, id, {run}, matrix, bounds);
}

// The glyph count is written once and governs the codes, advances and bounds too, so boxes, codes
// and advances must have equal lengths or every later field shifts.
Bytes DefineLaidOutFont(const LaidOutFont& font) {
    // DefineFont3 divides the em 20 times finer: an ascent of 768 is written as 15360 there and as
    // 768 in DefineFont2.
    const int scale = font.code == 75 ? 20 : 1;
    std::vector<Bytes> glyphs;
    for (const auto& [width, height] : font.boxes) glyphs.push_back(GlyphBox(width, height, scale));
    BitWriter w;
    const std::string name = "Laid";
    // Layout, wide offsets, wide codes.
    w.U16(font.id).U8(0x80 | 0x08 | 0x04).U8(0).U8(static_cast<uint32_t>(name.size()));
    w.Raw(Bytes(name.begin(), name.end()));
    w.U16(static_cast<uint32_t>(glyphs.size()));
    WriteGlyphTable(w, glyphs, true);
    for (uint16_t code : font.codes) w.U16(code);
    w.U16(static_cast<uint32_t>(font.ascent * scale)).U16(static_cast<uint32_t>(font.descent * scale)).U16(0);
    for (int advance : font.advances) w.U16(static_cast<uint32_t>(static_cast<uint16_t>(advance * scale)));
    // The y axis points down, so a box standing on the baseline reaches from -height to 0.
    for (const auto& [width, height] : font.boxes) WriteRect(w, Rect{0, width * scale, -height * scale, 0, std::nullopt});
    w.Align().U16(static_cast<uint32_t>(font.kerning.size()));
    for (const auto& [first, second, adjustment] : font.kerning) {
        w.U16(static_cast<uint32_t>(first)).U16(static_cast<uint32_t>(second));
        // The inner cast keeps negative values in 16-bit two's complement: -10 at scale 20 is
        // -200, written as 65336.
        w.U16(static_cast<uint32_t>(static_cast<uint16_t>(adjustment * scale)));
    }
    return Tag(font.code, w.Take(), true);
}

LaidOutFont TwoBoxGlyphs(uint16_t code) {
    LaidOutFont font;
    font.code = code;
    font.id = 3;
    font.boxes = {{512, 768}, {256, 512}};
    font.codes = {'A', 'B'};
    font.advances = {768, 512};
    font.ascent = 768;
    font.descent = 256;
    return font;
}

Bytes EditText(const EditField& field) {
    BitWriter w;
    w.U16(field.id);
    WriteRect(w, field.bounds);
    // U16 writes the low byte first, so the flags go out as two bytes to keep the file order:
    // kHasText gives 0x80, 0x00.
    w.Align().U8(field.flags >> 8).U8(field.flags & 0xFF);
    if (field.flags & edit::kHasFont) w.U16(field.fontId);
    if (field.flags & edit::kHasFontClass) w.String(field.fontClass);
    // Either kind of font reference brings the height, which is written once even if both flags
    // are set.
    if (field.flags & (edit::kHasFont | edit::kHasFontClass)) w.U16(field.height);
    if (field.flags & edit::kHasTextColor) WriteRGBA(w, field.color);
    if (field.flags & edit::kHasMaxLength) w.U16(field.maxLength);
    if (field.flags & edit::kHasLayout) {
        w.U8(field.align).U16(field.leftMargin).U16(field.rightMargin).U16(field.indent);
        w.U16(static_cast<uint32_t>(static_cast<uint16_t>(field.leading)));
    }
    // The variable name has no flag and is written even when empty, whereas text is left out
    // unless kHasText is set.
    w.String(field.variable);
    if (field.flags & edit::kHasText) w.String(field.text);
    return Tag(37, w.Take(), true);
}

}  // namespace swftest
