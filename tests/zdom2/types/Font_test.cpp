// The font records (face, class, family), the connector end and their
// default data, live over a real session and as data: enumeration texts
// kept as written, staged and head-state sets, the family's face array
// views, refusals with their texts, and the identity numbers their mirrors
// take. Expectations are written out from the font record rules.

#include "types/RecordTestSupport.h"

#include "zdom2/defaults/DefaultFontData.h"
#include "zdom2/mirror/MirrorArrayFontClass.h"
#include "zdom2/mirror/MirrorArrayFontFace.h"
#include "zdom2/mirror/MirrorArrayFontFamily.h"
#include "zdom2/mirror/MirrorConnectorEnd.h"
#include "zdom2/mirror/MirrorFontClass.h"
#include "zdom2/mirror/MirrorFontFace.h"
#include "zdom2/mirror/MirrorFontFamily.h"
#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/types/ArrayFontClassData.h"
#include "zdom2/types/ArrayFontFace.h"
#include "zdom2/types/ArrayFontFamilyData.h"
#include "zdom2/types/ConnectorEnd.h"
#include "zdom2/types/ConnectorEndData.h"
#include "zdom2/types/FontClass.h"
#include "zdom2/types/FontFace.h"
#include "zdom2/types/FontFamily.h"
#include "zdom2/types/MaybeStringData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace font_test {

using namespace record_testing;
using test_support::AdvanceTo;
using test_support::ErrorOf;

using OpenedFace = Opened<IFontFace, FontFace, FontFacePatch>;
using OpenedClass = Opened<IFontClass, FontClass, FontClassPatch>;
using OpenedFamily = Opened<IFontFamily, FontFamily, FontFamilyPatch>;

using record_testing::Text;
std::string Text(const FontStyle& v) { return v.ToString() + " (" + std::to_string(v.GetCode()) + ")"; }
std::string Text(const FontWeight& v) { return v.ToString() + " (" + std::to_string(v.GetCode()) + ")"; }

const XProductRecord& Product(const shared_ptr<XTypeRecord>& record)
{
    return static_cast<const XProductRecord&>(*record);
}

// The enumeration text a session record holds for a field at NOW.
std::string SessionEnumText(const OpenedFace& opened, const std::string& field)
{
    const auto record = opened.timeline->Get(Time::NOW);
    const auto value = Product(record).fields->at(field)->Get(Time::NOW);
    const auto& e = static_cast<const XEnumRecord&>(*value);
    return e.name + " " + e.value;
}

TEST(FontTest, DefaultsHoldEveryFieldPresentAndNoPhantom)
{
    const auto face = CreateDefaultFontFaceData("");
    const auto cls = CreateDefaultFontClassData("heading");
    const auto faces = CreateEmptyArrayFontFaceData();
    const auto family = CreateDefaultFontFamilyData(faces);
    const auto sound = CreateDefaultSoundData();

    EXPECT_EQ(face->GetFontSrc(), "");
    EXPECT_EQ(Text(face->GetFontStyle()), "normal (2)");
    EXPECT_EQ(Text(face->GetFontWeight()), "normal (2)");
    EXPECT_EQ(cls->GetName(), "heading");
    EXPECT_EQ(cls->GetFontFamily(), "default");
    EXPECT_EQ(Text(cls->GetFontStyle()), "normal (2)");
    EXPECT_EQ(Text(cls->GetFontWeight()), "normal (2)");
    EXPECT_EQ(family->GetName(), "default");
    EXPECT_EQ(family->GetFontFaces()->Size(), 0u);
    EXPECT_EQ(sound->GetMediaLength(), 0);
    for (const auto& optional : {sound->GetAssetSourceFilename(), sound->GetAudioType(), sound->GetOfflineAssetId(),
                                 sound->GetOnlineAssetId(), sound->GetOnlineAssetUrl()})
        EXPECT_EQ(Text(optional), "nothing");

    // No extension fields and no phantom fields anywhere.
    const std::vector<std::pair<shared_ptr<XTypeData>, std::vector<std::string>>> records = {
        {face->GetXTypeData(), {"fontSrc", "fontStyle", "fontWeight"}},
        {cls->GetXTypeData(), {"fontFamily", "fontStyle", "fontWeight", "name"}},
        {family->GetXTypeData(), {"fontFaces", "name"}},
        {sound->GetXTypeData(),
         {"assetSourceFilename", "audioType", "mediaLength", "offlineAssetId", "onlineAssetId", "onlineAssetUrl"}},
    };
    for (const auto& [value, names] : records) {
        const auto& product = static_cast<const XProductData&>(*value);
        EXPECT_EQ(product.fields->GetFieldNames(), names);
        EXPECT_TRUE(product.phantomFields->GetFieldNames().empty());
    }
    EXPECT_EQ(face->GetXFields(), nullptr);
    EXPECT_EQ(cls->GetXFields(), nullptr);
    EXPECT_EQ(family->GetXFields(), nullptr);

    // The family holds the very array: a face pushed later is the family's.
    faces->PushBack(CreateDefaultFontFaceData("a.ttf"));
    ASSERT_EQ(family->GetFontFaces()->Size(), 1u);
    EXPECT_EQ(family->GetFontFaces()->Get(0)->GetFontSrc(), "a.ttf");

    // Two calls share nothing.
    const auto other = CreateDefaultFontFamilyData(CreateEmptyArrayFontFaceData());
    other->SetName("serif");
    EXPECT_EQ(family->GetName(), "default");
    const auto otherSound = CreateDefaultSoundData();
    otherSound->SetMediaLength(7);
    EXPECT_EQ(sound->GetMediaLength(), 0);
}

// A text outside the enumeration keeps code 0 and its text on every path:
// data read, mirror, live read, set back (data and live) and the session's
// record. Case counts: "Italic" is such a text too.
TEST(FontTest, UnknownEnumerationTextsSurviveUnchanged)
{
    for (const std::string text : {"oblique", "Italic", ""}) {
        SCOPED_TRACE("'" + text + "'");
        const auto face = CreateDefaultFontFaceData("f.ttf");
        face->SetXFields(*FieldSet({{"fontStyle", Enum("FontStyle", text)}, {"fontWeight", Enum("FontWeight", text)}}));
        EXPECT_EQ(face->GetFontStyle().GetCode(), 0);
        EXPECT_EQ(face->GetFontStyle().ToString(), text);
        EXPECT_EQ(face->GetFontWeight().GetCode(), 0);

        face->SetFontStyle(face->GetFontStyle());
        const auto& stored = static_cast<const XEnumData&>(
            *static_cast<const XProductData&>(*face->GetXTypeData()).fields->values.at("fontStyle"));
        EXPECT_EQ(stored.enumName, "FontStyle");
        EXPECT_EQ(stored.value, text);

        OpenedFace opened(*face, &MirrorFontFace);
        EXPECT_EQ(SessionEnumText(opened, "fontStyle"), "FontStyle " + text);
        const auto live = opened.LiveView();
        EXPECT_EQ(Text(live->GetFontStyle()), text + " (0)");
        EXPECT_EQ(Text(live->GetFontWeight()), text + " (0)");
        live->SetFontWeight(live->GetFontWeight());
        EXPECT_EQ(Text(live->GetFontWeight()), text + " (0)");
        EXPECT_EQ(Text(opened.ReadOnlyView()->GetFontWeight()), text + " (0)");
    }

    // Known texts read as their codes and are written back as the table's.
    const auto cls = CreateDefaultFontClassData("c");
    cls->SetXFields(*FieldSet({{"fontStyle", Enum("FontStyle", "italic")}, {"fontWeight", Enum("Other", "bold")}}));
    EXPECT_EQ(Text(cls->GetFontStyle()), "italic (1)");
    EXPECT_EQ(Text(cls->GetFontWeight()), "bold (1)");   // the stored type name is not compared
    cls->SetFontWeight(FontWeight::FromString("bold"));
    const auto& weight = static_cast<const XEnumData&>(
        *static_cast<const XProductData&>(*cls->GetXTypeData()).fields->values.at("fontWeight"));
    EXPECT_EQ(weight.enumName + " " + weight.value, "FontWeight bold");
}

TEST(FontTest, PrimitiveSetsAreStagedAndReplaceEachOther)
{
    OpenedFace opened(*CreateDefaultFontFaceData("a.ttf"), &MirrorFontFace);
    AdvanceTo(opened.session, 3);
    const auto live = opened.LiveView();
    const auto before = live->InternalFreeze();
    live->SetFontSrc("b.ttf");
    EXPECT_EQ(opened.Now(), 3);
    EXPECT_EQ(live->GetFontSrc(), "b.ttf");
    live->SetFontSrc("c.ttf");
    EXPECT_EQ(opened.Now(), 3);
    EXPECT_EQ(opened.changes, 2);
    opened.session.FlushTransientStages();
    EXPECT_EQ(opened.Now(), 4);
    EXPECT_EQ(live->GetFontSrc(), "c.ttf");
    EXPECT_EQ(before->GetFontSrc(), "a.ttf");
    // The staged value replaced the first: one frame at 4, no frame for b.
    const auto field = Product(opened.timeline->Get(Time::NOW)).fields->at("fontSrc");
    EXPECT_EQ(static_cast<const XStringRecord&>(*field->Get(Time(3))).value, "a.ttf");
    EXPECT_EQ(static_cast<const XStringRecord&>(*field->Get(Time(4))).value, "c.ttf");

    // A class name is staged as well.
    OpenedClass cls(*CreateDefaultFontClassData("x"), &MirrorFontClass);
    cls.LiveView()->SetName("y");
    EXPECT_EQ(cls.Now(), 0);
    EXPECT_EQ(cls.LiveView()->GetName(), "y");
}

TEST(FontTest, RefusalsAndTheirTexts)
{
    // Reading a field that is neither present nor phantom.
    const auto bare = zdom2::make_shared<FontFaceData>(
        Record("fontFace", {{"fontStyle", Enum("FontStyle", "normal")}, {"fontWeight", Str("bold")}}),
        NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { bare->GetFontSrc(); }), "Field fontSrc not present and has no default");
    EXPECT_EQ(ErrorOf([&] { bare->GetFontWeight(); }), "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM");
    // Into the session as a generic value (the typed mirror would refuse).
    SessionImpl session;
    const auto timeline = MakeXTypeTimeline(session, Time(0), ToXType(bare->GetXTypeData()));
    int changes = 0;
    const auto live = zdom2::make_shared<FontFace>(
        Time::NOW, zdom2::make_shared<ImplFields<FontFacePatch>>(timeline, &session, [&changes] { ++changes; },
                                                                 CreatePatch<shared_ptr<FontFacePatch>>(), false));
    EXPECT_EQ(ErrorOf([&] { live->GetFontSrc(); }),
              "GetXFieldsPrimitiveFieldTimeline: field fontSrc not present and not phantom");
    EXPECT_EQ(ErrorOf([&] { live->SetFontSrc("x"); }),
              "GetXFieldsPrimitiveFieldTimeline: field fontSrc not present and not phantom");
    EXPECT_EQ(ErrorOf([&] { live->GetFontWeight(); }), "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    EXPECT_EQ(changes, 0);

    // A frozen view refuses sets after the look-up and keeps the value.
    OpenedFace opened(*CreateDefaultFontFaceData("a"), &MirrorFontFace);
    const auto frozen = opened.LiveView()->InternalFreeze();
    EXPECT_EQ(ErrorOf([&] { frozen->SetFontStyle(FontStyle::Italic()); }), "SetProductField called on frozen object");
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*bare); }), "UpdateSelf called on frozen object");
    EXPECT_EQ(Text(opened.LiveView()->GetFontStyle()), "normal (2)");
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen FontFace with zdomId " + std::to_string(opened.timeline->zdomId));
    EXPECT_EQ(opened.changes, 0);

    // An empty change hook: the data setter stores nothing; SetXFields
    // runs no hook.
    FontFaceData silent(CreateDefaultFontFaceData("a")->GetXTypeData(), {});
    EXPECT_THROW(silent.SetFontStyle(FontStyle::Italic()), std::bad_function_call);
    EXPECT_EQ(Text(silent.GetFontStyle()), "normal (2)");
    FontFaceData(silent.GetXTypeData(), {}).SetXFields(*FieldSet({{"fontSrc", Str("b")}}));
    EXPECT_EQ(silent.GetFontSrc(), "b");

    // A read-only view's setters pass the frozen check, then meet the
    // empty hook.
    EXPECT_THROW(opened.ReadOnlyView()->SetFontStyle(FontStyle::Italic()), std::bad_function_call);
}

TEST(FontTest, FamilyFaceArrayViews)
{
    const auto faces = CreateEmptyArrayFontFaceData();
    faces->PushBack(CreateDefaultFontFaceData("r.ttf"));
    const auto family = CreateDefaultFontFamilyData(faces);

    // The data view of the faces is for reading only.
    const auto view = family->GetFontFaces();
    EXPECT_THROW(static_cast<ArrayFontFaceData&>(*view).PushBack(CreateDefaultFontFaceData("x.ttf")),
                 std::bad_function_call);
    EXPECT_EQ(family->GetFontFaces()->Size(), 1u);

    // Set with an array that has its own hook: later pushes reach the family.
    const auto replacement = CreateEmptyArrayFontFaceData();
    family->SetFontFaces(replacement);
    replacement->PushBack(CreateDefaultFontFaceData("b.ttf"));
    ASSERT_EQ(family->GetFontFaces()->Size(), 1u);
    EXPECT_EQ(family->GetFontFaces()->Get(0)->GetFontSrc(), "b.ttf");

    OpenedFamily opened(*family, &MirrorFontFamily);
    AdvanceTo(opened.session, 2);
    const auto live = opened.LiveView();
    const auto a = live->GetFontFaces();
    const auto b = live->GetFontFaces();
    EXPECT_NE(a.get(), b.get());
    live->GetMutableFontFaces()->PushBack(*CreateDefaultFontFaceData("c.ttf"));
    EXPECT_EQ(a->Size(), 2u);
    EXPECT_EQ(b->Get(1)->GetFontSrc(), "c.ttf");
    // Faces read through the read-only view refuse edits.
    EXPECT_THROW(static_cast<FontFace&>(*a->Get(0)).SetFontSrc("z"), std::bad_function_call);

    // The name is staged; the array is a new head state (+1, +2 while a
    // stage is pending).
    const int t = opened.Now();
    live->SetName("serif");
    EXPECT_EQ(opened.Now(), t);
    live->SetFontFaces(*CreateEmptyArrayFontFaceData());
    EXPECT_EQ(opened.Now(), t + 2);
    EXPECT_EQ(live->GetFontFaces()->Size(), 0u);
    live->SetFontFaces(*faces);
    EXPECT_EQ(opened.Now(), t + 3);
    EXPECT_EQ(live->GetName(), "serif");
}

TEST(FontTest, ConnectorEndTarget)
{
    const auto end = zdom2::make_shared<ConnectorEndData>(Record("connectorEnd", {{"target", Int(0)}}),
                                                          NoOpChangeHook);
    end->SetTarget("obj-1");
    EXPECT_EQ(end->GetTarget(), "obj-1");
    EXPECT_EQ(end->GetXFields(), nullptr);
    end->SetXFields(*FieldSet({{"note", Str("n")}}));
    EXPECT_EQ(Names(end->GetXFields()), std::vector<std::string>{"note"});

    const ConnectorEndData stringTarget(Record("connectorEnd", {{"target", Str("obj-1")}}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { stringTarget.GetTarget(); }), "XConvert::CheckXRef: GetTag() != XTypeTag::REF");
    const ConnectorEndData none(Record("connectorEnd", {}), NoOpChangeHook);
    EXPECT_EQ(ErrorOf([&] { none.GetTarget(); }), "Field target not present and has no default");

    Opened<IConnectorEnd, ConnectorEnd, ConnectorEndPatch> opened(*end, &MirrorConnectorEnd);
    const auto live = opened.LiveView();
    EXPECT_EQ(live->GetTarget(), "obj-1");
    live->SetTarget("obj-2");
    EXPECT_EQ(opened.Now(), 0);
    EXPECT_EQ(live->GetTarget(), "obj-2");
    const auto& field = *Product(opened.timeline->Get(Time::NOW)).fields->at("target")->Get(Time::NOW);
    EXPECT_EQ(field.GetTag(), XTypeTag::REF);
    EXPECT_EQ(ErrorOf([&] { live->InternalFreeze()->SetTarget("x"); }), "SetProductField called on frozen object");
}

// Identity numbers the font mirrors take, written from the mirror rules:
// fields in table order, each after what is inside it, the extension
// timeline last; an element timeline after its record's.
TEST(FontTest, MirrorsTakeTheirIdentityNumbersInPostOrder)
{
    const auto faceArray = [](int n) {
        const auto faces = CreateEmptyArrayFontFaceData();
        for (int i = 0; i < n; ++i)
            faces->PushBack(CreateDefaultFontFaceData("f" + std::to_string(i)));
        return faces;
    };
    EXPECT_EQ(ZdomIdsTaken(&MirrorFontClass, *CreateDefaultFontClassData("c")), 5);
    EXPECT_EQ(ZdomIdsTaken(&MirrorFontFace, *CreateDefaultFontFaceData("f")), 4);
    for (int n : {0, 1, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ZdomIdsTaken(&MirrorFontFamily, *CreateDefaultFontFamilyData(faceArray(n))), 5 * n + 3);
        EXPECT_EQ(ZdomIdsTaken(&MirrorArrayFontFace, *faceArray(n)), 5 * n);
        const auto classes = CreateEmptyArrayFontClassData();
        for (int i = 0; i < n; ++i)
            classes->PushBack(CreateDefaultFontClassData("c"));
        EXPECT_EQ(ZdomIdsTaken(&MirrorArrayFontClass, *classes), 6 * n);
    }
    const auto families = CreateEmptyArrayFontFamilyData();
    families->PushBack(CreateDefaultFontFamilyData(faceArray(2)));
    families->PushBack(CreateDefaultFontFamilyData(faceArray(0)));
    EXPECT_EQ(ZdomIdsTaken(&MirrorArrayFontFamily, *families), (5 * 2 + 4) + (5 * 0 + 4));

    // Order inside a class, with two extension fields, one of them a
    // schema name mirrored once only.
    SessionImpl session;
    const auto cls = CreateDefaultFontClassData("c");
    cls->SetXFields(*FieldSet({{"zeta", Str("z")}, {"alpha", Int(1)}}));
    const auto record = MirrorFontClass(session, Time(0), *cls);
    const auto& product = Product(record);
    EXPECT_EQ(Names(*product.fields), (std::vector<std::string>{"fontFamily", "fontStyle", "fontWeight", "name"}));
    std::vector<int> ids;
    for (const char* name : {"fontFamily", "fontStyle", "fontWeight", "name"})
        ids.push_back(product.fields->at(name)->zdomId);
    const auto& present = *product.nonVanillaFields->Get(Time(0))->present;
    ids.push_back(present.at("alpha")->zdomId);
    ids.push_back(present.at("zeta")->zdomId);
    ids.push_back(product.nonVanillaFields->zdomId);
    EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(product.nonVanillaFields->Get(Time(0))->phantom->empty());
}

}  // namespace font_test
} // namespace zdom2
