#pragma once
// What the vector shape views share: the frame unit of rectangular objects,
// and the fill and border styles a filled view gives its current contour.

#include <algorithm>
#include <memory>

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer::shape_views {

// The unit that frame thicknesses and corner radii are measured in: a
// twentieth of the shorter side.
inline double FrameUnit(double width, double height) { return std::min(width, height) / 20.0; }

// Fill, then the border when it has a width.
inline void SetShapeStyles(render::Shape2D& shape, const render::FillStyle& fill, const render::StrokeStyle& border) {
    shape.SetFillStyle(fill);
    if (border.width != -1.0) {
        shape.SetStrokeStyle(border);
    }
}

// The stroke of the free-hand and line kinds: their fill colour at the fill
// alpha, the thickness as width.
inline render::StrokeStyle LineStroke(const HasFill& fill, double thickness, int cap, int join) {
    render::StrokeStyle stroke(fill.color.WithAlpha(fill.alpha), thickness);
    stroke.cap = cap;
    stroke.join = join;
    return stroke;
}

}  // namespace zavra::viewer::shape_views
