// The record mirror: which map each field lands in, the zdomIds in the
// order the mirror draws them, phantom fields stated or not, extension
// fields, and failures. Counts and orders are the ones the record mirror
// rules give (fields in byte order of their names, each after the ids drawn
// inside it, the extension-field timeline last), worked out by hand.

#include "types/RecordTestSupport.h"

#include "zdom2/mirror/MirrorDial.h"
#include "zdom2/mirror/MirrorLogo.h"
#include "zdom2/mirror/MirrorTemplateInfo.h"
#include "zdom2/types/Dial.h"
#include "zdom2/types/DialData.h"
#include "zdom2/types/LogoData.h"
#include "zdom2/types/TemplateInfoData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace record_mirror_test {

using namespace record_testing;
using test_support::ErrorOf;
using Strings = std::vector<std::string>;

void DrawIds(SessionImpl& session, int count)
{
    for (int i = 0; i < count; ++i)
        session.NextZdomId();
}

const XProductRecord& Product(const shared_ptr<XTypeRecord>& record)
{
    return static_cast<const XProductRecord&>(*record);
}

const NonVanillaFields& Extension(const shared_ptr<XTypeRecord>& record, Time t = Time(0))
{
    return *Product(record).nonVanillaFields->Get(t);
}

shared_ptr<DialData> Dial(const Fields& present, const Fields& phantom)
{
    return zdom2::make_shared<DialData>(Record("dial", present, phantom), NoOpChangeHook);
}

Fields DialProperties()
{
    return {{"fill", Enum("FillType", "solid")},
            {"knob", Record("knob", {{"turns", Int(0)}}, {{"label", Nothing()}})},
            {"marks", Empty()},
            {"reading", Nothing()},
            {"spin", Bool(false)}};
}

TEST(RecordMirrorTest, TemplateInfoTakesItsIdsFieldByFieldThenItsExtensionTimeline)
{
    SessionImpl session;
    DrawIds(session, 10);
    const TemplateInfoData value(Record("templateInfo", {{"baseId", Str("b")}, {"themeId", Str("t")}}),
                                 NoOpChangeHook);
    const shared_ptr<RecordTimeline> timeline =
        MakeTimeline<ITemplateInfo>(session, MirrorFunction<ITemplateInfo>(&MirrorTemplateInfo), Time(0), value);
    const auto record = timeline->Get(Time(0));
    EXPECT_EQ(Product(record).name, "templateInfo");
    EXPECT_EQ(Product(record).fields->at("baseId")->zdomId, 10);
    EXPECT_EQ(Product(record).fields->at("themeId")->zdomId, 11);
    EXPECT_EQ(Product(record).nonVanillaFields->zdomId, 12);
    EXPECT_EQ(timeline->zdomId, 13);
}

TEST(RecordMirrorTest, LogoFieldsInByteOrderOfTheirNames)
{
    SessionImpl session;
    DrawIds(session, 3);
    const LogoData logo(Record("logo", {{"assetSourceFilename", Nothing()}, {"offlineAssetId", Just(Str("o"))},
                                        {"onlineAssetId", Nothing()}, {"onlineAssetUrl", Nothing()},
                                        {"styleClasses", Empty()}}),
                        NoOpChangeHook);
    const auto record = MirrorLogo(session, Time(4), logo);
    const auto& fields = *Product(record).fields;
    EXPECT_EQ(Product(record).name, "logo");
    EXPECT_EQ(Names(fields), (Strings{"assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
                                      "styleClasses"}));
    // The optional id "o" takes its element's id first.
    EXPECT_EQ(fields.at("assetSourceFilename")->zdomId, 3);
    EXPECT_EQ(fields.at("offlineAssetId")->zdomId, 5);
    EXPECT_EQ(fields.at("onlineAssetId")->zdomId, 6);
    EXPECT_EQ(fields.at("onlineAssetUrl")->zdomId, 7);
    EXPECT_EQ(fields.at("styleClasses")->zdomId, 8);
    EXPECT_EQ(Product(record).nonVanillaFields->zdomId, 9);
    EXPECT_TRUE(Extension(record, Time(4)).present->empty());
    EXPECT_TRUE(Extension(record, Time(4)).phantom->empty());
    // Every timeline of the run starts at the given time.
    EXPECT_EQ(ErrorOf([&] { fields.at("styleClasses")->Get(Time(3)); }).rfind("Timeline is not active", 0), 0u);
}

TEST(RecordMirrorTest, PhantomFieldsLandInThePresentMapOnlyWhenStated)
{
    struct Case {
        const char* name;
        Fields present;
        Strings expectedPresent;
        Strings expectedPhantom;
        int ids;
    };
    Fields stated = DialProperties();
    stated.emplace("tracked", Bool(true));
    Fields unknown = DialProperties();
    unknown.emplace("zExtra", Str("x"));
    // fill 1, knob 4 (label, turns, its extension timeline, itself),
    // marks, memo, reading, spin, tracked 1 each, the extension timeline 1;
    // an unknown extension field one more.
    const Case cases[] = {
        {"neither stated", DialProperties(), {}, {"memo", "tracked"}, 11},
        {"tracked stated", stated, {"tracked"}, {"memo"}, 11},
        {"unknown extension field", unknown, {"zExtra"}, {"memo", "tracked"}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionImpl session;
        const auto record = MirrorDial(session, Time(0), *Dial(c.present, {{"memo", Nothing()}, {"tracked", Bool(false)}}));
        EXPECT_EQ(Names(*Product(record).fields), (Strings{"fill", "knob", "marks", "reading", "spin"}));
        EXPECT_EQ(Names(*Extension(record).present), c.expectedPresent);
        EXPECT_EQ(Names(*Extension(record).phantom), c.expectedPhantom);
        EXPECT_EQ(session.NextZdomId(), c.ids);
        EXPECT_EQ(Product(record).nonVanillaFields->zdomId, c.ids - 1);
    }
}

TEST(RecordMirrorTest, AStatedPhantomFieldIsMirroredFromItsGetterOnce)
{
    Fields present = DialProperties();
    present.emplace("tracked", Bool(true));
    SessionImpl session;
    const auto record = MirrorDial(session, Time(0), *Dial(present, {{"memo", Nothing()}}));
    const auto tracked = Extension(record).present->at("tracked")->Get(Time(0));
    EXPECT_EQ(tracked->GetTag(), XTypeTag::BOOL);
    EXPECT_TRUE(static_cast<const XBoolRecord&>(*tracked).value);
}

TEST(RecordMirrorTest, AnAbsentPhantomFieldIsNotReadButDefaulted)
{
    // The value holds no "tracked" at all: its getter fails, yet the mirror
    // never reads it and puts the default false among the phantom fields.
    const auto lacking = Dial(DialProperties(), {{"memo", Nothing()}});
    EXPECT_EQ(ErrorOf([&] { lacking->GetTracked(); }), "Field tracked not present and has no default");
    SessionImpl session;
    const auto record = MirrorDial(session, Time(0), *lacking);
    const auto tracked = Extension(record).phantom->at("tracked")->Get(Time(0));
    EXPECT_FALSE(static_cast<const XBoolRecord&>(*tracked).value);
}

TEST(RecordMirrorTest, ALiveViewListingSchemaNamesHasThemMirroredOnce)
{
    Opened<IDial, zdom2::Dial, DialPatch> opened(*Dial(DialProperties(), {{"memo", Nothing()}, {"tracked", Bool(false)}}),
                                                 &MirrorDial);
    const auto flagged = opened.LiveView(true);
    ASSERT_EQ(Names(flagged->GetXFields()), (Strings{"fill", "knob", "marks", "reading", "spin"}));
    const auto record = MirrorDial(opened.session, Time(0), *flagged);
    EXPECT_EQ(Names(*Product(record).fields), (Strings{"fill", "knob", "marks", "reading", "spin"}));
    EXPECT_TRUE(Extension(record).present->empty());
    EXPECT_EQ(Names(*Extension(record).phantom), (Strings{"memo", "tracked"}));
}

TEST(RecordMirrorTest, AFailureEndsTheRunAndKeepsTheIdsDrawn)
{
    // A stated "tracked" holding a text: the getter's check fails the run
    // after fill, knob, marks, memo, reading and spin took their 9 ids.
    Fields present = DialProperties();
    present.emplace("tracked", Str("yes"));
    const auto value = Dial(present, {{"memo", Nothing()}});
    EXPECT_EQ(ErrorOf([&] { value->GetTracked(); }), "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");
    SessionImpl session;
    EXPECT_EQ(ErrorOf([&] { MirrorDial(session, Time(0), *value); }), "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");
    EXPECT_EQ(session.NextZdomId(), 9);
    // A value that is not a record fails on its first read.
    EXPECT_EQ(ErrorOf([&] { MirrorDial(session, Time(0), DialData(Str("dial"), NoOpChangeHook)); }),
              "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
}

}  // namespace record_mirror_test
} // namespace zdom2
