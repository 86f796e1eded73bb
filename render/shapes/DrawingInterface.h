#pragma once

// What producers of vector geometry draw into: viewer shape views, the SWF
// shape exporter and glyph outlines. Shape2D implements it.

#include <cstdint>

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "render/shapes/FillStyle.h"
#include "render/shapes/StrokeStyle.h"

namespace zavra::render {

class DrawingInterface {
public:
    virtual ~DrawingInterface() = default;

    virtual void BeginClosedPath() = 0;
    virtual void BeginStroke(const StrokeStyle& stroke) = 0;
    virtual void BeginFill(const FillStyle& fill) = 0;
    virtual void BeginPath() = 0;
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;
    virtual void ClosePath() = 0;
    // Sweep in degrees about the centre, from the current point.
    virtual void ArcTo(double cx, double cy, double degrees) = 0;
    // Two opposite corners, not a size.
    virtual void AddRectangle(double x0, double y0, double x1, double y1) = 0;
    virtual void AddLine(double x0, double y0, double x1, double y1) = 0;
    virtual const FillStyle& GetFillStyle() = 0;
    virtual const StrokeStyle& GetStrokeStyle() = 0;
    virtual int32_t GetSubPathTag() = 0;
    virtual void SetFillStyle(const FillStyle& fill) = 0;
    virtual void SetFillColor(const Color& color) = 0;
    virtual void SetStrokeStyle(const StrokeStyle& stroke) = 0;
    virtual void SetStrokeColor(const Color& color, double width) = 0;
    virtual void SetSubPathTag(int32_t tag) = 0;
    virtual const Rectangle& GetBounds() = 0;
    virtual void Transform(double a, double b, double c, double d) = 0;
    // x' = a·x + b·y + e, y' = c·x + d·y + f.
    virtual void TransformPoints(double a, double b, double c, double d, double e, double f) = 0;
    virtual bool HasStroke() = 0;
    virtual bool IsEmpty() = 0;
    virtual uint32_t GetCommandCount() = 0;
};

} // namespace zavra::render
