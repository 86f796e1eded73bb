// The records that hold sum types: the background (its layer type and an
// array of layers of every kind) and the overview (its optional smart
// structure and the phantom "usesChapters"), live over a session and as
// data. Expectations are written out from the background and overview
// field tables.

#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultBackgroundData.h"
#include "zdom2/defaults/DefaultBackgroundLayerData.h"
#include "zdom2/defaults/DefaultOverviewData.h"
#include "zdom2/mirror/MirrorBackground.h"
#include "zdom2/mirror/MirrorOverview.h"
#include "zdom2/types/ArrayBackgroundLayer.h"
#include "zdom2/types/ArrayBackgroundLayerData.h"
#include "zdom2/types/Background.h"
#include "zdom2/types/BackgroundData.h"
#include "zdom2/types/BackgroundImage.h"
#include "zdom2/types/BackgroundSwfGraphics.h"
#include "zdom2/types/Overview.h"
#include "zdom2/types/OverviewData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zdom2 {
namespace background_overview_test {

using namespace record_testing;
using namespace sum_testing;
using test_support::ErrorOf;
using NameList = std::vector<std::string>;

// These tests check backgrounds and overviews twice over: as plain data, and as live views on a
// session into which the data has been mirrored. Small builders write the starting values out
// field by field, an Opened helper mirrors them and hands out views, and the tests then compare
// getters, clock times, ids taken and error texts. Changes made through one live view are expected
// in the others, while a view at time 0 keeps the first state. The last tests compare the
// library's own defaults and fillers with the field names written out here.
shared_ptr<BackgroundData> DefaultBackground(const std::string& layerType = "opaque")
{
    return zdom2::make_shared<BackgroundData>(
        Record("background",
               {{"layerType", Enum("BackgroundLayerType", layerType)}, {"layers", Empty()}, {"styleClasses", Empty()}}),
        NoOpChangeHook);
}

shared_ptr<BackgroundLayerData> ImageLayer(double depth)
{
    // The layer starts from the shared image fields and then has its depth replaced, so tests can
    // tell layers apart by depth alone.
    const auto layer = BackgroundLayerData::Create(Layer("backgroundImage", ImageFields()), NoOpChangeHook);
    layer->SetDepth(depth);
    return layer;
}

using BackgroundOpened = Opened<IBackground, Background, BackgroundPatch>;

TEST(BackgroundTest, DefaultsAndTheLayerType)
{
    const auto data = DefaultBackground();
    EXPECT_EQ(data->GetLayerType().ToString(), "opaque");
    // With no extension fields stated, the getter gives null and not an empty set, so callers must
    // test for it. The live view below does the same.
    EXPECT_EQ(data->GetXFields(), nullptr);
    BackgroundOpened opened(*data, &MirrorBackground);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetLayerType().ToString(), "opaque");
    EXPECT_EQ(live->GetLayers()->Size(), 0u);
    EXPECT_EQ(live->GetXFields(), nullptr);

    // An unknown text keeps code 0 and its text, on both sides.
    const auto odd = DefaultBackground("multiply");
    EXPECT_EQ(odd->GetLayerType().GetCode(), 0);
    BackgroundOpened oddOpened(*odd, &MirrorBackground);
    EXPECT_EQ(oddOpened.LiveView()->GetLayerType().ToString(), "multiply");

    // Two staged sets: one stage, the second value; the clock does not move.
    live->SetLayerType(BackgroundLayerType::FromString("all-layers-full-alpha"));
    live->SetLayerType(BackgroundLayerType::FromString("fade-between-transparent-layers"));
    EXPECT_EQ(opened.Now(), 0);
    EXPECT_EQ(opened.session.GetTransientStages().size(), 1u);
    EXPECT_EQ(live->GetLayerType().ToString(), "fade-between-transparent-layers");
    // The refusal shows up as std::bad_function_call, the exception thrown when an empty
    // std::function is called, so a read-only view is told apart by exception type and not by a
    // message.
    EXPECT_THROW(opened.ReadOnlyView()->SetLayerType(BackgroundLayerType::FromString("opaque")),
                 std::bad_function_call);
    // A view at a fixed time is frozen even when its context is editable. The message names the
    // class and the id of the timeline, so the expected text is put together from the opened
    // timeline.
    EXPECT_EQ(ErrorOf([&] { zdom2::make_shared<Background>(Time(0), opened.Editable())->InternalFreeze(); }),
              "InternalFreeze() called on frozen Background with zdomId " + std::to_string(opened.timeline->zdomId));
}

TEST(BackgroundTest, LayersOfEveryKindThroughTheArray)
{
    const auto data = DefaultBackground();
    const auto layers = CreateEmptyArrayBackgroundLayerData();
    layers->PushBack(ImageLayer(10));
    layers->PushBack(BackgroundLayerData::Create(Layer("backgroundSwfGraphics", SwfFields()), NoOpChangeHook));
    // Only the depth is stated for this kind. It has no class of its own among the tags, so it
    // tests the fallback to BackgroundLayerXConstructor, on the data side and after mirroring.
    layers->PushBack(BackgroundLayerData::Create(Layer("backgroundVideo", {{"depth", Dbl(30)}}), NoOpChangeHook));
    data->SetLayers(layers);
    EXPECT_EQ(data->GetLayers()->Get(2)->GetTag(), BackgroundLayerTag::BackgroundLayerXConstructor);

    // Mirrored: 3 background fields and the extension timeline; per layer
    // its own ids (14, 16, 1 + 6 defaults + 1) and its element timeline.
    EXPECT_EQ(ZdomIdsTaken(&MirrorBackground, *data), 4 + 15 + 17 + 9);
    BackgroundOpened opened(*data, &MirrorBackground);
    const auto live = opened.LiveView();
    const auto read = live->GetLayers();
    ASSERT_EQ(read->Size(), 3u);
    EXPECT_EQ(read->Get(0)->GetTag(), BackgroundLayerTag::BackgroundImage);
    EXPECT_EQ(read->Get(1)->GetTag(), BackgroundLayerTag::BackgroundSwfGraphics);
    EXPECT_EQ(read->Get(2)->GetTag(), BackgroundLayerTag::BackgroundLayerXConstructor);
    EXPECT_EQ(read->Get(0)->GetDepth(), 10.0);
    EXPECT_EQ(read->Get(2)->GetDepth(), 30.0);
    // The video layer never stated a fade scale. The 0.002 comes from the defaults filled in for
    // it, while its stated depth of 30 is kept.
    EXPECT_EQ(read->Get(2)->GetFadeScale(), 0.002);

    // A change through the mutable layers is seen through every view; an
    // element view of a read-only getter refuses changes.
    const auto again = live->GetLayers();
    // Two calls give two view objects, so the equal depths seen below must come from shared state
    // and not from one shared view.
    EXPECT_NE(read.get(), again.get());
    const auto mutableLayers = live->GetMutableLayers();
    // This write is only staged, so it does not yet take a time of its own; the insert below
    // brings it into the count.
    mutableLayers->GetMutable(0)->SetDepth(11.0);
    // The read-only array was fetched before the change and still sees 11, so views look up the
    // current state when asked instead of keeping a copy.
    EXPECT_EQ(read->Get(0)->GetDepth(), 11.0);
    EXPECT_EQ(again->Get(0)->GetDepth(), 11.0);
    // The insert is a head state: after the staged depth's flush.
    mutableLayers->Insert(1, *ImageLayer(5));
    // The clock goes from 0 to 1 when the staged depth is flushed and from 1 to 2 for the insert.
    // Without the pending depth the insert alone would account for one step.
    EXPECT_EQ(opened.Now(), 2);
    EXPECT_EQ(read->Size(), 4u);
    // The array now has depths 10 changed to 11, then the inserted 5, then the two layers that
    // were at 1 and 2.
    EXPECT_EQ(read->Get(1)->GetDepth(), 5.0);
    // At time 0 the array still has its three layers, so the insert added a state and did not
    // rewrite the old one.
    EXPECT_EQ(zdom2::make_shared<Background>(Time(0), opened.Editable())->GetLayers()->Size(), 3u);
}

shared_ptr<OverviewData> DefaultOverview()
{
    // The first set holds the four fields the overview always lists, and the second holds the
    // phantom "usesChapters". Keeping false in the second set lets the getter answer while
    // GetXFields stays null.
    return zdom2::make_shared<OverviewData>(Record("overview",
                                                   {{"minimumScale", Nothing()},
                                                    {"smartStructure", Nothing()},
                                                    {"styleClasses", Empty()},
                                                    {"usesSmartStructure", Bool(false)}},
                                                   {{"usesChapters", Bool(false)}}),
                                            NoOpChangeHook);
}

using OverviewOpened = Opened<IOverview, Overview, OverviewPatch>;

TEST(OverviewTest, TheChapterFlagIsPhantomUntilStated)
{
    // Not stated: false on both sides, listed by neither.
    const auto plain = DefaultOverview();
    EXPECT_FALSE(plain->GetUsesChapters());
    EXPECT_FALSE(plain->GetSmartStructure()->IsJust());
    EXPECT_EQ(plain->GetXFields(), nullptr);
    OverviewOpened opened(*plain, &MirrorOverview);
    const auto live = opened.LiveView();
    EXPECT_FALSE(live->GetUsesChapters());
    EXPECT_EQ(live->GetXFields(), nullptr);
    // Five field timelines and the extension timeline.
    EXPECT_EQ(ZdomIdsTaken(&MirrorOverview, *plain), 6);

    // Set live: made present at 1, staged at 2.
    live->SetUsesChapters(true);
    EXPECT_EQ(opened.Now(), 1);
    EXPECT_TRUE(live->GetUsesChapters());
    // Being present is what puts the flag in the list: the same view gave null before the set.
    EXPECT_EQ(Names(live->GetXFields()), NameList{"usesChapters"});

    // Stated among the extension fields: true and listed on both sides.
    const auto stated = DefaultOverview();
    XFieldsData fields;
    fields.Set("usesChapters", Bool(true));
    // Stating the field puts true among the extension fields, and that value wins over the false
    // in the phantom set.
    stated->SetXFields(fields);
    EXPECT_TRUE(stated->GetUsesChapters());
    EXPECT_EQ(Names(stated->GetXFields()), NameList{"usesChapters"});
    OverviewOpened statedOpened(*stated, &MirrorOverview);
    EXPECT_TRUE(statedOpened.LiveView()->GetUsesChapters());
    EXPECT_EQ(Names(statedOpened.LiveView()->GetXFields()), NameList{"usesChapters"});

    // Stated with a text: the getter and the mirror both refuse it.
    const auto wrong = DefaultOverview();
    XFieldsData text;
    text.Set("usesChapters", Str("yes"));
    // Setting the fields does not check their types; the text is accepted here and refused only
    // when something reads it as a boolean.
    wrong->SetXFields(text);
    EXPECT_EQ(ErrorOf([&] { wrong->GetUsesChapters(); }), "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");
    SessionImpl session;
    // The mirror is called directly on a bare session so that its error can be caught. It converts
    // the flag while mirroring, so a value of the wrong type fails there and not at a later read.
    EXPECT_EQ(ErrorOf([&] { MirrorOverview(session, Time(0), *wrong); }),
              "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");
}

// Names come out in the container's own order, and the expected lists are written to match it, so
// they must stay alphabetical.
NameList SetNames(const XFieldsData& set)
{
    NameList names;
    for (const auto& entry : set.values)
        names.push_back(entry.first);
    return names;
}

// The template argument must be the value's real type, XProductData for records and
// XConstructorData for layers, because the cast is unchecked. The first list holds the ordinary
// fields and the second the phantom ones, so a field that moves from one to the other fails the
// comparison.
template <typename Value>
std::pair<NameList, NameList> FieldNames(const shared_ptr<XTypeData>& value)
{
    const auto& v = static_cast<const Value&>(*value);
    return {SetNames(*v.fields), SetNames(*v.phantomFields)};
}

TEST(BackgroundOverviewDefaultsTest, EachDefaultHoldsItsTable)
{
    using Pair = std::pair<NameList, NameList>;
    const auto background = CreateDefaultBackgroundData();
    EXPECT_EQ(static_cast<const XProductData&>(*background->GetXTypeData()).name, "background");
    EXPECT_EQ(FieldNames<XProductData>(background->GetXTypeData()),
              (Pair{{"layerType", "layers", "styleClasses"}, {}}));
    EXPECT_EQ(background->GetLayerType().ToString(), "opaque");
    EXPECT_EQ(background->GetLayers()->Size(), 0u);

    const NameList image = {"assetSourceFilename", "depth", "fadeScale", "height", "imageScaleX", "imageScaleY",
                            "isFlipped", "localToWorld", "mask", "offlineAssetId", "onlineAssetId",
                            "onlineAssetUrl", "width"};
    NameList swf = image;
    // Index 12 is the place of "width" in the 13 image names, so the two bounds names land between
    // "onlineAssetUrl" and "width" and the 15 names stay in order.
    swf.insert(swf.begin() + 12, {"swfBoundsLeft", "swfBoundsTop"});
    const auto imageLayer = CreateDefaultBackgroundImageData();
    EXPECT_EQ(FieldNames<XConstructorData>(imageLayer->GetXTypeData()), (Pair{image, {}}));
    EXPECT_EQ(FieldNames<XConstructorData>(CreateDefaultBackgroundSwfGraphicsData()->GetXTypeData()),
              (Pair{swf, {}}));
    EXPECT_EQ(imageLayer->GetDepth(), 1000.0);
    EXPECT_EQ(imageLayer->GetFadeScale(), 0.002);
    EXPECT_EQ(imageLayer->GetImageScaleY(), 1.0);
    EXPECT_EQ(imageLayer->GetLocalToWorld().scale, 1.0);
    EXPECT_FALSE(imageLayer->GetMask()->IsJust());

    const auto overview = CreateDefaultOverviewData();
    // "usesChapters" must appear in the second list only. In the first it would count as an
    // ordinary field and no longer be left out until stated.
    EXPECT_EQ(FieldNames<XProductData>(overview->GetXTypeData()),
              (Pair{{"minimumScale", "smartStructure", "styleClasses", "usesSmartStructure"}, {"usesChapters"}}));
    EXPECT_FALSE(overview->GetUsesChapters());
    EXPECT_EQ(overview->GetXFields(), nullptr);
    const auto logo = CreateDefaultLogoData();
    EXPECT_EQ(FieldNames<XProductData>(logo->GetXTypeData()),
              (Pair{{"assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl", "styleClasses"},
                    {}}));

    // Two defaults share nothing.
    CreateDefaultBackgroundData()->SetLayerType(BackgroundLayerType::FromString("all-layers-full-alpha"));
    EXPECT_EQ(background->GetLayerType().ToString(), "opaque");
}

TEST(BackgroundOverviewDefaultsTest, FillersAddTheDocumentKindAndTheChapterFlag)
{
    const auto phantom = zdom2::make_shared<XFieldsData>();
    // The second argument lists names that count as already stated, so naming the field here
    // leaves the set empty.
    AddMissingZavraFields(phantom, {"zavraType"});
    EXPECT_EQ(SetNames(*phantom), NameList{});
    phantom->Set("zavraType", Str("stale"));
    // The match is exact and respects case: "ZavraType" does not count as "zavraType", so the
    // field is filled in. The filler also overwrites what the phantom set held, here the text
    // "stale".
    AddMissingZavraFields(phantom, {"ZavraType"});
    EXPECT_EQ(SetNames(*phantom), NameList{"zavraType"});
    // The cast relies on the text having been replaced by an enum value; the two checks after it
    // read that enum's type name and value.
    const auto& kind = static_cast<const XEnumData&>(*phantom->values.at("zavraType"));
    EXPECT_EQ(kind.enumName, "ZavraType");
    EXPECT_EQ(kind.value, "kolvo");

    const auto flags = zdom2::make_shared<XFieldsData>();
    AddMissingOverviewFields(flags, {"usesChapters"});
    EXPECT_EQ(SetNames(*flags), NameList{});
    // A different name does not hold the flag back, so it is added. Only "usesChapters" appears:
    // the overview's ordinary fields are not filled into this set, though none but "minimumScale"
    // was named.
    AddMissingOverviewFields(flags, {"minimumScale"});
    EXPECT_EQ(SetNames(*flags), NameList{"usesChapters"});
}

}  // namespace background_overview_test
} // namespace zdom2
