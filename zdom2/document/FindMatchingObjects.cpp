/*
 * Lists the styled parts of a live document that a selector matches. The background, the logo if
 * there is one, and the overview are tested first under fixed element names, then the canvas
 * objects in array order, so the result has that order too. Each match adds the object's zdom id
 * string, not the document id that an id selector is tested against.
 */
#include "zdom2/document/FindMatchingObjects.h"

#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/session/StyleResolution.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/MaybeLogo.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/Zavra.h"

#include <array>

namespace zdom2 {

namespace {

// The element names of the canvas kinds, by ZObjectTag.
constexpr std::array<const char*, 20> kCanvasElements = {
    "zGroup",       "zBracketFrame", "zCircle", "zCircleFrame", "zInvisibleFrame", "zZoomArea", "zShape",
    "zRectangleFrame", "zSquare",    "zTriangle", "zSwfGraphics", "zPdf",          "zImage",    "zPlaceholder",
    "zLine",        "zArrow",        "zText",   "zVideo",       "zMarker",         "zPencil",
};

// Passed for the background, logo and overview, which are matched by element name and style
// classes.
const std::string kNoId;

// A record styled by its element name: background, logo, overview.
template <typename Styled>
void MatchRecord(const Styled& object, const char* element, const SimpleSelector& selector,
                 std::vector<std::string>& result)
{
    if (selector.Matches(element, StyleClassSet(*object.GetStyleClasses()), kNoId))
        result.push_back(ZdomIdToString(object));
}

void MatchCanvasObject(const ZObject& object, const SimpleSelector& selector, std::vector<std::string>& result)
{
    // The tag is the index into kCanvasElements, so the table must follow the enum's order. Its 20
    // names serve tags 0 to 19; a larger tag, or a negative one made huge by the cast, matches
    // nothing.
    const auto tag = static_cast<size_t>(object.GetTag());
    if (tag >= kCanvasElements.size())
        return;
    if (selector.Matches(kCanvasElements[tag], StyleClassSet(*object.GetStyleClasses()), object.GetId()))
        result.push_back(object.GetZdomIdString());
}

} // namespace

std::vector<std::string> FindMatchingObjects(Zavra& root, const SimpleSelector& selector)
{
    std::vector<std::string> result;
    MatchRecord(*root.GetMutableBackground(), "background", selector, result);
    // An absent logo is skipped before its element is asked for.
    if (const shared_ptr<MaybeLogo> logo = root.GetMutableLogo(); !logo->IsNothing())
        MatchRecord(*logo->GetMutableElement(), "logo", selector, result);
    MatchRecord(*root.GetMutableOverview(), "overview", selector, result);
    const shared_ptr<ArrayZObject> objects = root.GetMutableZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i)
        MatchCanvasObject(*objects->GetMutable(i), selector, result);
    return result;
}

} // namespace zdom2
