#pragma once

// A morph shape (DefineMorphShape, code 46, or DefineMorphShape2, code 84)
// for the movie player: start and end styles, start and end edges as read,
// and the shape in between at a placement's ratio. The in-between shape is
// made of the start edges with every coordinate, colour, width, matrix and
// gradient stop moved the ratio's fraction of the way to its end value (a
// straight edge facing a curved one becomes a curve with its control point
// halfway), written as shape records and handed to the shape converter, so
// that it is recorded exactly as a DefineShape of the same edges would be.
//
// Read once on the loading thread; At may be called from any thread (the
// recordings made so far are kept under a lock, one per ratio asked for, and
// stay at their address while the morph lives). Never throws; data that ends
// early leaves fewer styles or edges.

#include "swf/player/ShapeRecording.h"
#include "swf/reader/FILLSTYLE.h"
#include "swf/reader/Records.h"
#include "swf/reader/SHAPE.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace xvg {
class Stream;
}

namespace xvg::player {

class MorphShape {
public:
    // Reads the body after the character id; `end` is the tag's end (a Tell
    // value). `code` is 46 or 84.
    void Read(uint16_t code, Stream& body, int64_t end);

    const swf::RECT& GetStartBounds() const { return startBounds_; }
    const swf::RECT& GetEndBounds() const { return endBounds_; }
    // The bounds at the ratio.
    swf::RECT BoundsAt(uint16_t ratio) const;

    // The shape at `ratio` (0 the start shape, 65535 the end shape).
    const ShapeRecording& At(uint16_t ratio) const;

private:
    struct Fill {
        swf::FILLSTYLE start, end;
    };
    struct Line {
        swf::LINESTYLE2 start, end;
    };
    using Records = std::vector<std::unique_ptr<swf::SHAPE::RECORD>>;

    std::vector<uint8_t> Interpolate(double t, uint8_t& fillBits, uint8_t& lineBits) const;

    swf::RECT startBounds_;
    swf::RECT endBounds_;
    std::vector<Fill> fills_;
    std::vector<Line> lines_;
    Records start_;
    Records end_;
    mutable std::mutex mutex_;
    mutable std::map<uint16_t, std::unique_ptr<ShapeRecording>> recordings_;
};

}  // namespace xvg::player
