#pragma once

// Tags of movie content beyond solid shapes, for player fixtures: bitmaps,
// shapes filled with bitmaps. Built over the converter fixtures' builders
// (SwfContent.h) behind plain functions, so that a test may use them beside
// MovieFixture.h, whose placement builder shares a name with theirs.

#include "SwfWriter.h"

namespace swftest {

// DefineShape3 of a rectangle (twips) filled with bitmap `bitmapId`, fill
// type 0x40 to 0x43, through `matrix` (bitmap pixels to twips).
Bytes BitmapFilledShape(uint16_t id, const Rect& rect, uint8_t type, uint16_t bitmapId, const Matrix& matrix);
// DefineBitsLossless (code 20) or, with alpha, DefineBitsLossless2 (36), of
// format 5: rows of xRGB or ARGB (premultiplied) pixels.
Bytes LosslessBitmap(uint16_t id, bool alpha, int width, int height, const Bytes& pixels);
// DefineBitsJPEG2 (code 21) or, with alpha bytes, DefineBitsJPEG3 (35).
Bytes JpegBitmap(uint16_t id, const Bytes& image, const Bytes& alpha = {});

}  // namespace swftest
