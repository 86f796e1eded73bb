#pragma once

// What a converted SWF shape or glyph is handed to: fill runs of closed
// outlines, each with its fill style, then line runs, each with its line
// style, one call at a time. The shape exporter is the visitor that builds
// the renderer's vector shapes; tests record the calls.
//
// Points are two consecutive signed 32-bit integers {x, y} in twips. After
// BeginFillPath and after SetLineStyle the current point is the origin: the
// converter leaves out a MoveTo to (0, 0) there. Style pointers are valid
// only during the call. The visitor is not owned and not deleted through
// this interface.

#include <cstdint>

namespace xvg::swf {
struct FILLSTYLE;
class LINESTYLE2;
}

namespace xvg {

class IShape {
public:
    virtual void BeginShape() = 0;
    virtual void BeginFills() = 0;
    virtual void BeginFillPath() = 0;
    virtual void SetFillStyle(const swf::FILLSTYLE* style) = 0;
    virtual void SetLineStyle(const swf::LINESTYLE2* style) = 0;
    virtual void MoveTo(const int32_t* point) = 0;
    // A quadratic curve from the current point.
    virtual void CurveTo(const int32_t* control, const int32_t* anchor) = 0;
    virtual void LineTo(const int32_t* point) = 0;
    virtual void EndFillPath() = 0;
    virtual void EndFills() = 0;
    virtual void EndShape() = 0;
    virtual void EndLinePath() = 0;

protected:
    ~IShape() = default;
};

}  // namespace xvg
