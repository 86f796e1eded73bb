#pragma once

// A SWF shape kept as the calls the shape converter made (ShapeConverter.h):
// the movie loader records every shape once on its loading thread, and the
// movie drawer replays the calls into whatever visitor builds its vector
// shapes, later and on another thread. Styles are copied, so a recording
// owns everything it refers to and outlives the file it came from.
//
// Immutable once recorded; replays may run on any thread.

#include "swf/reader/FILLSTYLE.h"
#include "swf/reader/Records.h"
#include "swf/shape/IShape.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace xvg::player {

class ShapeRecording final : public IShape {
public:
    void BeginShape() override;
    void BeginFills() override;
    void BeginFillPath() override;
    void SetFillStyle(const swf::FILLSTYLE* style) override;
    void SetLineStyle(const swf::LINESTYLE2* style) override;
    void MoveTo(const int32_t* point) override;
    void CurveTo(const int32_t* control, const int32_t* anchor) override;
    void LineTo(const int32_t* point) override;
    void EndFillPath() override;
    void EndFills() override;
    void EndShape() override;
    void EndLinePath() override;

    // Hands the recorded calls, in order, to the visitor.
    void Replay(IShape& visitor) const;

    // A rectangle filled with opaque white, in twips: the shape of a
    // rectangular mask.
    static ShapeRecording Rectangle(const swf::RECT& rect);
    // The rectangle filled with bitmap `id`, clipped and smoothed or not, one
    // bitmap pixel to 20 twips from the rectangle's corner: a bitmap placed
    // as a character (not smoothed), or a video's picture.
    static ShapeRecording Bitmap(uint16_t id, const swf::RECT& rect, bool smoothed = false);

    size_t GetCallCount() const { return calls_.size(); }
    // True when a fill, or a line's fill, is a bitmap (types 0x40 to 0x43).
    bool UsesBitmapFill() const;

private:
    enum class Op : uint8_t {
        BeginShape, BeginFills, BeginFillPath, FillStyle, LineStyle, MoveTo, CurveTo, LineTo,
        EndFillPath, EndFills, EndShape, EndLinePath
    };
    struct Call {
        Op op;
        // Index into the style tables, or into points_ for the point calls.
        uint32_t index;
    };
    void Add(Op op, uint32_t index = 0) { calls_.push_back({op, index}); }
    uint32_t AddPoint(const int32_t* point);

    std::vector<Call> calls_;
    std::vector<int32_t> points_;
    std::vector<swf::FILLSTYLE> fills_;
    std::vector<swf::LINESTYLE2> lines_;
};

}  // namespace xvg::player
