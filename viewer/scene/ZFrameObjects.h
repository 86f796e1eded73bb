#pragma once
// The scene objects of the container and geometric kinds: groups, the four
// frame kinds, zoom areas, squares, circles, triangles and the generic
// shape. All but the zoom area and the shape hold children and carry the
// chapter and page flags. Each reads its geometry from the document object
// and its paint (border, fill, stroke thickness, corner radius) from the
// object's calculated style; the kinds whose constructor also takes a style
// block read all paint from that one block.
//
// Groups, invisible frames and zoom areas are not drawn because the view set
// gives them no view, not through the visibility of the objects here.
// Threads and failures: as ZObject.h.

#include "viewer/scene/ZObject.h"

namespace zdom2 {
class ICircular;
class ZBracketFrame;
class ZCircle;
class ZCircleFrame;
class ZGroup;
class ZInvisibleFrame;
class ZRectangleFrame;
class ZShape;
class ZSquare;
class ZTriangle;
class ZZoomArea;
}  // namespace zdom2

namespace zavra::viewer {

// A circle's radius: geometry stored in the document.
struct Circular {
    explicit Circular(const zdom2::ICircular& document);
    double radius;
};

// A rectangle frame's corner radius: paint, from the calculated style.
struct HasRadius {
    explicit HasRadius(const zdom2::CalculatedStyleBlock& style);
    double radius;
};

// Its bounds come from its children's world bounds each time they are asked
// for: empty until the scene links the children.
class ZGroup : public ZObject {
public:
    explicit ZGroup(const zdom2::shared_ptr<zdom2::ZGroup>& document);
    Rectangle GetBounds() const override;
};

class ZBracketFrame : public ZObject, public HasBorder, public HasFill, public HasThickness, public Rectangular {
public:
    explicit ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document);
    ZBracketFrame(const zdom2::shared_ptr<zdom2::ZBracketFrame>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZRectangleFrame : public ZObject, public HasBorder, public HasFill, public HasRadius, public Rectangular {
public:
    explicit ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document);
    ZRectangleFrame(const zdom2::shared_ptr<zdom2::ZRectangleFrame>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZCircleFrame : public ZObject, public HasBorder, public HasFill, public HasThickness, public Rectangular {
public:
    explicit ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document);
    ZCircleFrame(const zdom2::shared_ptr<zdom2::ZCircleFrame>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZInvisibleFrame : public ZObject, public HasBorder, public HasFill, public Rectangular {
public:
    explicit ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document);
    ZInvisibleFrame(const zdom2::shared_ptr<zdom2::ZInvisibleFrame>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZZoomArea : public ZObject, public Rectangular {
public:
    explicit ZZoomArea(const zdom2::shared_ptr<zdom2::ZZoomArea>& document);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZSquare : public ZObject, public HasBorder, public HasFill, public Rectangular {
public:
    explicit ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document);
    ZSquare(const zdom2::shared_ptr<zdom2::ZSquare>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

class ZCircle : public ZObject, public Circular, public HasBorder, public HasFill, public HasThickness {
public:
    explicit ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document);
    ZCircle(const zdom2::shared_ptr<zdom2::ZCircle>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return {-radius, -radius, radius * 2, radius * 2}; }
};

class ZTriangle : public ZObject, public HasBorder, public HasFill, public Rectangular {
public:
    explicit ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document);
    ZTriangle(const zdom2::shared_ptr<zdom2::ZTriangle>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
};

// The generic shape: the view set picks its view from the shape type code
// (1 "oval", 2 "rectangle", 3 "triangle"; 0, a type the schema does not
// know, gets no view).
class ZShape : public ZObject, public HasBorder, public HasFill, public Rectangular, public HasThickness {
public:
    explicit ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document);
    ZShape(const zdom2::shared_ptr<zdom2::ZShape>& document, ObjectStyle&& style);
    Rectangle GetBounds() const override { return GetRectangularBounds(); }
    int GetShapeType() const { return shapeType_; }

private:
    int shapeType_;
};

}  // namespace zavra::viewer
