/*
 * Builds the group, frame, zoom area and geometric objects of the scene from their document
 * counterparts, and works out a group's bounds. Most kinds have two constructors: the first
 * resolves the calculated style into a temporary ObjectStyle and delegates, the second hands that
 * style to ZObject and lets the paint bases read its block, so both share one resolved style.
 * Children are not linked here; a group's bounds follow whatever GetChildren returns at the time
 * of the call.
 */
#include "viewer/scene/ZFrameObjects.h"

#include <cmath>

#include "zdom2/types/ZBracketFrame.h"
#include "zdom2/types/ZCircle.h"
#include "zdom2/types/ZCircleFrame.h"
#include "zdom2/types/ZGroup.h"
#include "zdom2/types/ZInvisibleFrame.h"
#include "zdom2/types/ZRectangleFrame.h"
#include "zdom2/types/ZShape.h"
#include "zdom2/types/ZSquare.h"
#include "zdom2/types/ZTriangle.h"
#include "zdom2/types/ZZoomArea.h"

namespace zavra::viewer {

Circular::Circular(const zdom2::ICircular& document) : radius(document.GetRadius()) {}

// Circular calls its field radius as well, so a class with both bases would have to say which one
// it means.
HasRadius::HasRadius(const zdom2::CalculatedStyleBlock& style) : radius(style.GetRadius()) {}

ZGroup::ZGroup(const zdom2::shared_ptr<zdom2::ZGroup>& document)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Group) {}

// Works back from the children's world bounds to the group's own coordinates: take off the group's
// position, join the rectangles, then undo its scale.
Rectangle ZGroup::GetBounds() const {
    const std::vector<ZObject*>& children = GetChildren();
    if (children.empty()) {
        return {};
    }
    const Transform2D& t = GetTransform();
    // A scale of 0 gives infinity here, and so does one as small as 1e-310; the test below catches
    // both, and NaN too.
    const double s = 1.0 / t.scale;
    // A group shrunk to nothing (scale 0) would get infinite bounds and turn
    // every bound built on them into NaN; it keeps the empty bounds, which
    // its transform maps onto its position.
    if (!std::isfinite(s)) {
        return {};
    }
    // Each child's bounds once: a group's bounds are built from its
    // children's, so asking any child twice doubles the work at every level
    // of nesting below it.
    Rectangle r;
    for (size_t i = 0; i < children.size(); ++i) {
        Rectangle b = children[i]->GetWorldBounds();
        b.x -= t.x;
        b.y -= t.y;
        // The first child starts the union; starting from the empty rectangle would pull the
        // group's origin into it.
        if (i == 0) {
            r = b;
        } else {
            r.ExpandToInclude(b);
        }
    }
    // About the rectangle's own centre; the angle is not used.
    const double cx = r.x + r.width * 0.5;
    const double cy = r.y + r.height * 0.5;
    // With position (100, 50), scale 2 and one child at {120, 70, 40, 20}, r is {20, 20, 40, 20},
    // its centre is (40, 30) and the result is {30, 25, 20, 10}.
    return {cx + s * (r.x - cx), cy + s * (r.y - cy), s * r.width, s * r.height};
}

// The temporary style lives until the constructor it is passed to has finished, so the rvalue
// reference stays valid throughout.
ZBracketFrame::ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document)
    : ZBracketFrame(document, ObjectStyle(*document)) {}

// Bases are built in the order the class lists them, ZObject first. The paint bases read
// style.block after that, so ZObject's constructor has to leave the block readable.
ZBracketFrame::ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::BracketFrame, std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      HasThickness(style.block),
      Rectangular(*document) {}

ZRectangleFrame::ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document)
    : ZRectangleFrame(document, ObjectStyle(*document)) {}

ZRectangleFrame::ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::RectangleFrame,
              std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      HasRadius(style.block),
      Rectangular(*document) {}

ZCircleFrame::ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document)
    : ZCircleFrame(document, ObjectStyle(*document)) {}

// Rectangular, not Circular: its bounds come from a rectangle, while those of ZCircle come from a
// radius.
ZCircleFrame::ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::CircleFrame, std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      HasThickness(style.block),
      Rectangular(*document) {}

ZInvisibleFrame::ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document)
    : ZInvisibleFrame(document, ObjectStyle(*document)) {}

ZInvisibleFrame::ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::InvisibleFrame,
              std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      Rectangular(*document) {}

// Without paint bases there is no style block to share, so one constructor is enough.
ZZoomArea::ZZoomArea(const zdom2::shared_ptr<zdom2::ZZoomArea>& document)
    : ZObject(document, ZObjectType::ZoomArea), Rectangular(*document) {}

ZSquare::ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document) : ZSquare(document, ObjectStyle(*document)) {}

ZSquare::ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Square, std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      Rectangular(*document) {}

ZCircle::ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document) : ZCircle(document, ObjectStyle(*document)) {}

ZCircle::ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Circle, std::move(style)),
      Circular(*document),
      HasBorder(style.block),
      HasFill(style.block),
      HasThickness(style.block) {}

ZTriangle::ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document)
    : ZTriangle(document, ObjectStyle(*document)) {}

ZTriangle::ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document, ObjectStyle&& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Triangle, std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      Rectangular(*document) {}

ZShape::ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document) : ZShape(document, ObjectStyle(*document)) {}

// Passes no IHasChildren, unlike the squares, circles and triangles above. The type code is copied
// once, so GetShapeType keeps answering with the code the document had at construction.
ZShape::ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document, ObjectStyle&& style)
    : ZObject(document, ZObjectType::Shape, std::move(style)),
      HasBorder(style.block),
      HasFill(style.block),
      Rectangular(*document),
      HasThickness(style.block),
      shapeType_(document->GetShapeType().GetCode()) {}

}  // namespace zavra::viewer
