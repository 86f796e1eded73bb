#pragma once

// Tags of movie content beyond solid shapes, for player fixtures: bitmaps,
// shapes filled with bitmaps, fonts and static texts. Built over the converter fixtures' builders
// (SwfContent.h) behind plain functions, so that a test may use them beside
// MovieFixture.h, whose placement builder shares a name with theirs.

#include "SwfWriter.h"

#include <array>
#include <utility>
#include <vector>

namespace swftest {

// DefineShape3 of a rectangle (twips) filled with bitmap `bitmapId`, fill
// type 0x40 to 0x43, through `matrix` (bitmap pixels to twips).
Bytes BitmapFilledShape(uint16_t id, const Rect& rect, uint8_t type, uint16_t bitmapId, const Matrix& matrix);
// DefineBitsLossless (code 20) or, with alpha, DefineBitsLossless2 (36), of
// format 5: rows of xRGB or ARGB (premultiplied) pixels.
Bytes LosslessBitmap(uint16_t id, bool alpha, int width, int height, const Bytes& pixels);
// DefineBitsJPEG2 (code 21) or, with alpha bytes, DefineBitsJPEG3 (35).
Bytes JpegBitmap(uint16_t id, const Bytes& image, const Bytes& alpha = {});

// DefineMorphShape (code 46) or DefineMorphShape2 (84) of a rectangle
// filled with one colour that becomes another rectangle of another colour
// (twips). With `curved`, the end rectangle's top edge is a curve through
// its control point 200 twips above the edge's middle.
Bytes MorphRectangles(uint16_t code, uint16_t id, const Rect& start, const Rect& end, const Color& startColor,
                      const Color& endColor, bool curved = false);

// DefineButton (code 7) or DefineButton2 (34, with a colour transform per
// record) without actions.
struct ButtonPart {
    uint8_t states = 0x01;  // 1 up, 2 over, 4 down, 8 hit test
    uint16_t character = 0;
    uint16_t depth = 1;
    Matrix matrix;
    // Multiply (8.8) then add terms, red, green, blue, alpha (DefineButton2).
    std::array<int, 8> colors{256, 256, 256, 256, 0, 0, 0, 0};
};
Bytes Button(uint16_t code, uint16_t id, const std::vector<ButtonPart>& parts);

// DefineFont3 whose glyph i is a box of boxes[i] = (width, height) em units
// (1024 per em) standing on the baseline; codes from 'A' on.
Bytes BoxFont(uint16_t id, const std::vector<std::pair<int, int>>& boxes);

// DefineText (code 11, opaque colour) or DefineText2 (33) of one record.
struct TextLine {
    uint16_t font = 0;
    uint16_t height = 240;  // twips
    Color color;
    int16_t x = 0, y = 0;   // twips
    std::vector<std::pair<uint32_t, int32_t>> glyphs;  // index, advance in twips
};
Bytes StaticText(uint16_t code, uint16_t id, const TextLine& line, const Matrix& matrix, const Rect& bounds);

}  // namespace swftest
