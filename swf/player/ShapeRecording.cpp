/*
 * Turns a shape's drawing calls into a flat list and plays them back later to another visitor.
 * Each entry holds an operation and one index: styles are copied into two tables, and coordinates
 * go into a single array of x, y pairs. Replay walks the list and turns the indexes back into
 * pointers. The rectangle and bitmap builders feed a new recording through the same calls.
 */
#include "swf/player/ShapeRecording.h"

namespace xvg::player {

void ShapeRecording::BeginShape() { Add(Op::BeginShape); }
void ShapeRecording::BeginFills() { Add(Op::BeginFills); }
void ShapeRecording::BeginFillPath() { Add(Op::BeginFillPath); }
void ShapeRecording::EndFillPath() { Add(Op::EndFillPath); }
void ShapeRecording::EndFills() { Add(Op::EndFills); }
void ShapeRecording::EndShape() { Add(Op::EndShape); }
void ShapeRecording::EndLinePath() { Add(Op::EndLinePath); }

// The call stores the position of its own copy, so the recording does not depend on the caller's
// style. A null style is kept as a default-constructed one, so Replay never passes null on.
void ShapeRecording::SetFillStyle(const swf::FILLSTYLE* style) {
    fills_.push_back(style != nullptr ? *style : swf::FILLSTYLE{});
    Add(Op::FillStyle, static_cast<uint32_t>(fills_.size() - 1));
}

void ShapeRecording::SetLineStyle(const swf::LINESTYLE2* style) {
    lines_.push_back(style != nullptr ? *style : swf::LINESTYLE2{});
    Add(Op::LineStyle, static_cast<uint32_t>(lines_.size() - 1));
}

// Returns the index of the point's x, counted in integers and not in points: the first point gives
// 0, the second 2.
uint32_t ShapeRecording::AddPoint(const int32_t* point) {
    points_.push_back(point[0]);
    points_.push_back(point[1]);
    return static_cast<uint32_t>(points_.size() - 2);
}

void ShapeRecording::MoveTo(const int32_t* point) { Add(Op::MoveTo, AddPoint(point)); }
void ShapeRecording::LineTo(const int32_t* point) { Add(Op::LineTo, AddPoint(point)); }

// Only the control point's index is kept. The anchor must be added straight after it, because
// Replay looks for it at `point + 2`.
void ShapeRecording::CurveTo(const int32_t* control, const int32_t* anchor) {
    const uint32_t first = AddPoint(control);
    AddPoint(anchor);
    Add(Op::CurveTo, first);
}

// The visitor gets pointers into this recording's own vectors, so it must copy whatever it needs
// for longer than the recording lives.
void ShapeRecording::Replay(IShape& visitor) const {
    for (const Call& call : calls_) {
        const int32_t* point = points_.data() + call.index;
        switch (call.op) {
            case Op::BeginShape: visitor.BeginShape(); break;
            case Op::BeginFills: visitor.BeginFills(); break;
            case Op::BeginFillPath: visitor.BeginFillPath(); break;
            case Op::FillStyle: visitor.SetFillStyle(&fills_[call.index]); break;
            case Op::LineStyle: visitor.SetLineStyle(&lines_[call.index]); break;
            case Op::MoveTo: visitor.MoveTo(point); break;
            case Op::CurveTo: visitor.CurveTo(point, point + 2); break;
            case Op::LineTo: visitor.LineTo(point); break;
            case Op::EndFillPath: visitor.EndFillPath(); break;
            case Op::EndFills: visitor.EndFills(); break;
            case Op::EndShape: visitor.EndShape(); break;
            case Op::EndLinePath: visitor.EndLinePath(); break;
        }
    }
}

bool ShapeRecording::UsesBitmapFill() const {
    const auto bitmap = [](const swf::FILLSTYLE& fill) { return fill.type >= 0x40 && fill.type <= 0x43; };
    for (const swf::FILLSTYLE& fill : fills_) {
        if (bitmap(fill)) return true;
    }
    for (const swf::LINESTYLE2& line : lines_) {
        if (line.hasFill && bitmap(line.fillStyle)) return true;
    }
    return false;
}

namespace {

ShapeRecording FilledRectangle(const swf::RECT& rect, const swf::FILLSTYLE& fill) {
    ShapeRecording shape;
    const int32_t corners[4][2] = {
        {rect.xMin, rect.yMin}, {rect.xMax, rect.yMin}, {rect.xMax, rect.yMax}, {rect.xMin, rect.yMax}};
    shape.BeginShape();
    shape.BeginFills();
    shape.BeginFillPath();
    shape.SetFillStyle(&fill);
    shape.MoveTo(corners[0]);
    // The outline is closed by hand: for a rectangle from 0,0 to 200,100 the lines run to 200,0,
    // then 200,100, then 0,100, and the last LineTo returns to 0,0.
    for (int i = 1; i < 4; ++i) shape.LineTo(corners[i]);
    shape.LineTo(corners[0]);
    shape.EndFillPath();
    shape.EndFills();
    shape.EndShape();
    return shape;
}

}  // namespace

ShapeRecording ShapeRecording::Rectangle(const swf::RECT& rect) {
    swf::FILLSTYLE white;
    white.color = {255, 255, 255, 255};
    return FilledRectangle(rect, white);
}

ShapeRecording ShapeRecording::Bitmap(uint16_t id, const swf::RECT& rect, bool smoothed) {
    swf::FILLSTYLE fill;
    fill.type = smoothed ? 0x41 : 0x43;
    fill.bitmapId = id;
    // With the rectangle's corner at 100,40, bitmap pixel 3,2 lands at 3 * 20 + 100 = 160 and 2 *
    // 20 + 40 = 80 twips.
    fill.matrix.scaleX = fill.matrix.scaleY = 20.0f;
    fill.matrix.translateX = static_cast<float>(rect.xMin);
    fill.matrix.translateY = static_cast<float>(rect.yMin);
    return FilledRectangle(rect, fill);
}

}  // namespace xvg::player
