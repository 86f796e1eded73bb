// The default data of the canvas kinds: which fields each default holds
// present and which phantom, that every getter of the kind answers its
// default, the phantom fillers, and that two defaults share nothing. The
// expectations are the default tables written out by hand.

#include "runtime/SessionTestSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/types/ArrayPointData.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/IMaybeSmartStructure.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace default_zobject_data_test {

const XConstructorData& Constructor(const ZObjectData& object)
{
    // The cast is unchecked and relies on canvas objects being stored as constructor values. The
    // result refers into the object's data, so the object has to stay alive while it is used.
    return static_cast<const XConstructorData&>(*object.GetXTypeData());
}

// The tests compare these names as vectors, so order counts; the expected lists in this file are
// written or sorted alphabetically.
std::vector<std::string> Names(const XFieldsData& fields) { return fields.GetFieldNames(); }

// Every getter of IZObject: the id, the identity transform, no classes.
void ExpectCommon(const IZObject& o, const std::string& id)
{
    // These getters are asked of each kind, also of zoom areas and shapes, whose transform and
    // style classes are phantom. A phantom field must therefore answer its default just as a
    // present one does.
    EXPECT_EQ(o.GetId(), id);
    const zavra::Transform2D t = o.GetLocalToWorld();
    EXPECT_EQ(t.x, 0.0);
    EXPECT_EQ(t.y, 0.0);
    EXPECT_EQ(t.scale, 1.0);
    EXPECT_EQ(t.angle, 0.0);
    EXPECT_EQ(o.GetStyleClasses()->Size(), 0u);
}

void ExpectRectangular(const IRectangular& o)
{
    EXPECT_EQ(o.GetHeight(), 0.0);
    EXPECT_EQ(o.GetWidth(), 0.0);
}

void ExpectMediaAsset(const IMediaAsset& o)
{
    EXPECT_TRUE(o.GetAssetSourceFilename()->IsNothing());
    EXPECT_TRUE(o.GetOfflineAssetId()->IsNothing());
    EXPECT_TRUE(o.GetOnlineAssetId()->IsNothing());
    EXPECT_TRUE(o.GetOnlineAssetUrl()->IsNothing());
}

void ExpectTransformedImage(const ITransformedImage& o)
{
    EXPECT_EQ(o.GetHeight(), 0.0);
    // The scales default to 1 while height and width default to 0, so a mix-up between size and
    // scale fields would show here.
    EXPECT_EQ(o.GetImageScaleX(), 1.0);
    EXPECT_EQ(o.GetImageScaleY(), 1.0);
    EXPECT_FALSE(o.GetIsFlipped());
    EXPECT_TRUE(o.GetMask()->IsNothing());
    EXPECT_EQ(o.GetWidth(), 0.0);
}

void ExpectConnector(const IZObject& o)
{
    // A dynamic_cast to a reference throws std::bad_cast when the object lacks the interface, so
    // these two lines also check that lines and arrows implement both.
    const IConnector& c = dynamic_cast<const IConnector&>(o);
    const ICurvedLine& l = dynamic_cast<const ICurvedLine&>(o);
    EXPECT_TRUE(c.GetConnectorHead()->IsNothing());
    EXPECT_TRUE(c.GetConnectorTail()->IsNothing());
    // This flag and the hidden flag below are phantom in both connector kinds, whereas the other
    // fields read here are present.
    EXPECT_FALSE(c.GetDegenerateInvisible());
    EXPECT_EQ(l.GetArcHeight(), 0.0);
    EXPECT_FALSE(l.GetIsHidden());
    EXPECT_EQ(l.GetStartEndDistance(), 0.0);
}

// Every getter of IHasChildren: no children, covers or structure; a single
// cover; not a chapter or page.
void ExpectChildren(const IHasChildren& o)
{
    // For the kinds that use this helper, the children and the zoom reveal flag are present
    // fields, and the cover fields, chapter and page flags and structure are phantom. The getters
    // must not let that difference show.
    EXPECT_EQ(o.GetChildren()->Size(), 0u);
    EXPECT_TRUE(o.GetCoverObject()->IsNothing());
    EXPECT_EQ(o.GetCoverType().ToString(), "single");
    EXPECT_EQ(o.GetCoverType().GetCode(), 2);
    EXPECT_FALSE(o.GetEnabledZoomReveal());
    EXPECT_FALSE(o.GetIsChapter());
    EXPECT_FALSE(o.GetIsPage());
    EXPECT_EQ(o.GetManualCovers()->Size(), 0u);
    EXPECT_TRUE(o.GetSmartStructure()->IsNothing());
}

void ExpectFrame(const IZObject& o)
{
    ExpectChildren(dynamic_cast<const IHasChildren&>(o));
    ExpectRectangular(dynamic_cast<const IRectangular&>(o));
}

// One row per canvas kind. The kind name is compared with the stored constructor name and the tag
// with its number, while present and phantom must match the two field sets completely, so a field
// that moves from one set to the other needs both lists changed.
struct Case {
    std::string kind;
    int tag;
    // A factory and not a finished object, because the sharing test needs two independent defaults
    // from the same row.
    std::function<shared_ptr<ZObjectData>()> make;
    std::vector<std::string> present;
    std::vector<std::string> phantom;
    std::function<void(const IZObject&)> expectOwn;
};

std::vector<std::string> With(std::vector<std::string> names, const std::vector<std::string>& more)
{
    // The names arrive by value, so the shared base list is not changed. Sorting afterwards is
    // needed because the base names and the added ones interleave: radius has to land before
    // styleClasses. Duplicates are not removed.
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kImage = {"assetSourceFilename", "height", "id", "imageScaleX", "imageScaleY",
                                          "isFlipped", "isPlaceholder", "localToWorld", "mask", "offlineAssetId",
                                          "onlineAssetId", "onlineAssetUrl", "styleClasses", "width"};
const std::vector<std::string> kConnector = {"arcHeight", "connectorHead", "connectorTail", "id",
                                              "localToWorld", "startEndDistance", "styleClasses"};
const std::vector<std::string> kStroke = {"id", "localToWorld", "points", "styleClasses"};
// These four are phantom for zoom areas and shapes, where frames hold the same names as present
// fields.
const std::vector<std::string> kGeometry = {"height", "localToWorld", "styleClasses", "width"};


const std::vector<std::string> kCover = {"coverObject", "coverType", "isChapter", "isPage", "manualCovers",
                                         "smartStructure"};
const std::vector<std::string> kGroup = {"children", "enabledZoomReveal", "id", "localToWorld", "styleClasses"};
// Built from kGroup during start-up, so it has to stay below kGroup in this file; namespace-scope
// objects of one source file are initialised from top to bottom.
const std::vector<std::string> kFrame = With(kGroup, {"height", "width"});

std::vector<Case> Cases()
{
    // The rows run through the tags 0 to 19 without a gap. A new kind needs a row here and a
    // change to the expected count in the first test.
    return {
        {"zGroup", 0, [] { return CreateDefaultZGroupData("k"); }, kGroup, kCover,
         [](const IZObject& o) { ExpectChildren(dynamic_cast<const IZGroup&>(o)); }},
        {"zBracketFrame", 1, [] { return CreateDefaultZBracketFrameData("k"); }, kFrame, kCover, ExpectFrame},
        {"zCircle", 2, [] { return CreateDefaultZCircleData("k"); }, With(kGroup, {"radius"}), kCover,
         [](const IZObject& o) {
             const auto& circle = dynamic_cast<const IZCircle&>(o);
             ExpectChildren(circle);
             EXPECT_EQ(circle.GetRadius(), 30.0);
         }},
        {"zCircleFrame", 3, [] { return CreateDefaultZCircleFrameData("k"); }, kFrame, kCover, ExpectFrame},
        {"zInvisibleFrame", 4, [] { return CreateDefaultZInvisibleFrameData("k"); }, kFrame, kCover, ExpectFrame},
        {"zZoomArea", 5, [] { return CreateDefaultZZoomAreaData("k"); }, {"id"}, kGeometry,
         [](const IZObject& o) { ExpectRectangular(dynamic_cast<const IZZoomArea&>(o)); }},
        {"zShape", 6, [] { return CreateDefaultZShapeData("k", ShapeType::Triangle()); }, {"id", "shapeType"},
         kGeometry,
         [](const IZObject& o) {
             const auto& shape = dynamic_cast<const IZShape&>(o);
             ExpectRectangular(shape);
             // The shape type is the argument given to the factory, not a default, so the text and
             // code checked here must follow the Triangle() in this row.
             EXPECT_EQ(shape.GetShapeType().ToString(), "triangle");
             EXPECT_EQ(shape.GetShapeType().GetCode(), 3);
         }},
        {"zRectangleFrame", 7, [] { return CreateDefaultZRectangleFrameData("k"); }, kFrame, kCover, ExpectFrame},
        {"zSquare", 8, [] { return CreateDefaultZSquareData("k"); }, kFrame, kCover, ExpectFrame},
        {"zTriangle", 9, [] { return CreateDefaultZTriangleData("k"); }, kFrame, kCover, ExpectFrame},
        {"zSwfGraphics", 10, [] { return CreateDefaultZSwfGraphicsData("k"); },
         With(kImage, {"swfBoundsLeft", "swfBoundsTop"}), {},
         [](const IZObject& o) {
             const auto& swf = dynamic_cast<const IZSwfGraphics&>(o);
             ExpectMediaAsset(swf);
             ExpectTransformedImage(swf);
             EXPECT_FALSE(swf.GetIsPlaceholder());
             EXPECT_TRUE(swf.GetSwfBoundsLeft()->IsNothing());
             EXPECT_TRUE(swf.GetSwfBoundsTop()->IsNothing());
         }},
        {"zPdf", 11, [] { return CreateDefaultZPdfData("k"); },
         With(kImage, {"pageNumber", "pdfBoundsLeft", "pdfBoundsTop", "transparent"}), {},
         [](const IZObject& o) {
             const auto& pdf = dynamic_cast<const IZPdf&>(o);
             ExpectMediaAsset(pdf);
             ExpectTransformedImage(pdf);
             EXPECT_FALSE(pdf.GetIsPlaceholder());
             // Page numbers start at 1 by default, unlike the bounds, which start at 0.
             EXPECT_EQ(pdf.GetPageNumber(), 1);
             EXPECT_EQ(pdf.GetPdfBoundsLeft(), 0.0);
             EXPECT_EQ(pdf.GetPdfBoundsTop(), 0.0);
             EXPECT_FALSE(pdf.GetTransparent());
         }},
        {"zImage", 12, [] { return CreateDefaultZImageData("k"); }, kImage, {},
         [](const IZObject& o) {
             const auto& image = dynamic_cast<const IZImage&>(o);
             ExpectMediaAsset(image);
             ExpectTransformedImage(image);
             EXPECT_FALSE(image.GetIsPlaceholder());
         }},
        {"zPlaceholder", 13, [] { return CreateDefaultZPlaceholderData("k"); },
         {"height", "id", "localToWorld", "styleClasses", "width"}, {},
         [](const IZObject& o) { ExpectRectangular(dynamic_cast<const IZPlaceholder&>(o)); }},
        {"zLine", 14, [] { return CreateDefaultZLineData("k"); }, kConnector, {"degenerateInvisible", "isHidden"},
         ExpectConnector},
        {"zArrow", 15, [] { return CreateDefaultZArrowData("k"); }, kConnector, {"degenerateInvisible", "isHidden"},
         ExpectConnector},
        {"zText", 16, [] { return CreateDefaultZTextData("k"); },
         {"id", "isPlaceholder", "localToWorld", "styleClasses", "text"}, {},
         [](const IZObject& o) {
             const auto& text = dynamic_cast<const IZText&>(o);
             EXPECT_FALSE(text.GetIsPlaceholder());
             // A default text has the width -1 and no paragraphs, so code that reads the width
             // must expect a negative value.
             EXPECT_EQ(text.GetText().GetWidth(), -1.0);
             EXPECT_EQ(text.GetText().GetParagraphCount(), 0u);
         }},
        {"zVideo", 17, [] { return CreateDefaultZVideoData("k", ""); },
         {"assetSourceFilename", "id", "localToWorld", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
          "styleClasses", "videoType"},
         {},
         [](const IZObject& o) {
             const auto& video = dynamic_cast<const IZVideo&>(o);
             ExpectMediaAsset(video);
             EXPECT_EQ(video.GetVideoType(), "");
         }},
        {"zMarker", 18, [] { return CreateDefaultZMarkerData("k"); }, kStroke, {},
         [](const IZObject& o) { EXPECT_EQ(dynamic_cast<const IZMarker&>(o).GetPoints()->Size(), 0u); }},
        {"zPencil", 19, [] { return CreateDefaultZPencilData("k"); }, kStroke, {},
         [](const IZObject& o) { EXPECT_EQ(dynamic_cast<const IZPencil&>(o).GetPoints()->Size(), 0u); }},
    };
}

TEST(DefaultZObjectDataTest, EveryGetterAnswersTheKindsDefault)
{
    // Stops the test when a row was added or dropped, before the loop can pass over an incomplete
    // table.
    ASSERT_EQ(Cases().size(), 20u) << "every named kind has a default";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.kind);
        const auto object = c.make();
        EXPECT_EQ(static_cast<int>(object->GetTag()), c.tag);
        const XConstructorData& value = Constructor(*object);
        EXPECT_EQ(value.typeName, "zObject");
        EXPECT_EQ(value.constructorName, c.kind);
        EXPECT_EQ(Names(*value.fields), c.present);
        EXPECT_EQ(Names(*value.phantomFields), c.phantom);
        ExpectCommon(object->AsIZObject(), "k");
        c.expectOwn(object->AsIZObject());
        // The defaults of zoom areas and shapes are all present fields of
        // theirs, so their extension fields list them; other kinds list none.
        const auto extra = object->GetXFields();
        if (c.tag == 5 || c.tag == 6)
            EXPECT_EQ(extra->GetFieldNames(), c.present);
        else
            EXPECT_EQ(extra, nullptr);
    }
}

TEST(DefaultZObjectDataTest, DefaultsShareNothingAndAcceptChangesAtOnce)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.kind);
        const auto first = c.make();
        const auto second = c.make();
        // Only the first object is edited, and then the second is read. Shared storage would show
        // up as a changed id or a class in the second object, which was made before the edits.
        first->SetId("changed");
        const auto classes = CreateEmptyArrayTokenData();
        classes->PushBack("title");
        first->SetStyleClasses(classes);
        EXPECT_EQ(second->GetId(), "k");
        EXPECT_EQ(second->GetStyleClasses()->Size(), 0u);
        EXPECT_EQ(first->GetStyleClasses()->Get(0), "title");
        const XConstructorData& a = Constructor(*first);
        const XConstructorData& b = Constructor(*second);
        EXPECT_NE(a.fields.get(), b.fields.get());
        EXPECT_NE(a.phantomFields.get(), b.phantomFields.get());
        // Comparing addresses finds sharing that equal values would hide. Each field of the second
        // object is looked up in both sets of the first, because a field that is phantom in one
        // object may be present in the other once it has been set.
        for (const auto* set : {b.fields.get(), b.phantomFields.get()})
            for (const auto& [name, field] : set->values) {
                for (const auto* mine : {a.fields.get(), a.phantomFields.get()})
                    if (const auto found = mine->values.find(name); found != mine->values.end()) {
                        EXPECT_NE(found->second.get(), field.get()) << name;
                    }
            }
    }
    // The default hook does nothing but lets the default arrays grow.
    const auto pencil = CreateDefaultZPencilData("p");
    const auto editable = CreateEmptyArrayPointData();
    editable->PushBack({1, 1});
    pencil->SetPoints(editable);
    EXPECT_EQ(pencil->GetPoints()->Size(), 1u);
}

TEST(DefaultZObjectDataTest, MergedExtensionFieldsLeaveThePhantomFields)
{
    const auto line = CreateDefaultZLineData("l");
    XFieldsData stated;
    // The field isHidden starts as phantom with the value false. Stating it moves it to the
    // present fields, so the getter answers true and the phantom set keeps degenerateInvisible
    // alone.
    stated.Set("isHidden", shared_ptr<XTypeData>(new XBoolData(true)));
    line->SetXFields(stated);
    EXPECT_TRUE(line->GetIsHidden());
    EXPECT_FALSE(line->GetDegenerateInvisible());
    EXPECT_EQ(Names(*Constructor(*line).phantomFields), (std::vector<std::string>{"degenerateInvisible"}));
    // The phantom degenerateInvisible still answers its getter but is not listed, since the
    // extension fields name just what was stated.
    EXPECT_EQ(line->GetXFields()->GetFieldNames(), (std::vector<std::string>{"isHidden"}));

    // A default arrow and line differ in kind name and tag only.
    const auto arrow = CreateDefaultZArrowData("l");
    EXPECT_EQ(Constructor(*arrow).constructorName, "zArrow");
    // The temporary line lives until the end of this full expression, which is long enough for
    // Names to copy the names out. Keeping the reference from Constructor beyond the statement
    // would leave it dangling.
    EXPECT_EQ(Names(*Constructor(*arrow).fields), Names(*Constructor(*CreateDefaultZLineData("l")).fields));
}

TEST(DefaultZObjectDataTest, FillersAddOnlyTheAbsentPhantomDefaults)
{
    struct FillCase {
        std::set<std::string> present;
        std::vector<std::string> added;
    };
    // Each row pairs the names already present with the names the filler must add. In the last row
    // IsHidden differs from isHidden by case and arcHeight is no name the filler supplies, so both
    // defaults are added.
    const std::vector<FillCase> cases = {
        {{}, {"degenerateInvisible", "isHidden"}},
        {{"isHidden"}, {"degenerateInvisible"}},
        {{"isHidden", "degenerateInvisible"}, {}},
        {{"IsHidden", "arcHeight"}, {"degenerateInvisible", "isHidden"}},
    };
    for (const FillCase& c : cases) {
        auto phantom = zdom2::make_shared<XFieldsData>();
        AddMissingZArrowFields(phantom, c.present);
        EXPECT_EQ(Names(*phantom), c.added);
        // A second, empty set keeps the line filler from being judged on what the arrow filler
        // added.
        auto linePhantom = zdom2::make_shared<XFieldsData>();
        AddMissingZLineFields(linePhantom, c.present);
        EXPECT_EQ(Names(*linePhantom), c.added);
    }
    // A filler replaces what the set held under its names and leaves other
    // names alone.
    auto phantom = zdom2::make_shared<XFieldsData>();
    phantom->Set("width", shared_ptr<XTypeData>(new XDoubleData(9)));
    phantom->Set("other", shared_ptr<XTypeData>(new XDoubleData(9)));
    // The present name height is skipped. The filler adds localToWorld and styleClasses, replaces
    // width 9 with its default 0, and leaves other as it was, which gives the four names below.
    AddMissingZZoomAreaFields(phantom, {"height"});
    EXPECT_EQ(Names(*phantom), (std::vector<std::string>{"localToWorld", "other", "styleClasses", "width"}));
    EXPECT_EQ(static_cast<const XDoubleData&>(*phantom->values.at("width")).value, 0.0);
}

TEST(DefaultZObjectDataTest, ShapeTypesOutsideTheTableKeepTheirText)
{
    const auto shape = CreateDefaultZShapeData("s", ShapeType::FromString("hexagon"));
    // Reads the stored enum itself, since the code alone cannot show which text was kept: a text
    // outside the table gets code 0 yet must survive unchanged.
    const auto& stored = static_cast<const XEnumData&>(*Constructor(*shape).fields->values.at("shapeType"));
    EXPECT_EQ(stored.enumName, "ShapeType");
    EXPECT_EQ(stored.value, "hexagon");
    EXPECT_EQ(shape->GetShapeType().GetCode(), 0);
}

}  // namespace default_zobject_data_test
} // namespace zdom2
