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

HasRadius::HasRadius(const zdom2::CalculatedStyleBlock& style) : radius(style.GetRadius()) {}

ZGroup::ZGroup(const zdom2::shared_ptr<zdom2::ZGroup>& document)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Group) {}

Rectangle ZGroup::GetBounds() const {
    const std::vector<ZObject*>& children = GetChildren();
    if (children.empty()) {
        return {};
    }
    const Transform2D& t = GetTransform();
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
        if (i == 0) {
            r = b;
        } else {
            r.ExpandToInclude(b);
        }
    }
    // About the rectangle's own centre; the angle is not used.
    const double cx = r.x + r.width * 0.5;
    const double cy = r.y + r.height * 0.5;
    return {cx + s * (r.x - cx), cy + s * (r.y - cy), s * r.width, s * r.height};
}

ZBracketFrame::ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document)
    : ZBracketFrame(document, document->GetCalculatedStyle()) {}

ZBracketFrame::ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::BracketFrame, style.get()),
      HasBorder(*style),
      HasFill(*style),
      HasThickness(*style),
      Rectangular(*document) {}

ZRectangleFrame::ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document)
    : ZRectangleFrame(document, document->GetCalculatedStyle()) {}

ZRectangleFrame::ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::RectangleFrame, style.get()),
      HasBorder(*style),
      HasFill(*style),
      HasRadius(*style),
      Rectangular(*document) {}

ZCircleFrame::ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document)
    : ZCircleFrame(document, document->GetCalculatedStyle()) {}

ZCircleFrame::ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::CircleFrame, style.get()),
      HasBorder(*style),
      HasFill(*style),
      HasThickness(*style),
      Rectangular(*document) {}

ZInvisibleFrame::ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document)
    : ZInvisibleFrame(document, document->GetCalculatedStyle()) {}

ZInvisibleFrame::ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::InvisibleFrame, style.get()),
      HasBorder(*style),
      HasFill(*style),
      Rectangular(*document) {}

ZZoomArea::ZZoomArea(const zdom2::shared_ptr<zdom2::ZZoomArea>& document)
    : ZObject(document, ZObjectType::ZoomArea), Rectangular(*document) {}

ZSquare::ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document)
    : ZSquare(document, document->GetCalculatedStyle()) {}

ZSquare::ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Square, style.get()),
      HasBorder(*style),
      HasFill(*style),
      Rectangular(*document) {}

ZCircle::ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document)
    : ZCircle(document, document->GetCalculatedStyle()) {}

ZCircle::ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Circle, style.get()),
      Circular(*document),
      HasBorder(*style),
      HasFill(*style),
      HasThickness(*style) {}

ZTriangle::ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document)
    : ZTriangle(document, document->GetCalculatedStyle()) {}

ZTriangle::ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document, const StylePtr& style)
    : ZObject(document, zdom2::shared_ptr<zdom2::IHasChildren>(document), ZObjectType::Triangle, style.get()),
      HasBorder(*style),
      HasFill(*style),
      Rectangular(*document) {}

ZShape::ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document) : ZShape(document, document->GetCalculatedStyle()) {}

ZShape::ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document, const StylePtr& style)
    : ZObject(document, ZObjectType::Shape, style.get()),
      HasBorder(*style),
      HasFill(*style),
      Rectangular(*document),
      HasThickness(*style),
      shapeType_(document->GetShapeType().GetCode()) {}

}  // namespace zavra::viewer
