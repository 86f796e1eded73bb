// The live canvas objects over session records mirrored from their default
// data: the class the factory picks for every kind name, the same answers
// through every interface a kind implements, the session times a table of
// edit sequences leaves, frozen views refusing edits with their texts, and
// a set whose conversion fails leaving the old value readable.
// Tags, names and texts are written out from the canvas kind tables.

#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/mirror/MirrorArrayZObject.h"
#include "zdom2/mirror/MirrorZObject.h"
#include "zdom2/types/ArrayPointData.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/MaybeRefData.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/ZGroup.h"
#include "zdom2/types/ZBracketFrame.h"
#include "zdom2/types/ZCircle.h"
#include "zdom2/types/ZCircleFrame.h"
#include "zdom2/types/ZInvisibleFrame.h"
#include "zdom2/types/ZRectangleFrame.h"
#include "zdom2/types/ZSquare.h"
#include "zdom2/types/ZTriangle.h"
#include "zdom2/types/ZSwfGraphics.h"
#include "zdom2/types/ZPdf.h"
#include "zdom2/types/ZImage.h"
#include "zdom2/types/ZPlaceholder.h"
#include "zdom2/types/ZLine.h"
#include "zdom2/types/ZArrow.h"
#include "zdom2/types/ZText.h"
#include "zdom2/types/ZVideo.h"
#include "zdom2/types/ZMarker.h"
#include "zdom2/types/ZPencil.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/ZObjectXConstructor.h"
#include "zdom2/types/ZShape.h"
#include "zdom2/types/ZZoomArea.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zdom2 {
namespace zobject_live_test {

using namespace record_testing;
using namespace sum_testing;
using test_support::ErrorOf;

using ObjectOpened = Opened<IZObject, ZObject, ZObjectPatch>;

// One row of the kind table: the constructor name as stored in the data, the tag number the
// factory must answer for it, and a maker for the data itself.
struct KindCase {
    const char* name;
    int tag;
    // Builds the data on call instead of holding it, so a test that walks the table opens its
    // session over data of its own and no edit carries over into another row.
    std::function<shared_ptr<ZObjectData>()> make;
};

// The twenty kinds by name and tag, and one generic object.
std::vector<KindCase> Kinds()
{
    auto as = [](auto data) { return shared_ptr<ZObjectData>(data); };
    // Tags run from 0 in row order, and the generic object must stay the last row, because
    // UnknownNamesAreGenericAndKeepTheirName picks it with Kinds().back().
    return {
        {"zGroup", 0, [&] { return as(CreateDefaultZGroupData("o")); }},
        {"zBracketFrame", 1, [&] { return as(CreateDefaultZBracketFrameData("o")); }},
        {"zCircle", 2, [&] { return as(CreateDefaultZCircleData("o")); }},
        {"zCircleFrame", 3, [&] { return as(CreateDefaultZCircleFrameData("o")); }},
        {"zInvisibleFrame", 4, [&] { return as(CreateDefaultZInvisibleFrameData("o")); }},
        {"zZoomArea", 5, [&] { return as(CreateDefaultZZoomAreaData("o")); }},
        {"zShape", 6, [&] { return as(CreateDefaultZShapeData("o", ShapeType::FromString("ellipse"))); }},
        {"zRectangleFrame", 7, [&] { return as(CreateDefaultZRectangleFrameData("o")); }},
        {"zSquare", 8, [&] { return as(CreateDefaultZSquareData("o")); }},
        {"zTriangle", 9, [&] { return as(CreateDefaultZTriangleData("o")); }},
        {"zSwfGraphics", 10, [&] { return as(CreateDefaultZSwfGraphicsData("o")); }},
        {"zPdf", 11, [&] { return as(CreateDefaultZPdfData("o")); }},
        {"zImage", 12, [&] { return as(CreateDefaultZImageData("o")); }},
        {"zPlaceholder", 13, [&] { return as(CreateDefaultZPlaceholderData("o")); }},
        {"zLine", 14, [&] { return as(CreateDefaultZLineData("o")); }},
        {"zArrow", 15, [&] { return as(CreateDefaultZArrowData("o")); }},
        {"zText", 16, [&] { return as(CreateDefaultZTextData("o")); }},
        {"zVideo", 17, [&] { return as(CreateDefaultZVideoData("o", "mp4")); }},
        {"zMarker", 18, [&] { return as(CreateDefaultZMarkerData("o")); }},
        {"zPencil", 19, [&] { return as(CreateDefaultZPencilData("o")); }},
        {"ZGroup", 20, [] {
             // The capital Z is the point of this row: "ZGroup" is not the kind name "zGroup", so
             // the factory falls back to the generic class with tag 20. The data is written out
             // field by field, with the id, transform and style classes that the tests read
             // through IZObject.
             return ZObjectData::Create(Constructor("zObject", "ZGroup",
                                                 {{"id", Str("o")},
                                                  {"localToWorld", Xform(2, 0, 3, 0)},
                                                  {"styleClasses", Empty()}}), NoOpChangeHook);
         }},
    };
}

// Copies the tokens into a vector so that two arrays from different sources compare by value and
// in order, and a failure prints both lists. An empty array gives an empty vector.
std::vector<std::string> Tokens(const IArrayToken& tokens)
{
    std::vector<std::string> out;
    for (uint64_t i = 0; i < tokens.Size(); ++i)
        out.push_back(tokens.Get(i));
    return out;
}

// For each row, default data is mirrored into a session, a live object is made over the mirrored
// record, and the same values are read through the live class, through its interfaces and from the
// data it came from.
TEST(ZObjectLiveTest, EveryKindReadsAlikeThroughEveryInterface)
{
    for (const KindCase& c : Kinds()) {
        SCOPED_TRACE(c.name);
        // Kept for the whole iteration, because the live reads below are compared with the answers
        // of this source object.
        const shared_ptr<ZObjectData> data = c.make();
        ObjectOpened opened(data->AsIZObject(), &MirrorZObject);
        shared_ptr<ZObject> live = ZObject::Create(Time::NOW, opened.Editable());
        EXPECT_EQ(static_cast<int>(live->GetTag()), c.tag);
        // This pointer shares ownership with live, which the reset further down relies on: the
        // object has to survive when only the interface pointer is left.
        shared_ptr<IZObject> face = ZObject::AsIZObjectPtr(live);
        // Upcasts to the mixin interfaces, so the reads below go through their own virtual tables
        // and would show a base that answers differently from the class itself.
        const IStyled& styled = *face;
        const ITransformed& placed = *face;
        EXPECT_EQ(static_cast<int>(face->GetTag()), c.tag);
        EXPECT_EQ(face->GetId(), "o");
        EXPECT_EQ(live->GetId(), data->AsIZObject().GetId());
        EXPECT_EQ(Tokens(*styled.GetStyleClasses()), Tokens(*live->GetStyleClasses()));
        EXPECT_EQ(placed.GetLocalToWorld().x, live->GetLocalToWorld().x);
        EXPECT_EQ(placed.GetLocalToWorld().scale, data->AsIZObject().GetLocalToWorld().scale);
        // ApplyPatch throws a text that contains the name of its class, which shows the class the
        // factory really made and not just its tag. The expected name comes from the row by
        // replacing the first letter: "zGroup" gives "Z" + "Group", so "ZGroup::ApplyPatch". The
        // generic row has to be spelled out, since its class name cannot be derived from "ZGroup".
        EXPECT_EQ(ErrorOf([&] { live->ApplyPatch(nullptr); }),
                  std::string("STRIPPED function ") +
                      (c.tag == 20 ? "ZObjectXConstructor" : std::string(1, 'Z') + (c.name + 1)) + "::ApplyPatch");
        // The interface pointer alone keeps the object; it is deleted once,
        // through the interface (AddressSanitizer checks this in its build).
        live.reset();
        EXPECT_EQ(face->GetId(), "o");
        face.reset();
    }
}

// A kind made with new and deleted through one of its bases: the object
// goes, and with it its share of the context (AddressSanitizer reports a
// wrong size or a leak in its build).
// GCC 12 inlines the deleting destructor reached through a virtual base and
// then mistakes the adjusted pointer for one into the middle of the object
// (-Wfree-nonheap-object); the object was made by new and goes whole.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
template <typename Kind, typename Base>
void DeleteThrough(const shared_ptr<ImplFields<ZObjectPatch>>& fields)
{
    // The share count is the measure here: an object of any kind must add exactly one share of the
    // context, however many bases it has. A base that kept a share of its own would push the count
    // past before + 1, and one not released would leave it above before at the end.
    const int64_t before = fields.use_count();
    Base* base = new Kind(Time::NOW, fields);
    EXPECT_EQ(fields.use_count(), before + 1);
    // Deleting through Base is defined only if Base has a virtual destructor; the count checked
    // next then shows that the complete object was destroyed and not just the base part.
    delete base;
    EXPECT_EQ(fields.use_count(), before);
}
#pragma GCC diagnostic pop

// Holds the list of kinds as a parameter pack so the test names them once. Each comma fold runs
// DeleteThrough for the kinds from left to right with one base; with 21 kinds and 8 bases that
// makes 168 deletions.
template <typename... Kinds>
struct KindList {
    // Through the bases every kind has.
    static void DeleteThroughSharedBases(const shared_ptr<ImplFields<ZObjectPatch>>& fields)
    {
        (DeleteThrough<Kinds, IZObject>(fields), ...);
        (DeleteThrough<Kinds, IStyled>(fields), ...);
        (DeleteThrough<Kinds, ITransformed>(fields), ...);
        (DeleteThrough<Kinds, IHasPadding>(fields), ...);
        (DeleteThrough<Kinds, ZObject>(fields), ...);
        (DeleteThrough<Kinds, Styled>(fields), ...);
        (DeleteThrough<Kinds, Transformed>(fields), ...);
        (DeleteThrough<Kinds, HasPadding>(fields), ...);
    }
};

// Runs DeleteThrough over pairs of a kind and one of its bases. A pair compiles only if the base
// really is an accessible and unambiguous base of the kind, so the list also pins the inheritance
// of each class at build time.
TEST(ZObjectLiveTest, DeletingThroughAnyInterfaceIsClean)
{
    // A single group record serves all kinds, even those that are not groups: the objects are only
    // constructed and destroyed here, and nothing is read through them.
    ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
    // This local share keeps the context alive across all the deletions, so the count never drops
    // to zero and before is the same kind of baseline in each call.
    const auto fields = opened.Editable();
    // A new kind has to be added to this list as well as to Kinds(), and then needs its own block
    // of pairs below.
    KindList<ZGroup, ZBracketFrame, ZCircle, ZCircleFrame, ZInvisibleFrame, ZZoomArea, ZShape, ZRectangleFrame, ZSquare, ZTriangle, ZSwfGraphics, ZPdf, ZImage, ZPlaceholder, ZLine, ZArrow, ZText, ZVideo, ZMarker, ZPencil, ZObjectXConstructor>::DeleteThroughSharedBases(fields);
    // Each kind's own interface, and its mixins' live and interface classes.
    DeleteThrough<ZGroup, IZGroup>(fields);
    DeleteThrough<ZGroup, IHasChildren>(fields);
    DeleteThrough<ZGroup, HasChildren>(fields);
    // The blocks follow the tag order of Kinds(). Within a block the kind's own interface comes
    // first, then its mixins in alphabetical order, each as interface and then live class, which
    // makes a missing pair easy to spot.
    DeleteThrough<ZBracketFrame, IZBracketFrame>(fields);
    DeleteThrough<ZBracketFrame, IHasBorder>(fields);
    DeleteThrough<ZBracketFrame, HasBorder>(fields);
    DeleteThrough<ZBracketFrame, IHasChildren>(fields);
    DeleteThrough<ZBracketFrame, HasChildren>(fields);
    DeleteThrough<ZBracketFrame, IHasFill>(fields);
    DeleteThrough<ZBracketFrame, HasFill>(fields);
    DeleteThrough<ZBracketFrame, IHasThickness>(fields);
    DeleteThrough<ZBracketFrame, HasThickness>(fields);
    DeleteThrough<ZBracketFrame, IRectangular>(fields);
    DeleteThrough<ZBracketFrame, Rectangular>(fields);
    // The circle is paired with Circular where the frames are paired with Rectangular.
    DeleteThrough<ZCircle, IZCircle>(fields);
    DeleteThrough<ZCircle, ICircular>(fields);
    DeleteThrough<ZCircle, Circular>(fields);
    DeleteThrough<ZCircle, IHasBorder>(fields);
    DeleteThrough<ZCircle, HasBorder>(fields);
    DeleteThrough<ZCircle, IHasChildren>(fields);
    DeleteThrough<ZCircle, HasChildren>(fields);
    DeleteThrough<ZCircle, IHasFill>(fields);
    DeleteThrough<ZCircle, HasFill>(fields);
    DeleteThrough<ZCircle, IHasThickness>(fields);
    DeleteThrough<ZCircle, HasThickness>(fields);
    // Despite its name, the circle frame is paired with Rectangular and not with Circular.
    DeleteThrough<ZCircleFrame, IZCircleFrame>(fields);
    DeleteThrough<ZCircleFrame, IHasBorder>(fields);
    DeleteThrough<ZCircleFrame, HasBorder>(fields);
    DeleteThrough<ZCircleFrame, IHasChildren>(fields);
    DeleteThrough<ZCircleFrame, HasChildren>(fields);
    DeleteThrough<ZCircleFrame, IHasFill>(fields);
    DeleteThrough<ZCircleFrame, HasFill>(fields);
    DeleteThrough<ZCircleFrame, IHasThickness>(fields);
    DeleteThrough<ZCircleFrame, HasThickness>(fields);
    DeleteThrough<ZCircleFrame, IRectangular>(fields);
    DeleteThrough<ZCircleFrame, Rectangular>(fields);
    DeleteThrough<ZInvisibleFrame, IZInvisibleFrame>(fields);
    DeleteThrough<ZInvisibleFrame, IHasBorder>(fields);
    DeleteThrough<ZInvisibleFrame, HasBorder>(fields);
    DeleteThrough<ZInvisibleFrame, IHasChildren>(fields);
    DeleteThrough<ZInvisibleFrame, HasChildren>(fields);
    DeleteThrough<ZInvisibleFrame, IHasFill>(fields);
    DeleteThrough<ZInvisibleFrame, HasFill>(fields);
    DeleteThrough<ZInvisibleFrame, IRectangular>(fields);
    DeleteThrough<ZInvisibleFrame, Rectangular>(fields);
    DeleteThrough<ZZoomArea, IZZoomArea>(fields);
    DeleteThrough<ZZoomArea, IRectangular>(fields);
    DeleteThrough<ZZoomArea, Rectangular>(fields);
    DeleteThrough<ZShape, IZShape>(fields);
    DeleteThrough<ZShape, IHasBorder>(fields);
    DeleteThrough<ZShape, HasBorder>(fields);
    DeleteThrough<ZShape, IHasFill>(fields);
    DeleteThrough<ZShape, HasFill>(fields);
    DeleteThrough<ZShape, IHasThickness>(fields);
    DeleteThrough<ZShape, HasThickness>(fields);
    DeleteThrough<ZShape, IRectangular>(fields);
    DeleteThrough<ZShape, Rectangular>(fields);
    // The one block with the HasRadius pair.
    DeleteThrough<ZRectangleFrame, IZRectangleFrame>(fields);
    DeleteThrough<ZRectangleFrame, IHasBorder>(fields);
    DeleteThrough<ZRectangleFrame, HasBorder>(fields);
    DeleteThrough<ZRectangleFrame, IHasChildren>(fields);
    DeleteThrough<ZRectangleFrame, HasChildren>(fields);
    DeleteThrough<ZRectangleFrame, IHasFill>(fields);
    DeleteThrough<ZRectangleFrame, HasFill>(fields);
    DeleteThrough<ZRectangleFrame, IHasRadius>(fields);
    DeleteThrough<ZRectangleFrame, HasRadius>(fields);
    DeleteThrough<ZRectangleFrame, IRectangular>(fields);
    DeleteThrough<ZRectangleFrame, Rectangular>(fields);
    DeleteThrough<ZSquare, IZSquare>(fields);
    DeleteThrough<ZSquare, IHasBorder>(fields);
    DeleteThrough<ZSquare, HasBorder>(fields);
    DeleteThrough<ZSquare, IHasChildren>(fields);
    DeleteThrough<ZSquare, HasChildren>(fields);
    DeleteThrough<ZSquare, IHasFill>(fields);
    DeleteThrough<ZSquare, HasFill>(fields);
    DeleteThrough<ZSquare, IRectangular>(fields);
    DeleteThrough<ZSquare, Rectangular>(fields);
    DeleteThrough<ZTriangle, IZTriangle>(fields);
    DeleteThrough<ZTriangle, IHasBorder>(fields);
    DeleteThrough<ZTriangle, HasBorder>(fields);
    DeleteThrough<ZTriangle, IHasChildren>(fields);
    DeleteThrough<ZTriangle, HasChildren>(fields);
    DeleteThrough<ZTriangle, IHasFill>(fields);
    DeleteThrough<ZTriangle, HasFill>(fields);
    DeleteThrough<ZTriangle, IRectangular>(fields);
    DeleteThrough<ZTriangle, Rectangular>(fields);
    // The media kinds start here. Swf, pdf and image share MediaAsset and PossiblyPlaceholder and
    // add one mixin for their own format; the video further down is paired with MediaAsset alone.
    DeleteThrough<ZSwfGraphics, IZSwfGraphics>(fields);
    DeleteThrough<ZSwfGraphics, IMediaAsset>(fields);
    DeleteThrough<ZSwfGraphics, MediaAsset>(fields);
    DeleteThrough<ZSwfGraphics, IPossiblyPlaceholder>(fields);
    DeleteThrough<ZSwfGraphics, PossiblyPlaceholder>(fields);
    DeleteThrough<ZSwfGraphics, ISwfGraphics>(fields);
    DeleteThrough<ZSwfGraphics, SwfGraphics>(fields);
    DeleteThrough<ZPdf, IZPdf>(fields);
    DeleteThrough<ZPdf, IMediaAsset>(fields);
    DeleteThrough<ZPdf, MediaAsset>(fields);
    DeleteThrough<ZPdf, IPdf>(fields);
    DeleteThrough<ZPdf, Pdf>(fields);
    DeleteThrough<ZPdf, IPossiblyPlaceholder>(fields);
    DeleteThrough<ZPdf, PossiblyPlaceholder>(fields);
    DeleteThrough<ZImage, IZImage>(fields);
    DeleteThrough<ZImage, IImage>(fields);
    DeleteThrough<ZImage, Image>(fields);
    DeleteThrough<ZImage, IMediaAsset>(fields);
    DeleteThrough<ZImage, MediaAsset>(fields);
    DeleteThrough<ZImage, IPossiblyPlaceholder>(fields);
    DeleteThrough<ZImage, PossiblyPlaceholder>(fields);
    DeleteThrough<ZPlaceholder, IZPlaceholder>(fields);
    DeleteThrough<ZPlaceholder, IHasBorder>(fields);
    DeleteThrough<ZPlaceholder, HasBorder>(fields);
    DeleteThrough<ZPlaceholder, IRectangular>(fields);
    DeleteThrough<ZPlaceholder, Rectangular>(fields);
    DeleteThrough<ZLine, IZLine>(fields);
    DeleteThrough<ZLine, IConnector>(fields);
    DeleteThrough<ZLine, Connector>(fields);
    DeleteThrough<ZLine, IConnectorStyle>(fields);
    DeleteThrough<ZLine, ConnectorStyle>(fields);
    DeleteThrough<ZLine, ICurvedLine>(fields);
    DeleteThrough<ZLine, CurvedLine>(fields);
    DeleteThrough<ZLine, IHasFill>(fields);
    DeleteThrough<ZLine, HasFill>(fields);
    DeleteThrough<ZLine, IHasThickness>(fields);
    DeleteThrough<ZLine, HasThickness>(fields);
    // Same mixins as the line, plus the HasBorder pair.
    DeleteThrough<ZArrow, IZArrow>(fields);
    DeleteThrough<ZArrow, IConnector>(fields);
    DeleteThrough<ZArrow, Connector>(fields);
    DeleteThrough<ZArrow, IConnectorStyle>(fields);
    DeleteThrough<ZArrow, ConnectorStyle>(fields);
    DeleteThrough<ZArrow, ICurvedLine>(fields);
    DeleteThrough<ZArrow, CurvedLine>(fields);
    DeleteThrough<ZArrow, IHasBorder>(fields);
    DeleteThrough<ZArrow, HasBorder>(fields);
    DeleteThrough<ZArrow, IHasFill>(fields);
    DeleteThrough<ZArrow, HasFill>(fields);
    DeleteThrough<ZArrow, IHasThickness>(fields);
    DeleteThrough<ZArrow, HasThickness>(fields);
    DeleteThrough<ZText, IZText>(fields);
    DeleteThrough<ZText, IHasFont>(fields);
    DeleteThrough<ZText, HasFont>(fields);
    DeleteThrough<ZText, IPossiblyPlaceholder>(fields);
    DeleteThrough<ZText, PossiblyPlaceholder>(fields);
    DeleteThrough<ZVideo, IZVideo>(fields);
    DeleteThrough<ZVideo, IMediaAsset>(fields);
    DeleteThrough<ZVideo, MediaAsset>(fields);
    DeleteThrough<ZMarker, IZMarker>(fields);
    DeleteThrough<ZMarker, IHasFill>(fields);
    DeleteThrough<ZMarker, HasFill>(fields);
    DeleteThrough<ZMarker, IHasPoints>(fields);
    DeleteThrough<ZMarker, HasPoints>(fields);
    DeleteThrough<ZMarker, IHasThickness>(fields);
    DeleteThrough<ZMarker, HasThickness>(fields);
    DeleteThrough<ZPencil, IZPencil>(fields);
    DeleteThrough<ZPencil, IHasFill>(fields);
    DeleteThrough<ZPencil, HasFill>(fields);
    DeleteThrough<ZPencil, IHasPoints>(fields);
    DeleteThrough<ZPencil, HasPoints>(fields);
    DeleteThrough<ZPencil, IHasThickness>(fields);
    DeleteThrough<ZPencil, HasThickness>(fields);
    // The generic class has just its own interface left to try, as the bases common to the kinds
    // were covered by the KindList call.
    DeleteThrough<ZObjectXConstructor, IZObjectXConstructor>(fields);
}

// The factory matches kind names with their case, so data named "ZGroup" becomes a
// ZObjectXConstructor, which reports the name as stored instead of a corrected one.
TEST(ZObjectLiveTest, UnknownNamesAreGenericAndKeepTheirName)
{
    ObjectOpened opened(Kinds().back().make()->AsIZObject(), &MirrorZObject);
    const auto live = Cast<ZObjectXConstructor>(ZObject::Create(Time::NOW, opened.Editable()));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->GetName(), "ZGroup");
    // The text puts the name asked for first and the stored name second. The two differ only in
    // the case of the first letter, so this also shows that the comparison respects case.
    EXPECT_EQ(ErrorOf([&] { live->CheckConstructorName("zGroup"); }), "Constructor name mismatch: zGroup != ZGroup");
    // The IZObject view of the generic object is the object itself.
    EXPECT_EQ(static_cast<const void*>(live->AsIZObject()),
              static_cast<const void*>(static_cast<IZObjectXConstructor*>(live.get())));
}

// The counterpart for a known kind: the name it answers is the kind name "zZoomArea" with a small
// z, not the C++ class name, and asking for another name throws with both names in the text.
TEST(ZObjectLiveTest, ConstructorNameIsCheckedAtNow)
{
    ObjectOpened opened(CreateDefaultZZoomAreaData("a")->AsIZObject(), &MirrorZObject);
    const auto area = Cast<ZZoomArea>(ZObject::Create(Time::NOW, opened.Editable()));
    EXPECT_EQ(area->GetConstructorName(), "zZoomArea");
    EXPECT_EQ(ErrorOf([&] { area->CheckConstructorName("zGroup"); }), "Constructor name mismatch: zGroup != zZoomArea");
    // The zoom area's geometry is phantom in its default data, and reads.
    EXPECT_EQ(area->GetWidth(), 0.0);
}

// The session times an edit sequence leaves on a default group opened at
// time 0 (time, next time, and the time a freeze then pins).
struct EditCase {
    // Label shown by SCOPED_TRACE, so that a failing number can be traced to its row.
    const char* what;
    // Receives the live group of a fresh session; whatever else an edit needs is captured from the
    // test's locals.
    std::function<void(ZGroup&)> edit;
    // Offsets from the session time at opening. The first two are read after the edit and before
    // the freeze, the third is the time of the frozen view.
    int time, next, frozen;
};

TEST(ZObjectLiveTest, EditSequencesGiveTheSessionTimes)
{
    // The locals captured by reference in the table must outlive the loop that runs the edits, so
    // they are declared ahead of it.
    const auto classes = CreateEmptyArrayTokenData();
    classes->PushBack("a");
    const auto other = CreateDefaultZCircleData("c");
    // A staged write reserves the next time without moving the current one: SetId leaves time 0
    // and next 2, and the freeze flushes the stage to 1. A second write to the same field joins
    // that stage. A container write moves the head at once, giving 1, 2, 1; after a pending SetId
    // the stage is flushed at 1 first and the container lands at 2, giving 2, 3, 2. A phantom
    // primitive takes time 1 for its promotion and stages the value for 2, giving 1, 3, 2.
    const std::vector<EditCase> cases{
        {"nothing", [](ZGroup&) {}, 0, 1, 0},
        {"primitive is staged", [](ZGroup& g) { g.SetId("x"); }, 0, 2, 1},
        {"same field twice: one stage", [](ZGroup& g) { g.SetId("x"); g.SetId("y"); }, 0, 2, 1},
        {"container: head state", [&](ZGroup& g) { g.SetStyleClasses(*classes); }, 1, 2, 1},
        {"stage then container: flushed first", [&](ZGroup& g) { g.SetId("x"); g.SetStyleClasses(*classes); }, 2, 3,
         2},
        {"phantom primitive: promoted, then staged", [](ZGroup& g) { g.SetIsChapter(true); }, 1, 3, 2},
        {"update self", [&](ZGroup& g) { g.UpdateSelf(other->AsIZObject()); }, 1, 2, 1},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own session, as times left by an earlier edit would shift the numbers
        // of the next row.
        ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
        // Taken before the live object is made and edited, so the differences below count only
        // what the edit did.
        const int start = opened.Now();
        const auto group = Cast<ZGroup>(ZObject::Create(Time::NOW, opened.Editable()));
        c.edit(*group);
        // Both times have to be read before InternalFreeze, because the freeze flushes a pending
        // stage and so moves the current time: for the SetId row from 0 to 1.
        EXPECT_EQ(opened.session.GetTime().Value() - start, c.time);
        EXPECT_EQ(opened.session.GetNextTime().Value() - start, c.next);
        const auto frozen = group->InternalFreeze();
        EXPECT_EQ(frozen->GetTime().Value() - start, c.frozen);
        // The frozen object shares the very same context as the live one, so it is a view pinned
        // to a time and not a copy of the data.
        EXPECT_EQ(frozen->GetImplFields().get(), group->GetImplFields().get());
    }
}

// Edits of three sorts, a staged field, a phantom field and a whole-object update, are read back
// through the live view, while a view frozen beforehand must go on giving the old values.
TEST(ZObjectLiveTest, EditsReadBackAndFrozenViewsKeepTheirTime)
{
    ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
    const auto group = Cast<ZGroup>(ZObject::Create(Time::NOW, opened.Editable()));
    // Has to come before the first edit, since the view keeps the time at which it was frozen.
    const auto before = group->InternalFreeze();
    group->SetId("h");
    EXPECT_EQ(group->GetId(), "h");  // read while the stage is pending
    EXPECT_FALSE(group->GetIsChapter());
    group->SetIsChapter(true);
    EXPECT_TRUE(group->GetIsChapter());
    const auto circle = CreateDefaultZCircleData("c");
    // Replaces the whole object with one of another kind, so the record under this ZGroup view is
    // a circle from here on.
    group->UpdateSelf(circle->AsIZObject());
    EXPECT_EQ(before->GetId(), "g");
    EXPECT_FALSE(Cast<ZGroup>(before)->GetIsChapter());
    // The view keeps its class; a new view is of the new kind.
    EXPECT_EQ(group->GetTag(), ZObjectTag::ZGroup);
    // The factory goes by the constructor name in the record at the time it is called, so the same
    // context now yields another class.
    EXPECT_EQ(ZObject::Create(Time::NOW, opened.Editable())->GetTag(), ZObjectTag::ZCircle);
    // Freezing also picks the class anew from the record. A caller must not assume that the frozen
    // view has the class of the live view it was taken from.
    EXPECT_EQ(group->InternalFreeze()->GetTag(), ZObjectTag::ZCircle);
}

// A frozen view must reject edits before anything reaches the session, and the live view over the
// same context must stay unaffected.
TEST(ZObjectLiveTest, FrozenViewsRefuseEdits)
{
    ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
    const auto live = ZObject::Create(Time::NOW, opened.Editable());
    const auto frozen = Cast<ZGroup>(live->InternalFreeze());
    const auto classes = CreateEmptyArrayTokenData();
    // The id differs from session to session, so the expected text is put together from the opened
    // timeline rather than written as a fixed number.
    const std::string zdomId = std::to_string(opened.timeline->zdomId);
    EXPECT_EQ(frozen->GetZdomIdString(), zdomId);
    // These three setters take the different routes seen in the edit table, a staged primitive, a
    // container and a phantom primitive, and must still fail with one and the same text.
    EXPECT_EQ(ErrorOf([&] { frozen->SetId("x"); }), "SetConstructorField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetStyleClasses(*classes); }), "SetConstructorField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetIsChapter(true); }), "SetConstructorField called on frozen object");
    // The view itself is a valid argument of the right kind, so the refusal can only come from the
    // view being frozen.
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*frozen); }), "UpdateSelf called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }), "InternalFreeze() called on frozen ZObject with zdomId " + zdomId);
    // Not one of the refused edits may have been reported as a change.
    EXPECT_EQ(opened.changes, 0);
    EXPECT_EQ(live->GetId(), "g");
}

TEST(ZObjectLiveTest, ReadOnlyContextsRefuseEditsAndHideEmptyExtensionFields)
{
    ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
    // This context gets the timeline and the session but no callback for edits, unlike the one
    // Editable() hands out.
    const auto readOnly =
        ZObject::Create(Time::NOW, zdom2::make_shared<ImplFields<ZObjectPatch>>(opened.timeline, &opened.session));
    // std::bad_function_call is what calling an empty std::function throws, so an edit fails on
    // the absent callback instead of being dropped in silence. Reads do not need the callback and
    // go on working.
    EXPECT_THROW(readOnly->SetId("x"), std::bad_function_call);
    EXPECT_EQ(readOnly->GetId(), "g");
    // With no extension fields present, a read-only view answers null, so callers have to check
    // the pointer. The editable view of the same record below gives a non-null one.
    EXPECT_EQ(readOnly->GetXFields(), nullptr);
    const auto editable = ZObject::Create(Time::NOW, opened.Editable(true))->GetXFields();
    ASSERT_NE(editable, nullptr);
}

// An array of tokens that cannot be read: its mirror fails.
class UnreadableTokens : public IArrayToken {
public:
    // Throws for whatever index is asked, which makes the conversion fail after it has begun.
    std::string Get(uint64_t) const override { throw std::runtime_error("unreadable"); }
    // Must be at least 1: with a size of 0 there would be no element to fetch, and the conversion
    // would succeed.
    uint64_t Size() const override { return 1; }
    bool Empty() const override { return false; }
};

// A canvas object that claims to be a group but is not one.
class FalseGroup : public IZObject {
public:
    // The tag alone says group. The class derives from IZObject only and has no IZGroup part, so
    // code that trusts the tag and asks for the group interface cannot get it.
    ZObjectTag GetTag() const override { return ZObjectTag::ZGroup; }
    shared_ptr<const XFields> GetXFields() const override { return nullptr; }
    std::string GetId() const override { return "false"; }
    zavra::Transform2D GetLocalToWorld() const override { return {}; }
    shared_ptr<IArrayToken> GetStyleClasses() const override { return nullptr; }
};

// A set whose source cannot be converted must throw and leave both the value and the session time
// as they were. It is tried once for a single container field and once for the whole object.
TEST(ZObjectLiveTest, AFailedConversionLeavesTheOldValueReadable)
{
    ObjectOpened opened(CreateDefaultZGroupData("g")->AsIZObject(), &MirrorZObject);
    const auto group = Cast<ZGroup>(ZObject::Create(Time::NOW, opened.Editable()));
    // Gives the field a known value at the head state first, so that there is a definite old value
    // to find again after the failure.
    group->SetStyleClasses(*CreateEmptyArrayTokenData());
    // Noted after the successful set, so the comparison at the end covers only the two failing
    // calls.
    const int time = opened.Now();
    // The exception of the source array comes through with its text unchanged.
    EXPECT_EQ(ErrorOf([&] { group->SetStyleClasses(UnreadableTokens()); }), "unreadable");
    EXPECT_TRUE(group->GetStyleClasses()->Empty());
    // The type of the exception is left open here; what counts is that the update fails and that
    // the id and style classes read below are still the old ones.
    EXPECT_ANY_THROW(group->UpdateSelf(FalseGroup()));
    EXPECT_EQ(group->GetId(), "g");
    EXPECT_EQ(group->GetStyleClasses()->Size(), 0u);
    // Neither failed call may have moved the session's current time.
    EXPECT_EQ(opened.Now(), time);
}

// Like Tokens, but for arrays of any element type, such as refs or points.
template <typename Array>
auto Elements(const Array& array)
{
    // The element type is taken from what Get returns, so Get must return by value: a reference
    // type cannot be a vector's element.
    std::vector<decltype(array.Get(0))> out;
    for (uint64_t i = 0; i < array.Size(); ++i)
        out.push_back(array.Get(i));
    return out;
}

// Builds the expected result of an append: the element already present, then the rest in order.
// Callers name E explicitly, since neither a string literal nor a braced pair would let it be
// deduced.
template <typename E>
std::vector<E> Prefixed(const E& first, const std::vector<E>& rest)
{
    std::vector<E> out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// An object of a kind as it is read now, frozen before the edits, and as
// its data value.
template <typename Face, typename Live, typename Data>
std::vector<std::pair<const char*, const Face*>> Readings(const Live& now, const Live& before, const Data& data)
{
    // The pointers do not own anything, so the caller must keep the two views and the data alive
    // while using them. The cast of the data down to Face is unchecked and right only if Face is
    // the interface of the data's own kind.
    return {{"now", now.get()}, {"before", before.get()}, {"data", &static_cast<const Face&>(data->AsIZObject())}};
}

// The plain reads of optional and array fields give what the fields' views
// give: on a live object now, on one frozen before the edits (its own
// time), and on the data value (through the views); arrays are appended
// after what the vector already holds.
TEST(ZObjectLiveTest, PlainReadsGiveWhatTheViewsGive)
{
    // Kept as a variable because it is read again as the third source, next to the live and the
    // frozen group.
    const auto groupData = CreateDefaultZGroupData("g");
    ObjectOpened groupOpened(groupData->AsIZObject(), &MirrorZObject);
    const auto group = Cast<ZGroup>(ZObject::Create(Time::NOW, groupOpened.Editable()));
    // Frozen ahead of the setters below, so that this reading differs from the live one and a
    // plain read that ignored the view's time would be noticed.
    const auto groupBefore = Cast<ZGroup>(group->InternalFreeze());
    const auto children = CreateEmptyArrayRefData();
    children->PushBack("a");
    children->PushBack("b");
    group->SetChildren(*children);
    const auto covers = CreateEmptyArrayRefData();
    covers->PushBack("m");
    group->SetManualCovers(*covers);
    group->SetCoverObject(*CreateJustMaybeRefData("k"));
    const auto classes = CreateEmptyArrayTokenData();
    classes->PushBack("x");
    classes->PushBack("y");
    group->SetStyleClasses(*classes);
    // Checks the view against fixed values first. The loop only compares plain reads with views,
    // and would pass as well if both came back empty.
    ASSERT_EQ(Elements(*group->GetChildren()), (std::vector<std::string>{"a", "b"}));

    // A second object is needed because points belong to the marker and not to the group; it gets
    // the same treatment, frozen first and then edited.
    const auto markerData = CreateDefaultZMarkerData("m");
    ObjectOpened markerOpened(markerData->AsIZObject(), &MirrorZObject);
    const auto marker = Cast<ZMarker>(ZObject::Create(Time::NOW, markerOpened.Editable()));
    const auto markerBefore = Cast<ZMarker>(marker->InternalFreeze());
    const auto points = CreateEmptyArrayPointData();
    points->PushBack({1.5, -2});
    points->PushBack({3, 4.25});
    marker->SetPoints(*points);
    ASSERT_EQ(marker->GetPoints()->Size(), 2u);

    for (const auto& [name, object] : Readings<IZGroup>(group, groupBefore, groupData)) {
        SCOPED_TRACE(name);
        const IHasChildren& container = *object;
        const IStyled& styled = *object;
        // The vector starts with one element so that a copy which cleared or overwrote it would
        // show. For the live group the children must come out as "kept", "a", "b".
        std::vector<std::string> got{"kept"};
        container.CopyChildrenInto(got);
        EXPECT_EQ(got, Prefixed<std::string>("kept", Elements(*container.GetChildren())));
        // Back to the single starting element; otherwise the children copied just before would
        // still be in front of the covers.
        got = {"kept"};
        container.CopyManualCoversInto(got);
        EXPECT_EQ(got, Prefixed<std::string>("kept", Elements(*container.GetManualCovers())));
        got = {"kept"};
        styled.CopyStyleClassesInto(got);
        EXPECT_EQ(got, Prefixed<std::string>("kept", Elements(*styled.GetStyleClasses())));
        const shared_ptr<IMaybeRef> cover = container.GetCoverObject();
        // FromJust is called only when the view holds a value; an absent ref has to match nullopt.
        // The live group gives "k" here.
        EXPECT_EQ(container.GetCoverObjectOptional(),
                  cover->IsJust() ? std::optional<std::string>(cover->FromJust()) : std::nullopt);
    }
    // Repeats the main results against literal values, independent of the views, and starting from
    // an empty vector this time.
    std::vector<std::string> now;
    group->CopyChildrenInto(now);
    EXPECT_EQ(now, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(group->GetCoverObjectOptional(), std::optional<std::string>("k"));
    // The frozen group still has no cover, as its time lies before SetCoverObject.
    EXPECT_EQ(groupBefore->GetCoverObjectOptional(), std::nullopt);

    for (const auto& [name, object] : Readings<IZMarker>(marker, markerBefore, markerData)) {
        SCOPED_TRACE(name);
        const IHasPoints& withPoints = *object;
        // One point (9, 9) as the element already held. For the live marker the result must be (9,
        // 9), (1.5, -2), (3, 4.25).
        std::vector<glm::dvec2> got{{9, 9}};
        withPoints.CopyPointsInto(got);
        EXPECT_EQ(got, Prefixed<glm::dvec2>({9, 9}, Elements(*withPoints.GetPoints())));
    }
}

TEST(ZObjectLiveTest, ArrayOfCanvasObjectsHandsOutKinds)
{
    const auto objects = CreateEmptyArrayZObjectData();
    objects->PushBack(CreateDefaultZGroupData("g"));
    objects->PushBack(CreateDefaultZTextData("t"));
    // Elements come back with their own kind, not as a common generic object, and at the index at
    // which they were pushed.
    EXPECT_EQ(objects->Get(1)->GetTag(), ZObjectTag::ZText);
    EXPECT_EQ(objects->Get(0)->GetId(), "g");
}


// The array of canvas objects takes, for each element in index order, what
// the canvas-object mirror takes for it plus its element timeline; an empty
// array takes nothing, and mixed kinds keep their order.
TEST(ZObjectLiveTest, ArrayOfCanvasObjectsMirrorsEachElementInOrder)
{
    const auto objects = CreateEmptyArrayZObjectData();
    // The empty case is measured before anything is pushed, on the same array object.
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayZObject, *objects), 0);
    objects->PushBack(CreateDefaultZGroupData("g"));
    objects->PushBack(CreateDefaultZTextData("t"));
    // The ids for each element are measured rather than written as numbers, so the test does not
    // depend on how many fields a group or a text has.
    const int group = ZdomIdsTaken(&MirrorZObject, *objects->Get(0));
    const int text = ZdomIdsTaken(&MirrorZObject, *objects->Get(1));
    // Guards the sum below: if both counts were 0, it would no longer show that the elements
    // themselves are mirrored.
    EXPECT_GT(group, 0);
    EXPECT_GT(text, 0);
    // The 2 stands for one element timeline for each of the two objects.
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayZObject, *objects), group + text + 2);

    // The counts cannot tell the order, so the array is mirrored once more into a session whose
    // records can be inspected.
    SessionImpl session;
    const auto record = MirrorArrayZObject(session, Time(0), *objects);
    // An unchecked downcast, right because mirroring an array yields an array record.
    const auto& elements = static_cast<const XArrayRecord&>(*record).elements;
    // An ASSERT, because the lines below index both elements and must not run on a shorter array.
    ASSERT_EQ(elements->size(), 2u);
    // An element is a timeline and not a record, so it is read at time 0, the time given to the
    // mirror call, before its constructor name can be compared.
    EXPECT_EQ(static_cast<const XConstructorRecord&>(*(*elements)[0]->Get(Time(0))).constructorName, "zGroup");
    EXPECT_EQ(static_cast<const XConstructorRecord&>(*(*elements)[1]->Get(Time(0))).constructorName, "zText");
}

}  // namespace zobject_live_test
}  // namespace zdom2
