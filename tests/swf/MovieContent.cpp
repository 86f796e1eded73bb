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

Bytes MorphRectangles(uint16_t code, uint16_t id, const Rect& start, const Rect& end, const Color& startColor,
                      const Color& endColor, bool curved) {
    BitWriter styles;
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
    endEdges.UB(0, 4).UB(0, 4);
    ShapeRecords edges(endEdges, 0, 0);
    const int w = end.xMax - end.xMin, h = end.yMax - end.yMin;
    edges.MoveTo(end.xMin, end.yMin);
    if (curved) edges.Curve(w / 2, -200, w - w / 2, 200);
    else edges.Line(w, 0);
    edges.Line(0, h).Line(-w, 0).Line(0, -h).End();
    BitWriter body;
    body.U16(id);
    WriteRect(body, start);
    WriteRect(body, end);
    if (code == 84) {
        WriteRect(body, start);
        WriteRect(body, end);
        body.U8(0);
    }
    body.U32(static_cast<uint32_t>(first.size())).Raw(first).Raw(endEdges.Take());
    return Tag(code, body.Take(), true);
}

Bytes Button(uint16_t code, uint16_t id, const std::vector<ButtonPart>& parts) {
    BitWriter w;
    w.U16(id);
    if (code == 34) w.U8(0).U16(0);
    for (const ButtonPart& part : parts) {
        w.U8(part.states).U16(part.character).U16(part.depth);
        WriteMatrix(w, part.matrix);
        if (code == 34) {
            int bits = 2;
            for (int v : part.colors) bits = std::max(bits, SignedBits(v));
            w.Align().UB(1, 1).UB(1, 1).UB(static_cast<uint32_t>(bits), 4);
            for (int v : part.colors) w.SB(v, bits);
        }
    }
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

}  // namespace swftest
