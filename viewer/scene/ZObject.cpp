/*
 * Copies what the viewer needs out of a live document object while a scene object is built, then
 * answers questions about the tree those objects are linked into. The calculated style is resolved
 * into an ObjectStyle, whose id and classes move into the base object while its block feeds the
 * padding and paint mixins. Parent, child and cover links start empty and are set separately, so
 * tree queries mean something only after linking. Upward queries follow parent links and the
 * downward one follows child lists, so both must be set to match.
 */
#include "viewer/scene/ZObject.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "zdom2/types/CalculatedStyleBlock.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/IRectangular.h"
#include "zdom2/types/IZObject.h"
#include "zdom2/types/ZObject.h"

namespace zavra::viewer {

namespace {

// Codes 0 to 20. It sizes the name table and bounds the lookup, so a new type code must raise it
// and add a name; a missing name would leave a null pointer to be printed.
constexpr int kTypeCount = 21;

// Indexed by the numeric value of ZObjectType, so the order must follow that enum: code 9 gives
// "SwfGraphics".
constexpr std::array<const char*, kTypeCount> kTypeNames = {
    "Unknown",  "Group", "Placeholder", "BracketFrame", "RectangleFrame", "CircleFrame", "InvisibleFrame",
    "ZoomArea", "Line",  "SwfGraphics", "Image",        "Square",         "Circle",      "Triangle",
    "Arrow",    "Text",  "Video",       "Marker",       "Pencil",         "Pdf",         "Shape",
};

// Indexed by the document's kind tag.
constexpr std::array<ZObjectType, 20> kTypeOfTag = {
    ZObjectType::Group,          ZObjectType::BracketFrame, ZObjectType::Circle,      ZObjectType::CircleFrame,
    ZObjectType::InvisibleFrame, ZObjectType::ZoomArea,     ZObjectType::Shape,       ZObjectType::RectangleFrame,
    ZObjectType::Square,         ZObjectType::Triangle,     ZObjectType::SwfGraphics, ZObjectType::Pdf,
    ZObjectType::Image,          ZObjectType::Placeholder,  ZObjectType::Line,        ZObjectType::Arrow,
    ZObjectType::Text,           ZObjectType::Video,        ZObjectType::Marker,      ZObjectType::Pencil,
};

// The document's codes are not the values of FillKind, so a cast would be wrong: code 1 is
// LinearGradient, whose value is 0.
FillKind FillKindOf(int fillTypeCode) {
    switch (fillTypeCode) {
        case 1:
            return FillKind::LinearGradient;
        case 2:
            return FillKind::RadialGradient;
        default:  // "solid", and a fill type the schema does not know
            return FillKind::Solid;
    }
}

}  // namespace

// Tags and type codes are numbered differently: tag 7 gives RectangleFrame, which is code 4. Tags
// -1 and 20 both give Unknown.
ZObjectType TypeForTag(zdom2::ZObjectTag tag) {
    const int index = static_cast<int>(tag);
    return index >= 0 && index < static_cast<int>(kTypeOfTag.size()) ? kTypeOfTag[index] : ZObjectType::Unknown;
}

// ZoomArea and Shape fall under the default and hold no children, unlike the frames and the
// square, circle and triangle.
bool TypeCanHaveChildren(ZObjectType type) {
    switch (type) {
        case ZObjectType::Group:
        case ZObjectType::BracketFrame:
        case ZObjectType::RectangleFrame:
        case ZObjectType::CircleFrame:
        case ZObjectType::InvisibleFrame:
        case ZObjectType::Square:
        case ZObjectType::Circle:
        case ZObjectType::Triangle:
            return true;
        default:
            return false;
    }
}

std::ostream& operator<<(std::ostream& out, ZObjectType type) {
    const int code = static_cast<int>(type);
    if (code >= 0 && code < kTypeCount) {
        out << kTypeNames[code];
    }
    return out;
}

std::ostream& operator<<(std::ostream& out, const ZObject& object) {
    return out << "[" << object.GetType() << " id:" << object.GetId() << "]";
}

HasPadding::HasPadding(const zdom2::CalculatedStyleBlock& style) : padding(style.GetPadding()) {}

Styled::Styled(const zdom2::IStyled& document) { document.CopyStyleClassesInto(styleClasses); }

ObjectStyle::ObjectStyle(const zdom2::ZObject& document) : block(document.CalculateStyle(id, classes)) {}

ObjectStyle::~ObjectStyle() = default;

HasBorder::HasBorder(const zdom2::CalculatedStyleBlock& style)
    : borderThickness(style.GetBorderThickness()),
      borderAlpha(style.GetBorderAlpha()),
      borderColor(style.GetBorderColor()) {}

// The gradient values are read for solid fills too, so a getter that fails there stops
// construction whatever the fill kind.
HasFill::HasFill(const zdom2::CalculatedStyleBlock& style)
    : fillType(FillKindOf(style.GetFillType().GetCode())),
      alpha(style.GetAlpha()),
      gradEndAlpha(style.GetGradEndAlpha()),
      gradStartAlpha(style.GetGradStartAlpha()),
      color(style.GetColor()),
      gradEndColor(style.GetGradEndColor()),
      gradStartColor(style.GetGradStartColor()) {}

HasThickness::HasThickness(const zdom2::CalculatedStyleBlock& style) : thickness(style.GetThickness()) {}

Rectangular::Rectangular(const zdom2::IRectangular& document)
    : width(document.GetWidth()), height(document.GetHeight()) {}

// Takes the id and classes out of `style` but only reads its block, so a kind's later mixins can
// still take their paints from that block. The document must not be null.
ZObject::ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, ZObjectType type, ObjectStyle&& style)
    : SceneEntity(kViewerObject),
      HasPadding(style.block),
      Transformed{document->GetLocalToWorld(), true},
      Styled(std::move(style.classes)),
      type_(type),
      id_(std::move(style.id)),
      document_(document) {}

// The temporary style lives until the delegated constructor returns, long enough for its parts to
// be moved out.
ZObject::ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document, ZObjectType type)
    : ZObject(document, type, ObjectStyle(*document)) {}

ZObject::ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document,
                 const zdom2::shared_ptr<zdom2::IHasChildren>& container, ZObjectType type, ObjectStyle&& style)
    : ZObject(document, type, std::move(style)) {
    // Set in the body because a delegating constructor cannot also initialise members. The pointer
    // holds no share, so the container must be the same document object that document_ keeps
    // alive.
    container_ = container.get();
    isChapter_ = container->GetIsChapter();
    isPage_ = container->GetIsPage();
}

ZObject::ZObject(const zdom2::shared_ptr<zdom2::ZObject>& document,
                 const zdom2::shared_ptr<zdom2::IHasChildren>& container, ZObjectType type)
    : ZObject(document, container, type, ObjectStyle(*document)) {}

ZObject::~ZObject() = default;

// An object that several containers list (documents may do that) is listed
// once, at its first place: otherwise each level of a chain of such shared
// containers would double the list, and a few dozen levels would never end.
std::vector<ZObject*> ZObject::GetDescendants(const ZObject* object) {
    std::vector<ZObject*> result;
    std::unordered_set<const ZObject*> listed;
    std::vector<const ZObject*> stack{object};
    while (!stack.empty()) {
        const ZObject* current = stack.back();
        stack.pop_back();
        for (ZObject* child : current->children_) {
            // A child is pushed only when first listed, so a shared container is expanded once.
            // With children A and B, holding A1 and B1, the result is A, B, B1, A1.
            if (listed.insert(child).second) {
                stack.push_back(child);
                result.push_back(child);
            }
        }
    }
    return result;
}

int ZObject::GetDepthBelow(const ZObject* ancestor, const ZObject* object) {
    int count = 0;
    // For a chain object, parent, root: the root as ancestor gives 2, the object itself 0. An
    // ancestor outside the chain gives 3, the same as null, so the count does not prove kinship.
    for (const ZObject* current = object; current != ancestor && current != nullptr; current = current->parent_) {
        ++count;
    }
    return count;
}

bool ZObject::IsAncestorOf(const ZObject* ancestor, const ZObject* object) {
    if (object == nullptr) {
        return false;
    }
    for (const ZObject* current = object;; current = current->parent_) {
        // Tested before the end of the chain, so that a null ancestor matches the root's null
        // parent. The object itself is not compared, so it does not count as its own ancestor.
        if (current->parent_ == ancestor) {
            return true;
        }
        if (current->parent_ == nullptr) {
            return false;
        }
    }
}

bool ZObject::IsCoverOfParent(const ZObject* object) {
    if (object == nullptr || object->parent_ == nullptr) {
        return false;
    }
    // Adding a cover does not set its parent, so a cover is recognised here only once its parent
    // link is set as well.
    const std::vector<ZObject*>& covers = object->parent_->covers_;
    return std::find(covers.begin(), covers.end(), object) != covers.end();
}

std::vector<ZObject*> FilterRootChapters(const std::vector<ZObject*>& objects) {
    std::vector<ZObject*> chapters;
    for (ZObject* object : objects) {
        // Parent links must be set before this runs; until then every chapter looks like a root.
        if (object->IsChapter() && !object->HasParent()) {
            chapters.push_back(object);
        }
    }
    return chapters;
}

bool IsChapterWithSmartStructure(const ZObject& object) {
    // An attached structure without members still counts.
    return object.IsChapter() && object.GetSmartStructure().has_value();
}

}  // namespace zavra::viewer
