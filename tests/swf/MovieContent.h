#pragma once

// Tags of movie content beyond solid shapes, for player fixtures: bitmaps,
// shapes filled with bitmaps, fonts and static texts. Built over the converter fixtures' builders
// (SwfContent.h) behind plain functions, so that a test may use them beside
// MovieFixture.h, whose placement builder shares a name with theirs.

#include "SwfWriter.h"

#include <array>
#include <string>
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

// DefineFont2 (code 48, 1024 units an em) or DefineFont3 (75, 20480) with a
// layout: glyph i is a box of boxes[i] = (width, height) em units of 1024
// standing on the baseline, for the character codes[i], advancing by
// advances[i] em units of 1024; ascent and descent likewise.
struct LaidOutFont {
    uint16_t code = 75;
    uint16_t id = 1;
    std::vector<std::pair<int, int>> boxes;
    std::vector<uint16_t> codes;
    std::vector<int> advances;
    int ascent = 800;
    int descent = 200;
    // (first code, second code, adjustment in em units of 1024)
    std::vector<std::array<int, 3>> kerning;
};
Bytes DefineLaidOutFont(const LaidOutFont& font);
// Font 3 of two box glyphs: 'A' 512 x 768 em units advancing 768, 'B' 256
// x 512 advancing 512; ascent 768, descent 256 (at a 20-pixel text: 'A' 10
// x 15 pixels advancing 15, 'B' 5 x 10 advancing 10, ascent 15).
LaidOutFont TwoBoxGlyphs(uint16_t code = 75);

// DefineEditText (code 37). The flag bits are the two flag bytes in file
// order, the first byte high; the optional fields are written when their
// flag asks for them.
namespace edit {
inline constexpr uint16_t kHasText = 0x8000, kWordWrap = 0x4000, kMultiline = 0x2000, kPassword = 0x1000,
                          kReadOnly = 0x0800, kHasTextColor = 0x0400, kHasMaxLength = 0x0200, kHasFont = 0x0100,
                          kHasFontClass = 0x0080, kAutoSize = 0x0040, kHasLayout = 0x0020, kNoSelect = 0x0010,
                          kBorder = 0x0008, kWasStatic = 0x0004, kHTML = 0x0002, kUseOutlines = 0x0001;
}  // namespace edit
struct EditField {
    uint16_t id = 1;
    Rect bounds{0, 1280, 0, 400, std::nullopt};
    uint16_t flags = 0;
    uint16_t fontId = 0;
    std::string fontClass;
    uint16_t height = 240;  // twips
    Color color;
    uint16_t maxLength = 0;
    uint8_t align = 0;  // left, right, centre, justify
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variable;
    std::string text;
};
Bytes EditText(const EditField& field);

}  // namespace swftest
