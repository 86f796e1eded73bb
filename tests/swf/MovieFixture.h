#pragma once

// Tags for movie fixtures: solid rectangles, placements with matrices,
// colour transforms and clip depths, removals, frames and sprites, written
// from the file format with the test-side SWF writer.

#include "SwfWriter.h"

#include <array>
#include <optional>

namespace swftest {

// A PlaceObject2 built by its setters: Placement(3).Of(1).At(20, 0).
struct Placement {
    explicit Placement(uint16_t d) : depth(d) {}
    Placement& Of(uint16_t id) { character = id; return *this; }
    Placement& At(int32_t x, int32_t y) { matrix = Matrix{}; matrix->translateX = x; matrix->translateY = y; return *this; }
    Placement& With(const Matrix& m) { matrix = m; return *this; }
    // Multiply terms (8.8, 256 is 1.0) then add terms, red, green, blue,
    // alpha.
    Placement& Colors(const std::array<int, 8>& terms) { colors = terms; return *this; }
    Placement& Clips(uint16_t last) { clipDepth = last; return *this; }
    Placement& Moves() { move = true; return *this; }
    // A morph shape's ratio, 0 to 65535.
    Placement& Ratio(uint16_t r) { ratio = r; return *this; }

    uint16_t depth;
    std::optional<uint16_t> character;
    std::optional<Matrix> matrix;
    std::optional<std::array<int, 8>> colors;
    std::optional<uint16_t> clipDepth;
    std::optional<uint16_t> ratio;
    bool move = false;
};

// A rectangle in twips with the smallest field width.
inline Rect Box(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) { return Rect{xMin, xMax, yMin, yMax, std::nullopt}; }

// DefineShape3 of a rectangle (twips) filled with one colour.
Bytes RectangleShape(uint16_t id, const Rect& rect, const Color& color);
// PlaceObject2.
Bytes Place(const Placement& placement);
// RemoveObject2.
Bytes Remove(uint16_t depth);
Bytes ShowFrame();
Bytes End();
// DefineSprite with its nested tags (END added).
Bytes Sprite(uint16_t id, uint16_t frameCount, const Bytes& tags);
// A whole uncompressed file of the tags (END added), at 20 frames per second
// unless told, on a 200 x 100 pixel stage.
Bytes MovieFile(const Bytes& tags, uint16_t frameCount, double frameRate = 20.0, bool compressed = false);

}  // namespace swftest
