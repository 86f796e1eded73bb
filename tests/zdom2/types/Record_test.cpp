// The generated records over the record engines: the logo of the document
// and the test schema's Dial (a record with a phantom single value, a
// phantom optional value, an enumeration, a record field and an array, as
// the overview and the root have), live over a real session and as data.
// Every field's expectation is written out below from the record rules
// (default, staged or head state, phantom or not), not read from a schema.

#include "types/RecordTestSupport.h"

#include "zdom2/mirror/MirrorDial.h"
#include "zdom2/mirror/MirrorLogo.h"
#include "zdom2/types/ArrayTokenData.h"
#include "zdom2/types/Dial.h"
#include "zdom2/types/DialData.h"
#include "zdom2/types/KnobData.h"
#include "zdom2/types/Logo.h"
#include "zdom2/types/LogoData.h"
#include "zdom2/types/MaybeDoubleData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/MaybeTransform2DData.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace zdom2 {

// Found by argument-dependent lookup from the shared text helpers.
inline std::string Text(const IKnob& v)
{
    return "turns " + std::to_string(v.GetTurns()) + ", label " + record_testing::Text(v.GetLabel());
}

namespace record_test {

using namespace record_testing;
using test_support::ErrorOf;

// The default logo: all five fields present, no phantom field.
shared_ptr<LogoData> DefaultLogo()
{
    return zdom2::make_shared<LogoData>(
        Record("logo", {{"assetSourceFilename", Nothing()}, {"offlineAssetId", Nothing()},
                        {"onlineAssetId", Nothing()}, {"onlineAssetUrl", Nothing()}, {"styleClasses", Empty()}}),
        NoOpChangeHook);
}

shared_ptr<KnobData> KnobValue(int turns)
{
    return zdom2::make_shared<KnobData>(Record("knob", {{"turns", Int(turns)}}, {{"label", Nothing()}}),
                                        NoOpChangeHook);
}

// The default dial: its vanilla fields present, its two phantom fields
// among the phantom fields with their defaults.
shared_ptr<DialData> DefaultDial()
{
    return zdom2::make_shared<DialData>(
        Record("dial",
               {{"fill", Enum("FillType", "solid")}, {"knob", KnobValue(0)->GetXTypeData()}, {"marks", Empty()},
                {"reading", Nothing()}, {"spin", Bool(false)}},
               {{"memo", Nothing()}, {"tracked", Bool(false)}}),
        NoOpChangeHook);
}

shared_ptr<ArrayTokenData> Tokens(int count)
{
    const auto tokens = CreateEmptyArrayTokenData();
    for (int i = 0; i < count; ++i)
        tokens->PushBack("t" + std::to_string(i));
    return tokens;
}

std::string TokensText(int count) { return Text(*Tokens(count)); }

// One field of a record type: what it reads when the document does not
// state it, whether a live set is staged (single values and optional single
// values) or records a head state, whether it is phantom; how to read it,
// set it to the i-th test value live and as data, and that value's text.
template <typename I, typename L, typename D>
struct FieldRow {
    std::string field;
    std::string defaultText;
    bool staged;
    bool phantom;
    std::function<std::string(const I&)> read;
    std::function<void(L&, int)> setLive;
    std::function<void(D&, int)> setData;
    std::function<std::string(int)> text;
};

using LogoRow = FieldRow<ILogo, Logo, LogoData>;
using DialRow = FieldRow<IDial, Dial, DialData>;

// The four asset fields differ in their accessors only.
template <typename Get, typename SetLive, typename SetData>
LogoRow AssetRow(const std::string& field, Get get, SetLive setLive, SetData setData)
{
    const auto value = [field](int i) { return CreateJustMaybeStringData(field + " " + std::to_string(i)); };
    return {field, "nothing", true, false, [get](const ILogo& v) { return Text(get(v)); },
            [=](Logo& v, int i) { setLive(v, *value(i)); }, [=](LogoData& v, int i) { setData(v, value(i)); },
            [=](int i) { return Text(*value(i)); }};
}

// Part of the logo's table: four optional strings staged, the style
// classes a head state; every default is a present field.
std::vector<LogoRow> LogoRows()
{
    return {
        AssetRow(
            "assetSourceFilename", [](const ILogo& v) { return v.GetAssetSourceFilename(); },
            [](Logo& v, const IMaybeString& x) { v.SetAssetSourceFilename(x); },
            [](LogoData& v, const shared_ptr<MaybeStringData>& x) { v.SetAssetSourceFilename(x); }),
        AssetRow(
            "offlineAssetId", [](const ILogo& v) { return v.GetOfflineAssetId(); },
            [](Logo& v, const IMaybeString& x) { v.SetOfflineAssetId(x); },
            [](LogoData& v, const shared_ptr<MaybeStringData>& x) { v.SetOfflineAssetId(x); }),
        AssetRow(
            "onlineAssetId", [](const ILogo& v) { return v.GetOnlineAssetId(); },
            [](Logo& v, const IMaybeString& x) { v.SetOnlineAssetId(x); },
            [](LogoData& v, const shared_ptr<MaybeStringData>& x) { v.SetOnlineAssetId(x); }),
        AssetRow(
            "onlineAssetUrl", [](const ILogo& v) { return v.GetOnlineAssetUrl(); },
            [](Logo& v, const IMaybeString& x) { v.SetOnlineAssetUrl(x); },
            [](LogoData& v, const shared_ptr<MaybeStringData>& x) { v.SetOnlineAssetUrl(x); }),
        {"styleClasses", "[]", false, false, [](const ILogo& v) { return Text(v.GetStyleClasses()); },
         [](Logo& v, int i) { v.SetStyleClasses(*Tokens(i)); },
         [](LogoData& v, int i) { v.SetStyleClasses(Tokens(i)); }, TokensText},
    };
}

FillType Fill(int i) { return FillType::FromString(i == 1 ? "linear" : i == 2 ? "radial" : "fill " + std::to_string(i)); }
zavra::Transform2D Reading(int i) { return {double(i), -double(i), 2.0, 0.25}; }

std::vector<DialRow> DialRows()
{
    return {
        {"fill", "solid (3)", true, false, [](const IDial& v) { return Text(v.GetFill()); },
         [](Dial& v, int i) { v.SetFill(Fill(i)); }, [](DialData& v, int i) { v.SetFill(Fill(i)); },
         [](int i) { return Text(Fill(i)); }},
        {"knob", "turns 0, label nothing", false, false, [](const IDial& v) { return Text(v.GetKnob()); },
         [](Dial& v, int i) { v.SetKnob(*KnobValue(i)); }, [](DialData& v, int i) { v.SetKnob(KnobValue(i)); },
         [](int i) { return Text(*KnobValue(i)); }},
        {"marks", "[]", false, false, [](const IDial& v) { return Text(v.GetMarks()); },
         [](Dial& v, int i) { v.SetMarks(*Tokens(i)); }, [](DialData& v, int i) { v.SetMarks(Tokens(i)); },
         TokensText},
        {"memo", "nothing", true, true, [](const IDial& v) { return Text(v.GetMemo()); },
         [](Dial& v, int i) { v.SetMemo(*CreateJustMaybeDoubleData(i + 0.5)); },
         [](DialData& v, int i) { v.SetMemo(CreateJustMaybeDoubleData(i + 0.5)); },
         [](int i) { return Text(*CreateJustMaybeDoubleData(i + 0.5)); }},
        {"reading", "nothing", true, false, [](const IDial& v) { return Text(v.GetReading()); },
         [](Dial& v, int i) { v.SetReading(*CreateJustMaybeTransform2DData(Reading(i))); },
         [](DialData& v, int i) { v.SetReading(CreateJustMaybeTransform2DData(Reading(i))); },
         [](int i) { return Text(*CreateJustMaybeTransform2DData(Reading(i))); }},
        {"spin", "false", true, false, [](const IDial& v) { return Text(v.GetSpin()); },
         [](Dial& v, int i) { v.SetSpin(i % 2 == 1); }, [](DialData& v, int i) { v.SetSpin(i % 2 == 1); },
         [](int i) { return Text(i % 2 == 1); }},
        {"tracked", "false", true, true, [](const IDial& v) { return Text(v.GetTracked()); },
         [](Dial& v, int i) { v.SetTracked(i % 2 == 1); }, [](DialData& v, int i) { v.SetTracked(i % 2 == 1); },
         [](int i) { return Text(i % 2 == 1); }},
    };
}

// Every row of a type's table, live over a session and as data: the
// default, sets at the times the rules give (a phantom field first made
// present at the next time), a second staged set replacing the first,
// freezing keeping old values, refusals that change nothing.
template <typename Row, typename Live, typename Data, typename Interface>
void CheckFieldTable(const std::vector<Row>& rows, shared_ptr<Data> (*makeDefault)(),
                     shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const Interface&))
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        const shared_ptr<Data> data = makeDefault();
        EXPECT_EQ(row.read(*data), row.defaultText);
        Opened<Interface, Live, typename Live::Patch> opened(*data, mirror);
        const auto live = opened.LiveView();
        EXPECT_EQ(row.read(*live), row.defaultText);
        const auto atStart = live->InternalFreeze();
        ASSERT_EQ(opened.Now(), 0);

        row.setLive(*live, 1);
        const int promotion = row.phantom ? 1 : 0;
        EXPECT_EQ(opened.changes, 1);
        EXPECT_EQ(row.read(*live), row.text(1));
        EXPECT_EQ(row.read(*atStart), row.defaultText);
        EXPECT_EQ(opened.Now(), promotion + (row.staged ? 0 : 1));
        EXPECT_EQ(opened.session.HasTransientStages(), row.staged);

        row.setLive(*live, 2);
        EXPECT_EQ(row.read(*live), row.text(2));
        EXPECT_EQ(opened.Now(), promotion + (row.staged ? 0 : 2));
        EXPECT_EQ(opened.session.GetTransientStages().size(), row.staged ? 1u : 0u);

        const auto frozen = live->InternalFreeze();
        EXPECT_EQ(opened.Now(), promotion + (row.staged ? 1 : 2));
        EXPECT_FALSE(opened.session.HasTransientStages());
        row.setLive(*live, 3);
        EXPECT_EQ(row.read(*frozen), row.text(2));
        EXPECT_EQ(row.read(*live), row.text(3));

        // Refusals: a frozen view, a view from a read-only getter.
        const int now = opened.Now();
        EXPECT_EQ(ErrorOf([&] { row.setLive(*frozen, 1); }), "SetProductField called on frozen object");
        EXPECT_THROW(row.setLive(*opened.ReadOnlyView(), 1), std::bad_function_call);
        EXPECT_EQ(opened.Now(), now);
        EXPECT_EQ(row.read(*live), row.text(3));

        // Data: the setter stores the value among the present fields.
        row.setData(*data, 4);
        EXPECT_EQ(row.read(*data), row.text(4));
        // A phantom field set is an extension field (not a property).
        EXPECT_EQ(Names(data->GetXFields()), row.phantom ? std::vector<std::string>{row.field}
                                                         : std::vector<std::string>{});
    }
}

TEST(RecordTest, LogoFieldsLiveAndAsData)
{
    CheckFieldTable<LogoRow, Logo>(LogoRows(), &DefaultLogo, &MirrorLogo);
}

TEST(RecordTest, DialFieldsLiveAndAsData)
{
    CheckFieldTable<DialRow, Dial>(DialRows(), &DefaultDial, &MirrorDial);
}

// Random values of every field, data -> session -> live: the live view at
// NOW and frozen at 0 read what the data reads.
template <typename Row, typename Live, typename Data, typename Interface>
void CheckRoundTrip(const std::vector<Row>& rows, shared_ptr<Data> (*makeDefault)(),
                    shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const Interface&))
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        const shared_ptr<Data> data = makeDefault();
        for (const Row& row : rows)
            if (random() % 3 != 0)
                row.setData(*data, static_cast<int>(random() % 5));
        Opened<Interface, Live, typename Live::Patch> opened(*data, mirror);
        const auto live = opened.LiveView();
        const auto frozen = zdom2::make_shared<Live>(Time(0), opened.Editable());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.field);
            EXPECT_EQ(row.read(*live), row.read(*data));
            EXPECT_EQ(row.read(*frozen), row.read(*data));
        }
        EXPECT_EQ(Names(live->GetXFields()), Names(data->GetXFields()));
    }
}

TEST(RecordTest, DataSessionLiveRoundTripReadsEqual)
{
    CheckRoundTrip<LogoRow, Logo>(LogoRows(), &DefaultLogo, &MirrorLogo);
    CheckRoundTrip<DialRow, Dial>(DialRows(), &DefaultDial, &MirrorDial);
}

TEST(RecordTest, ExtensionFieldsAreNullUnlessThereAreSome)
{
    // No extension field: null on both sides.
    const auto logo = DefaultLogo();
    EXPECT_EQ(logo->GetXFields(), nullptr);
    Opened<ILogo, Logo, LogoPatch> plain(*logo, &MirrorLogo);
    EXPECT_EQ(plain.LiveView()->GetXFields(), nullptr);
    EXPECT_EQ(plain.LiveView()->GetMutableXFields(), nullptr);
    // The context's flag makes a view even without one, and lists the
    // declared fields too.
    EXPECT_EQ(Names(plain.LiveView(true)->GetXFields()),
              (std::vector<std::string>{"assetSourceFilename", "offlineAssetId", "onlineAssetId", "onlineAssetUrl",
                                        "styleClasses"}));

    // One extension field: listed by both, the properties withheld.
    XFieldsData extra;
    extra.Set("zLegacy", Str("kept"));
    logo->SetXFields(extra);
    EXPECT_EQ(Names(logo->GetXFields()), std::vector<std::string>{"zLegacy"});
    Opened<ILogo, Logo, LogoPatch> extended(*logo, &MirrorLogo);
    EXPECT_EQ(Names(extended.LiveView()->GetXFields()), std::vector<std::string>{"zLegacy"});

    // A phantom field made present by a live setter: the live view is no
    // longer null although the document stated no extension field.
    Opened<IDial, Dial, DialPatch> dial(*DefaultDial(), &MirrorDial);
    const auto live = dial.LiveView();
    EXPECT_EQ(live->GetXFields(), nullptr);
    live->SetTracked(true);
    EXPECT_EQ(Names(live->GetXFields()), std::vector<std::string>{"tracked"});
    // At time 0 it was still phantom.
    EXPECT_EQ(zdom2::make_shared<Dial>(Time(0), dial.Editable())->GetXFields(), nullptr);
}

TEST(RecordTest, MutableGettersFlagTheChildOfAPhantomFieldOnly)
{
    Opened<IDial, Dial, DialPatch> dial(*DefaultDial(), &MirrorDial);
    EXPECT_TRUE(dial.LiveView()->GetMutableMemo()->GetFields()->withVanillaFields);
    EXPECT_FALSE(dial.LiveView()->GetMutableReading()->GetFields()->withVanillaFields);
    EXPECT_TRUE(dial.LiveView(true)->GetMutableReading()->GetFields()->withVanillaFields);
}

TEST(RecordTest, AChangeThroughAMutableChildOfAPhantomFieldMakesItPresentFirst)
{
    Opened<IDial, Dial, DialPatch> dial(*DefaultDial(), &MirrorDial);
    const auto memo = dial.LiveView()->GetMutableMemo();
    EXPECT_EQ(dial.Now(), 0);  // the getter changes nothing
    memo->UpdateSelf(*CreateJustMaybeDoubleData(2.5));
    // Made present at 1, the new optional value a head state at 2.
    EXPECT_EQ(dial.Now(), 2);
    EXPECT_EQ(Text(dial.LiveView()->GetMemo()), "just 2.5");
    EXPECT_EQ(Names(dial.LiveView()->GetXFields()), std::vector<std::string>{"memo"});
    EXPECT_EQ(Text(zdom2::make_shared<Dial>(Time(1), dial.Editable())->GetMemo()), "nothing");
}

TEST(RecordTest, AFailedSetLeavesTheFieldReadable)
{
    // A value whose reading fails while it is mirrored: an optional string
    // over a text, an array over a bool. The old value stays readable at
    // NOW and the clock does not move.
    Opened<ILogo, Logo, LogoPatch> logo(*DefaultLogo(), &MirrorLogo);
    const auto live = logo.LiveView();
    live->SetOnlineAssetUrl(*CreateJustMaybeStringData("https://example.org/a.png"));
    logo.session.FlushTransientStages();
    const int now = logo.Now();
    const MaybeStringData badUrl(Str("not optional"), NoOpChangeHook);
    EXPECT_NE(ErrorOf([&] { live->SetOnlineAssetUrl(badUrl); }), "");
    const ArrayTokenData badClasses(Bool(true), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { live->SetStyleClasses(badClasses); }), "DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
    EXPECT_EQ(logo.Now(), now);
    EXPECT_EQ(Text(live->GetOnlineAssetUrl()), "just https://example.org/a.png");
    EXPECT_EQ(Text(live->GetStyleClasses()), "[]");
    // And the field takes the next good value.
    live->SetStyleClasses(*Tokens(2));
    EXPECT_EQ(Text(live->GetStyleClasses()), "[t0 t1]");
}

TEST(RecordTest, RefusalsKeepTheirOrderAndTexts)
{
    Opened<ILogo, Logo, LogoPatch> logo(*DefaultLogo(), &MirrorLogo);
    const auto live = logo.LiveView();
    const auto frozen = live->InternalFreeze();
    const int zdomId = logo.timeline->zdomId;
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen Logo with zdomId " + std::to_string(zdomId));
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*DefaultLogo()); }), "UpdateSelf called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->SetStyleClasses(*Tokens(1)); }), "SetProductField called on frozen object");
    EXPECT_EQ(logo.Now(), 0);
    EXPECT_EQ(logo.changes, 0);

    // A field the value lacks: the lookup's text, before the frozen check.
    const auto lacking = zdom2::make_shared<DialData>(Record("dial", {{"fill", Enum("FillType", "solid")}}),
                                                      NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { lacking->GetSpin(); }), "Field spin not present and has no default");
    EXPECT_EQ(ErrorOf([&] { lacking->GetMarks(); }), "Field marks not present and has no default");
    Opened<IDial, Dial, DialPatch> dial(*DefaultDial(), &MirrorDial);
    const auto record = shared_ptr<XTypeRecord>(new XProductRecord(
        "dial", zdom2::make_shared<XFieldsRecord>(),
        zdom2::make_shared<NonVanillaFieldsTimeline>(
            Time(0),
            zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(),
                                                 zdom2::make_shared<XFieldsRecord>()),
            99)));
    const auto empty = zdom2::make_shared<RecordTimeline>(Time(0), record, 100);
    const Dial bare(Time(0), zdom2::make_shared<ImplFields<DialPatch>>(empty, &dial.session));
    EXPECT_EQ(ErrorOf([&] { bare.GetSpin(); }), "GetXFieldsPrimitiveFieldTimeline: field spin not present and not phantom");
    EXPECT_EQ(ErrorOf([&] { bare.GetMarks(); }),
              "GetXFieldsNonPrimitiveFieldTimelineReadOnly: field marks not present and not phantom");
    Dial frozenBare(Time(0), zdom2::make_shared<ImplFields<DialPatch>>(empty, &dial.session));
    EXPECT_EQ(ErrorOf([&] { frozenBare.SetSpin(true); }),
              "GetXFieldsPrimitiveFieldTimeline: field spin not present and not phantom");
    EXPECT_EQ(ErrorOf([&] { frozenBare.SetMarks(*Tokens(1)); }),
              "GetXFieldsNonPrimitiveFieldTimeline: field marks not present and not phantom");

    // Values of another kind, live and as data.
    const auto wrongKinds = zdom2::make_shared<DialData>(
        Record("dial", {{"fill", Str("solid")}, {"spin", Str("yes")}}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { wrongKinds->GetFill(); }), "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(ErrorOf([&] { wrongKinds->GetSpin(); }), "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL");
    const auto fields = zdom2::make_shared<XFieldsRecord>();
    (*fields)["fill"] = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XStringRecord("solid")), 1);
    const auto wrongRecord = zdom2::make_shared<RecordTimeline>(
        Time(0), shared_ptr<XTypeRecord>(new XProductRecord("dial", fields, static_cast<const XProductRecord&>(*record).nonVanillaFields)), 2);
    const Dial wrongLive(Time(0), zdom2::make_shared<ImplFields<DialPatch>>(wrongRecord, &dial.session));
    EXPECT_EQ(ErrorOf([&] { wrongLive.GetFill(); }), "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    DialData notARecord(Str("dial"), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { notARecord.GetSpin(); }), "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    EXPECT_EQ(ErrorOf([&] { notARecord.SetSpin(true); }), "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    const auto notARecordLive = zdom2::make_shared<RecordTimeline>(Time(0), shared_ptr<XTypeRecord>(new XBoolRecord(true)), 3);
    const Dial liveNotARecord(Time(0), zdom2::make_shared<ImplFields<DialPatch>>(notARecordLive, &dial.session));
    EXPECT_EQ(ErrorOf([&] { liveNotARecord.GetSpin(); }), "ImplHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");

    // A data setter with an empty hook stores nothing.
    const auto hookless = zdom2::make_shared<DialData>(DefaultDial()->GetXTypeData(), std::function<void()>());
    EXPECT_THROW(hookless->SetSpin(true), std::bad_function_call);
    EXPECT_EQ(hookless->GetSpin(), false);
}

TEST(RecordTest, UpdateSelfReplacesTheWholeValue)
{
    Opened<IDial, Dial, DialPatch> dial(*DefaultDial(), &MirrorDial);
    const auto live = dial.LiveView();
    const auto oldKnob = live->GetKnob();
    const auto replacement = DefaultDial();
    replacement->SetSpin(true);
    replacement->SetKnob(KnobValue(5));
    live->UpdateSelf(*replacement);
    EXPECT_EQ(dial.Now(), 1);
    EXPECT_EQ(live->GetSpin(), true);
    EXPECT_EQ(Text(live->GetKnob()), "turns 5, label nothing");
    EXPECT_EQ(zdom2::make_shared<Dial>(Time(0), dial.Editable())->GetSpin(), false);
    // A child view taken before reads at NOW a closed timeline.
    EXPECT_NE(ErrorOf([&] { oldKnob->GetTurns(); }), "");
}

}  // namespace record_test
} // namespace zdom2
