#pragma once
// The viewer's snapshot of one canvas object of the open document. The
// scene makes one per canvas object while it loads a document; each kind's
// constructor reads, once, what views and navigation need from the live
// document object and its calculated style, so drawing never calls a
// document getter. The scene then links the objects into a tree (parent,
// children), attaches covers and smart structures; nothing is ever written
// back to the document.
//
// This header holds the base class, the type codes, the mixins every object
// has (padding, placement, style classes) and the paint and geometry mixins
// shared by several kinds (border, fill, stroke thickness, width and
// height). The kinds are in ZFrameObjects.h (groups, frames, zoom areas,
// shapes) and ZMediaObjects.h (media, connectors, strokes, placeholders,
// text).
//
// Ownership: the scene's entity store owns the objects; parent, children,
// covers and smart-structure members are plain pointers into the same
// scene. Each object holds one share of its live document object for its
// whole life.
// Threads: the frame thread only: the document share uses the model's
// non-atomic count, so objects are never copied or destroyed elsewhere.
// Failures: a document getter that fails (a missing mandatory field, a value
// of the wrong kind) throws the model's exception out of the constructor,
// which releases what it built; the scene catches and reports it.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "viewer/scene/SceneEntity.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/CalculatedStyleBlock.h"

namespace zdom2 {
class CalculatedStyleBlock;
class IHasChildren;
class IRectangular;
class IStyled;
class ZObject;
enum class ZObjectTag : int;
}  // namespace zdom2

namespace zavra::viewer {

class ZObject;

// The kind of a scene object. Not the document's kind tag: see TypeForTag.
enum class ZObjectType : int {
    Unknown = 0,
    Group = 1,
    Placeholder = 2,
    BracketFrame = 3,
    RectangleFrame = 4,
    CircleFrame = 5,
    InvisibleFrame = 6,
    ZoomArea = 7,
    Line = 8,
    SwfGraphics = 9,
    Image = 10,
    Square = 11,
    Circle = 12,
    Triangle = 13,
    Arrow = 14,
    Text = 15,
    Video = 16,
    Marker = 17,
    Pencil = 18,
    Pdf = 19,
    Shape = 20,
};

// The type code of a document kind; Unknown for the generic kind and for
// any tag outside the twenty known kinds. The scene makes no object for
// Unknown.
ZObjectType TypeForTag(zdom2::ZObjectTag tag);
// Whether objects of the type hold children, covers and smart structures.
bool TypeCanHaveChildren(ZObjectType type);

// Writes the type's name ("Group", "RectangleFrame", ...); nothing for a
// code outside 0 to 20.
std::ostream& operator<<(std::ostream& out, ZObjectType type);
// Writes "[<type name> id:<id>]".
std::ostream& operator<<(std::ostream& out, const ZObject& object);

// The member objects of a smart structure in document order (ids that name
// no object left out) and, for a linear structure, its baseline object
// (null when it names none or names no object).
struct SmartStructureInfo {
    std::vector<ZObject*> children;
    ZObject* baseline = nullptr;
};
using SceneSmartStructure = SmartStructureInfo;

// The viewer's fill kinds.
enum class FillKind : int {
    LinearGradient = 0,
    RadialGradient = 1,
    Solid = 2,
};

// The padding factor of the object's calculated style (how much room the
// camera leaves around it).
struct HasPadding {
    explicit HasPadding(const zdom2::CalculatedStyleBlock& style);
    double padding;
};

// The object's style class names, in document order.
struct Styled {
    explicit Styled(const zdom2::IStyled& document);
    explicit Styled(std::vector<std::string>&& classes) : styleClasses(std::move(classes)) {}
    std::vector<std::string> styleClasses;
};

// An object's calculated style with the id and the style classes it was
// resolved with, each read from the document once: every kind's
// constructor starts from it. The base constructor moves the id and the
// classes out; the block stays for the kind's paints.
struct ObjectStyle {
    explicit ObjectStyle(const zdom2::ZObject& document);
    ~ObjectStyle();
    ObjectStyle(const ObjectStyle&) = delete;
    ObjectStyle& operator=(const ObjectStyle&) = delete;

    // Before the block: the read that gives it fills them.
    std::string id;
    std::vector<std::string> classes;
    zdom2::CalculatedStyleBlock block;
};

// The border paint of the calculated style.
struct HasBorder {
    explicit HasBorder(const zdom2::CalculatedStyleBlock& style);
    double borderThickness;
    double borderAlpha;
    Color borderColor;
};

// The fill paint of the calculated style. Colours and alphas stay apart;
// views combine them.
struct HasFill {
    explicit HasFill(const zdom2::CalculatedStyleBlock& style);
    FillKind fillType;
    double alpha;
    double gradEndAlpha;
    double gradStartAlpha;
    Color color;
    Color gradEndColor;
    Color gradStartColor;
};

// The stroke thickness of the calculated style.
struct HasThickness {
    explicit HasThickness(const zdom2::CalculatedStyleBlock& style);
    double thickness;
};

// The document's width and height.
struct Rectangular {
    explicit Rectangular(const zdom2::IRectangular& document);
    // Centred on the object's origin; padding, border and stroke left out.
    Rectangle GetRectangularBounds() const { return {width * -0.5, -0.5 * height, width, height}; }
    double width;
    double height;
};

class ZObject : public SceneEntity, public HasPadding, public Transformed, public Styled {
public:
    ~ZObject() override;

    // Given by every kind.
    Rectangle GetBounds() const override = 0;
    bool IsTransformed() const override { return true; }
    Transformed* GetTransformed() override { return this; }
    const Transformed* GetTransformed() const override { return this; }
    const Transform2D& GetTransform() const override { return localToWorld; }
    // Whether the object starts visible; placeholders and lines that the
    // document marks degenerate-invisible do not.
    virtual bool IsInitiallyVisible() const { return true; }

    ZObjectType GetType() const { return type_; }
    const std::string& GetId() const { return id_; }
    const zdom2::shared_ptr<zdom2::ZObject>& GetDocumentObject() const { return document_; }
    // The document object as a container, for kinds with children (the
    // document object keeps it alive); null for the others.
    const zdom2::IHasChildren* GetDocumentContainer() const { return container_; }

    ZObject* GetParent() { return parent_; }
    const ZObject* GetParent() const { return parent_; }
    bool HasParent() const { return parent_ != nullptr; }
    void SetParent(ZObject* parent) { parent_ = parent; }

    const std::vector<ZObject*>& GetChildren() const { return children_; }
    bool HasChildren() const { return !children_.empty(); }
    void SetChildren(std::vector<ZObject*> children) { children_ = std::move(children); }
    // From the type code, not from the document.
    bool CanHaveChildren() const { return TypeCanHaveChildren(type_); }

    const std::vector<ZObject*>& GetCovers() const { return covers_; }
    void SetCovers(std::vector<ZObject*> covers) { covers_ = std::move(covers); }
    // Replaces the covers by the one object.
    void SetCover(ZObject* cover) { covers_.assign(1, cover); }
    void AddCover(ZObject* cover) { covers_.push_back(cover); }

    bool IsChapter() const { return isChapter_; }
    bool IsPage() const { return isPage_; }

    const std::optional<SmartStructureInfo>& GetSmartStructure() const { return smartStructure_; }
    void SetSmartStructure(const SmartStructureInfo& structure) { smartStructure_ = structure; }

    // Every object below `object` (itself excluded), each once: its children
    // in order, then the children of its last child, and so on, as a stack
    // unwinds.
    static std::vector<ZObject*> GetDescendants(const ZObject* object);
    // The parent steps from `object` until `ancestor` or null is reached;
    // with a null ancestor, the length of the chain up to the root.
    static int GetDepthBelow(const ZObject* ancestor, const ZObject* object);
    // Whether `ancestor` is the parent, grandparent or further up of
    // `object`; a null ancestor is above every object, a null object has no
    // ancestor.
    static bool IsAncestorOf(const ZObject* ancestor, const ZObject* object);
    // Whether the object has a parent that lists it among its covers.
    static bool IsCoverOfParent(const ZObject* object);

protected:
    // For kinds without children: both flags false. `style` is the
    // object's own (the model resolves the style anew at each request, so a
    // kind that reads paints from it reads it once and hands it over).
    ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, ZObjectType type, ObjectStyle&& style);
    ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, ZObjectType type);
    // For kinds with children: reads the chapter and page flags.
    ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, const zdom2::shared_ptr<zdom2::IHasChildren>& container,
            ZObjectType type, ObjectStyle&& style);
    ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, const zdom2::shared_ptr<zdom2::IHasChildren>& container,
            ZObjectType type);

private:
    ZObjectType type_;
    std::string id_;
    zdom2::shared_ptr<zdom2::ZObject> document_;
    const zdom2::IHasChildren* container_ = nullptr;
    ZObject* parent_ = nullptr;
    std::vector<ZObject*> children_;
    std::vector<ZObject*> covers_;
    bool isChapter_ = false;
    bool isPage_ = false;
    std::optional<SmartStructureInfo> smartStructure_;
};

// The objects of the list, in order, that are chapters without a parent.
std::vector<ZObject*> FilterRootChapters(const std::vector<ZObject*>& objects);
// Whether the object is a chapter with a smart structure attached.
bool IsChapterWithSmartStructure(const ZObject& object);

}  // namespace zavra::viewer
