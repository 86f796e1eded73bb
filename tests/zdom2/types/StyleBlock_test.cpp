// The style block live over a real session and as data: each of its 21
// optional properties read four ways (value with presence test, optional
// view, optional value, and on the live side the value through the
// settable view) and set three ways (plain value, optional value, clear);
// its three phantom properties, which a document can state only among the
// extension fields; and the refusals with their texts. The property table
// below is written from the style block's schema (names, kinds, which three
// are phantom), not read from the generated code.

#include "types/RecordTestSupport.h"

#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/mirror/MirrorStyleBlock.h"
#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/types/MaybeBoolData.h"
#include "zdom2/types/MaybeColorData.h"
#include "zdom2/types/MaybeDoubleData.h"
#include "zdom2/types/MaybeFillTypeData.h"
#include "zdom2/types/MaybeStringData.h"
#include "zdom2/types/StyleBlock.h"
#include "zdom2/types/StyleBlockData.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace zdom2 {
namespace style_block_test {

using namespace record_testing;
using test_support::AdvanceTo;
using test_support::ErrorOf;
using OpenedBlock = Opened<IStyleBlock, StyleBlock, StyleBlockPatch>;

// Streaming gives the short form, "0.5" or "-12.25". The default precision of six significant
// digits is enough for the values used here, but two doubles that differ further down would look
// equal.
std::string ValueText(double v)
{
    std::ostringstream out;
    out << v;
    return out.str();
}
// The sample with k = 0 prints as "rgba(0.25 0.5 0.75 1)". Its components are exact in binary, so
// no rounding blurs a comparison.
std::string ValueText(const zavra::Color& c)
{
    std::ostringstream out;
    out << "rgba(" << c.r << " " << c.g << " " << c.b << " " << c.a << ")";
    return out.str();
}
// A string literal would convert to bool and land in this overload, so texts must be passed as
// std::string.
std::string ValueText(bool v) { return v ? "true" : "false"; }
// Text and code are both shown because unknown texts share code 0: "conic" gives "conic/0", and
// the code alone could not tell it from "Radial/0".
std::string ValueText(const FillType& v) { return v.ToString() + "/" + std::to_string(v.GetCode()); }
// Quoted so that a present empty string reads "just ''" and cannot be mistaken for a missing
// value.
std::string ValueText(const std::string& v) { return "'" + v + "'"; }

// Gives the same "just ..." or "nothing" form as ViewText and the Has-then-Get lambdas, so
// readings taken in different ways can be compared as plain strings.
template <typename E>
std::string OptionalText(const std::optional<E>& v)
{
    return v ? "just " + ValueText(*v) : "nothing";
}
// IsJust is asked first because FromJust throws on Nothing.
template <typename M>
std::string ViewText(const shared_ptr<M>& m)
{
    return m->IsJust() ? "just " + ValueText(m->FromJust()) : "nothing";
}

// One property: its field name, whether it is phantom, its readings as
// text, its three setters on either class with a sample value (k picks one
// of two samples).
struct Property {
    std::string name;
    // Decides where the field waits in a default block, and whether GetXFields lists it once it is
    // set.
    bool phantom;
    // The readings take the interface, so one function serves both the live block and the data
    // block.
    std::function<std::string(const IStyleBlock&)> viaHas;       // Has, then Get
    std::function<std::string(const IStyleBlock&)> viaMaybe;     // the optional view
    std::function<std::string(const IStyleBlock&)> viaOptional;  // the optional value
    // Takes the live class because the settable view is not part of the shared interface.
    std::function<std::string(const StyleBlock&)> viaMutable;    // settable view, then GetMutable
    // The text a reading must give after the setter ran with the same k.
    std::function<std::string(int)> sampleText;
    std::function<void(StyleBlock&, int)> liveSetValue;
    std::function<void(StyleBlock&, int)> liveSetView;
    // Clearing stores Nothing in the field; it does not remove the field.
    std::function<void(StyleBlock&)> liveClear;
    std::function<void(StyleBlockData&, int)> dataSetValue;
    // Hands over the shared pointer itself, where the live setter takes a reference. This is how
    // the data block can store the very element it was given.
    std::function<void(StyleBlockData&, int)> dataSetView;
    std::function<void(StyleBlockData&)> dataClear;
    std::function<shared_ptr<XTypeData>(int)> sampleData;        // the generic element
    std::function<std::string(const IStyleBlock&)> get;          // Get alone (throws on Nothing)
};

// Both samples are exact in binary and print exactly, so comparing texts is as strict as comparing
// values.
double DoubleSample(int k) { return k == 0 ? 0.5 : -12.25; }
zavra::Color ColorSample(int k) { return k == 0 ? zavra::Color(0.25f, 0.5f, 0.75f, 1.0f) : zavra::Color(1, 0, 0, 0.5f); }
bool BoolSample(int k) { return k == 0; }
// "radial" has a code of its own and "conic" has none, so the second sample checks that an unknown
// text survives setting and reading.
FillType FillSample(int k) { return FillType::FromString(k == 0 ? "radial" : "conic"); }
// The second sample is empty on purpose: present and empty must stay distinct from Nothing.
std::string StringSample(int k) { return k == 0 ? "title" : ""; }

shared_ptr<XTypeData> DoubleData(int k) { return shared_ptr<XTypeData>(new XDoubleData(DoubleSample(k))); }
shared_ptr<XTypeData> ColorData(int k) { return shared_ptr<XTypeData>(new XColorData(ColorSample(k))); }
shared_ptr<XTypeData> BoolData(int k) { return shared_ptr<XTypeData>(new XBoolData(BoolSample(k))); }
// Built from the text, because the generic enumeration element is made from its text and not from
// the numeric code.
shared_ptr<XTypeData> FillData(int k) { return Enum("FillType", FillSample(k).ToString()); }
shared_ptr<XTypeData> StringData(int k) { return Str(StringSample(k)); }

// Builds one table row by pasting P into the method names and Kind into the factory name:
// PROPERTY(Alpha, "alpha", false, Double, ...) calls HasAlpha, GetAlphaMaybe, ClearAlpha and
// CreateJustMaybeDoubleData. The row is an aggregate, so the expressions must stay in the order of
// Property's members. Several neighbours have the same function type, and swapping two of those
// would still compile.
#define PROPERTY(P, field, phantom, Kind, sample, data)                                                              \
    Property                                                                                                         \
    {                                                                                                                \
        field, phantom,                                                                                              \
            [](const IStyleBlock& b) { return b.Has##P() ? "just " + ValueText(b.Get##P()) : "nothing"; },          \
            [](const IStyleBlock& b) { return ViewText(b.Get##P##Maybe()); },                                        \
            [](const IStyleBlock& b) { return OptionalText(b.Get##P##Optional()); },                                 \
            [](const StyleBlock& b) {                                                                                \
                return b.GetMutable##P##Maybe()->IsJust() ? "just " + ValueText(b.GetMutable##P()) : "nothing";     \
            },                                                                                                       \
            [](int k) { return "just " + ValueText(sample(k)); },                                                    \
            [](StyleBlock& b, int k) { b.Set##P(sample(k)); },                                                       \
            [](StyleBlock& b, int k) { b.Set##P(*CreateJustMaybe##Kind##Data(sample(k))); },                         \
            [](StyleBlock& b) { b.Clear##P(); }, [](StyleBlockData& b, int k) { b.Set##P(sample(k)); },              \
            [](StyleBlockData& b, int k) { b.Set##P(CreateJustMaybe##Kind##Data(sample(k))); },                      \
            [](StyleBlockData& b) { b.Clear##P(); }, data,                                                           \
            [](const IStyleBlock& b) { return ValueText(b.Get##P()); }                                               \
    }

const std::vector<Property>& Properties()
{
    // Rows are in alphabetical order of field name, and a new one must go in its place:
    // VanillaNames keeps this order, and the tests compare it element by element with the names a
    // block reports. The table is built once, on first use.
    static const std::vector<Property> properties = {
        PROPERTY(Alpha, "alpha", false, Double, DoubleSample, DoubleData),
        PROPERTY(AttachPadding, "attachPadding", true, Double, DoubleSample, DoubleData),
        PROPERTY(BackgroundAlpha, "backgroundAlpha", false, Double, DoubleSample, DoubleData),
        PROPERTY(BackgroundColor, "backgroundColor", false, Color, ColorSample, ColorData),
        PROPERTY(BackgroundPadding, "backgroundPadding", false, Double, DoubleSample, DoubleData),
        PROPERTY(BorderAlpha, "borderAlpha", false, Double, DoubleSample, DoubleData),
        PROPERTY(BorderColor, "borderColor", false, Color, ColorSample, ColorData),
        PROPERTY(BorderThickness, "borderThickness", false, Double, DoubleSample, DoubleData),
        PROPERTY(Color, "color", false, Color, ColorSample, ColorData),
        PROPERTY(DeprecatedBackgroundPaddingHorizontal, "deprecatedBackgroundPaddingHorizontal", true, Double,
                 DoubleSample, DoubleData),
        PROPERTY(DeprecatedBackgroundPaddingVertical, "deprecatedBackgroundPaddingVertical", true, Double,
                 DoubleSample, DoubleData),
        PROPERTY(DisplayBackground, "displayBackground", false, Bool, BoolSample, BoolData),
        PROPERTY(FillType, "fillType", false, FillType, FillSample, FillData),
        PROPERTY(FontClass, "fontClass", false, String, StringSample, StringData),
        PROPERTY(GradEndAlpha, "gradEndAlpha", false, Double, DoubleSample, DoubleData),
        PROPERTY(GradEndColor, "gradEndColor", false, Color, ColorSample, ColorData),
        PROPERTY(GradStartAlpha, "gradStartAlpha", false, Double, DoubleSample, DoubleData),
        PROPERTY(GradStartColor, "gradStartColor", false, Color, ColorSample, ColorData),
        PROPERTY(Padding, "padding", false, Double, DoubleSample, DoubleData),
        PROPERTY(Radius, "radius", false, Double, DoubleSample, DoubleData),
        PROPERTY(Thickness, "thickness", false, Double, DoubleSample, DoubleData),
    };
    return properties;
}

// The names of the properties that are not phantom, which is what a block's own field map must
// hold.
std::vector<std::string> VanillaNames()
{
    std::vector<std::string> names;
    for (const Property& p : Properties())
        if (!p.phantom)
            names.push_back(p.name);
    return names;
}

// The three readings every block offers, which must agree.
void ExpectReads(const IStyleBlock& block, const Property& p, const std::string& expected)
{
    EXPECT_EQ(p.viaHas(block), expected) << p.name;
    EXPECT_EQ(p.viaMaybe(block), expected) << p.name;
    EXPECT_EQ(p.viaOptional(block), expected) << p.name;
}

// Adds the fourth reading, through the settable view, which a data block does not have.
void ExpectLiveReads(const StyleBlock& block, const Property& p, const std::string& expected)
{
    ExpectReads(block, p, expected);
    EXPECT_EQ(p.viaMutable(block), expected) << p.name;
}

TEST(StyleBlockTest, TheDefaultBlockReadsNothingEveryWay)
{
    const auto data = CreateDefaultStyleBlockData();
    // The cast is unchecked and relies on a default style block being a record. Its present and
    // phantom fields can then be inspected apart.
    const auto& product = static_cast<const XProductData&>(*data->GetXTypeData());
    // A default block already holds an entry for each schema property, with Nothing inside. That
    // differs from a missing field, which makes a read throw.
    EXPECT_EQ(product.fields->GetFieldNames(), VanillaNames());
    EXPECT_EQ(product.phantomFields->GetFieldNames(),
              (std::vector<std::string>{"attachPadding", "deprecatedBackgroundPaddingHorizontal",
                                        "deprecatedBackgroundPaddingVertical"}));
    // Waiting phantom properties do not count as extension fields, so there is nothing to report
    // and the result is null.
    EXPECT_EQ(data->GetXFields(), nullptr);

    OpenedBlock opened(*data, &MirrorStyleBlock);
    const auto live = opened.LiveView();
    // One pass over the table covers both sides: each reading gives "nothing", while Get without a
    // presence test throws.
    for (const Property& p : Properties()) {
        ExpectReads(*data, p, "nothing");
        ExpectLiveReads(*live, p, "nothing");
        // The live side uses one text for all kinds. The data text below carries the kind in its
        // class name, so only its common tail is searched for.
        EXPECT_EQ(ErrorOf([&] { p.get(*live); }), "GetMaybePrimitiveElem called on Nothing") << p.name;
        // The data view names its class: "Maybe<Kind>Data::FromJust called on Nothing".
        EXPECT_NE(ErrorOf([&] { p.get(*data); }).find("Data::FromJust called on Nothing"), std::string::npos)
            << p.name;
    }
    // In the session the eighteen are schema fields and the three phantom
    // properties wait among the phantom extension fields.
    const auto& record = static_cast<const XProductRecord&>(*opened.timeline->Get(Time::NOW));
    EXPECT_EQ(Names(*record.fields), VanillaNames());
    // The phantom set is separate from the present one, which is empty here. Mirroring must not
    // turn a waiting property into a present one.
    EXPECT_TRUE(record.nonVanillaFields->Get(Time::NOW)->present->empty());
    EXPECT_EQ(Names(*record.nonVanillaFields->Get(Time::NOW)->phantom),
              (std::vector<std::string>{"attachPadding", "deprecatedBackgroundPaddingHorizontal",
                                        "deprecatedBackgroundPaddingVertical"}));
    EXPECT_EQ(live->GetXFields(), nullptr);
    // The settable getter refuses Nothing too; it does not create a value to hand out.
    EXPECT_EQ(ErrorOf([&] { live->GetMutableFillType(); }), "GetMaybePrimitiveElem called on Nothing");
    // A flagged view lists the schema fields of the field map.
    EXPECT_EQ(Names(opened.LiveView(true)->GetXFields()), VanillaNames());

    // Two defaults share nothing.
    const auto other = CreateDefaultStyleBlockData();
    // If the defaults were built on one shared record, this set would show up in the first block
    // as well.
    other->SetColor(ColorSample(0));
    EXPECT_FALSE(data->HasColor());
}

TEST(StyleBlockTest, DataSetsThreeWays)
{
    for (const Property& p : Properties()) {
        SCOPED_TRACE(p.name);
        const auto block = CreateDefaultStyleBlockData();
        int hooks = 0;
        // A second wrapper around the same underlying value: sets go through this one, whose hook
        // counts, and are read back through the first. That also shows that the state lives in the
        // shared value and not in the wrapper.
        StyleBlockData counted(block->GetXTypeData(), [&hooks] { ++hooks; });
        p.dataSetValue(counted, 0);
        ExpectReads(*block, p, p.sampleText(0));
        p.dataClear(counted);
        ExpectReads(*block, p, "nothing");
        p.dataSetView(counted, 1);
        ExpectReads(*block, p, p.sampleText(1));
        // One call for each form: the plain value, the clear and the optional value.
        EXPECT_EQ(hooks, 3);
        // Whatever the form, the property is now present, not phantom.
        const auto& product = static_cast<const XProductData&>(*block->GetXTypeData());
        // The last set left the field present. For a phantom property this means that it moved
        // from one map to the other and does not linger in both.
        EXPECT_EQ(product.fields->values.count(p.name), 1u);
        EXPECT_EQ(product.phantomFields->values.count(p.name), 0u);
        // GetXFields withholds the eighteen, not a present phantom property.
        EXPECT_EQ(Names(block->GetXFields()), p.phantom ? std::vector<std::string>{p.name} : std::vector<std::string>{});
    }
    // The optional value given is stored itself, shared.
    const auto block = CreateDefaultStyleBlockData();
    const auto radius = CreateJustMaybeDoubleData(3.0);
    block->SetRadius(radius);
    // Addresses are compared, not values: an equal copy would fail here.
    EXPECT_EQ(static_cast<const XProductData&>(*block->GetXTypeData()).fields->values.at("radius").get(),
              radius->GetXTypeData().get());
    // An empty hook refuses before anything is stored.
    StyleBlockData silent(block->GetXTypeData(), {});
    // Calling an empty std::function throws bad_function_call. Since the hook runs before the
    // store, the radius below is still 3 and not 1 or Nothing.
    EXPECT_THROW(silent.SetRadius(1.0), std::bad_function_call);
    EXPECT_THROW(silent.ClearRadius(), std::bad_function_call);
    EXPECT_EQ(block->GetRadius(), 3.0);
}

TEST(StyleBlockTest, LiveSetsThreeWaysAreStaged)
{
    for (const Property& p : Properties()) {
        SCOPED_TRACE(p.name);
        OpenedBlock opened(*CreateDefaultStyleBlockData(), &MirrorStyleBlock);
        // Starting at 5 shows that new states are counted from the current time and not from zero.
        AdvanceTo(opened.session, 5);
        const auto live = opened.LiveView();
        // Taken before the sets, as the witness that they leave the past alone. Nothing is pending
        // yet, so this freeze does not move the time.
        const auto frozen = live->InternalFreeze();
        p.liveSetValue(*live, 0);
        // A phantom property is made present first: one head state.
        const int after = p.phantom ? 6 : 5;
        // For a schema property the staged set leaves the time at 5. For a phantom one the step
        // that makes it present has already moved it to 6, while the value itself is still staged.
        EXPECT_EQ(opened.Now(), after);
        // A staged value is visible to the live view at once, before any flush.
        ExpectLiveReads(*live, p, p.sampleText(0));
        p.liveClear(*live);
        ExpectLiveReads(*live, p, "nothing");
        p.liveSetView(*live, 1);
        ExpectLiveReads(*live, p, p.sampleText(1));
        // The clear and the second set add no state, not even for a phantom property, which is
        // present by now.
        EXPECT_EQ(opened.Now(), after);
        opened.session.FlushTransientStages();
        // Three staged sets end as a single new state: 5 becomes 6, or 6 becomes 7 for a phantom
        // property.
        EXPECT_EQ(opened.Now(), after + 1);
        ExpectReads(*live->InternalFreeze(), p, p.sampleText(1));
        // Still bound to time 5, so it reads what held before the sets.
        ExpectReads(*frozen, p, "nothing");
        // Once present, a phantom property is listed like any extension field, while a schema
        // property is withheld.
        EXPECT_EQ(Names(live->GetXFields()), p.phantom ? std::vector<std::string>{p.name} : std::vector<std::string>{});
        // The staged sets replaced each other: the field holds one frame
        // from the flush on.
        EXPECT_EQ(opened.changes, 3);
        // Frozen views refuse every form and keep their value.
        EXPECT_EQ(ErrorOf([&] { p.liveSetValue(*frozen, 0); }), "SetProductField called on frozen object");
        EXPECT_EQ(ErrorOf([&] { p.liveClear(*frozen); }), "SetProductField called on frozen object");
        ExpectReads(*frozen, p, "nothing");
        // A view from a holder's read-only getter has no change hook.
        EXPECT_THROW(p.liveClear(*opened.ReadOnlyView()), std::bad_function_call);
    }
}

// A document states the phantom properties only among the extension
// fields; they travel there into the session and back out of GetXFields.
TEST(StyleBlockTest, PhantomPropertiesArriveThroughTheExtensionFields)
{
    const auto data = CreateDefaultStyleBlockData();
    // The phantom property is optional, so its element is wrapped in Just. "custom" is unknown to
    // the schema and goes in as a bare string, to be carried along untouched.
    data->SetXFields(*FieldSet({{"attachPadding", Just(DoubleData(0))}, {"custom", Str("kept")}}));
    data->SetAlpha(0.25);
    // Alpha was set as well but is not listed, because it is a schema field.
    EXPECT_EQ(Names(data->GetXFields()), (std::vector<std::string>{"attachPadding", "custom"}));
    // Comparing an optional with a plain number also proves presence, since an empty optional
    // equals no number.
    EXPECT_EQ(data->GetAttachPaddingOptional(), 0.5);
    EXPECT_FALSE(data->HasDeprecatedBackgroundPaddingVertical());

    OpenedBlock opened(*data, &MirrorStyleBlock);
    const auto& record = static_cast<const XProductRecord&>(*opened.timeline->Get(Time::NOW));
    EXPECT_EQ(Names(*record.fields), VanillaNames());
    // The stated property arrives among the present extension fields, next to the unknown one. The
    // two that were not stated stay phantom, as the next check shows.
    EXPECT_EQ(Names(*record.nonVanillaFields->Get(Time::NOW)->present),
              (std::vector<std::string>{"attachPadding", "custom"}));
    EXPECT_EQ(Names(*record.nonVanillaFields->Get(Time::NOW)->phantom),
              (std::vector<std::string>{"deprecatedBackgroundPaddingHorizontal", "deprecatedBackgroundPaddingVertical"}));
    const auto live = opened.LiveView();
    EXPECT_EQ(Names(live->GetXFields()), (std::vector<std::string>{"attachPadding", "custom"}));
    EXPECT_EQ(Names(live->GetMutableXFields()), (std::vector<std::string>{"attachPadding", "custom"}));
    EXPECT_EQ(live->GetAttachPaddingOptional(), 0.5);
    EXPECT_EQ(live->GetAlpha(), 0.25);
    // Reading a phantom property that was not stated gives an empty optional and does not throw,
    // although the field is in neither the schema map nor the present set.
    EXPECT_EQ(live->GetDeprecatedBackgroundPaddingHorizontalOptional(), std::nullopt);

    // Setting an absent phantom property makes it present (time + 1).
    live->SetDeprecatedBackgroundPaddingVertical(4.0);
    // The time moved without a flush, because making the property present is a state of its own.
    EXPECT_EQ(opened.Now(), 1);
    // The property joins the ones already there; "attachPadding" and "custom" are not disturbed.
    EXPECT_EQ(Names(live->GetXFields()),
              (std::vector<std::string>{"attachPadding", "custom", "deprecatedBackgroundPaddingVertical"}));
    EXPECT_EQ(live->GetDeprecatedBackgroundPaddingVerticalOptional(), 4.0);
}

TEST(StyleBlockTest, FillTypeTextsKeepTheirCodes)
{
    // Pairs of stored text and expected "text/code". Case matters: "radial" has code 2, while
    // "Radial" gets 0 like any text without a code, and its spelling is kept.
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"linear", "linear/1"}, {"radial", "radial/2"}, {"solid", "solid/3"}, {"Radial", "Radial/0"},
             {"conic", "conic/0"}}) {
        const auto data = CreateDefaultStyleBlockData();
        // Stored as a generic enumeration through the extension fields, where a name equal to a
        // schema field replaces it. The text thus enters without passing through FillType first.
        data->SetXFields(*FieldSet({{"fillType", Just(Enum("FillType", text))}}));
        EXPECT_EQ(OptionalText(data->GetFillTypeOptional()), "just " + expected);
        OpenedBlock opened(*data, &MirrorStyleBlock);
        const auto live = opened.LiveView();
        EXPECT_EQ(ValueText(live->GetMutableFillType()), expected);
        // Writes back what was just read. If the typed value kept only its code, "conic" and
        // "Radial" would both lose their text here.
        live->SetFillType(live->GetFillType());
        const auto& record = static_cast<const XProductRecord&>(*opened.timeline->Get(Time::NOW));
        // Walks the stored form down step by step: the field's timeline, the optional value at the
        // current time, then the timeline of its element, where the enumeration text sits. The
        // casts are unchecked and rely on that nesting.
        const auto& maybe = static_cast<const XMaybeRecord&>(*record.fields->at("fillType")->Get(Time::NOW));
        EXPECT_EQ(static_cast<const XEnumRecord&>(*maybe.element->Get(Time::NOW)).value, text);
    }
}

TEST(StyleBlockTest, RefusalsAndTheirTexts)
{
    struct Case {
        const char* what;
        // The complete content of the record: a field not named here is missing altogether, not
        // Nothing.
        Fields present;
        std::function<void(const IStyleBlock&)> read;
        // Kept apart from the data text because the two sides convert through different helpers,
        // and some texts name the helper.
        std::string live;
        std::string data;
    };
    // The result is dropped; what counts is the exception thrown on the way to it.
    const auto alpha = [](const IStyleBlock& b) { b.GetAlphaOptional(); };
    const auto fill = [](const IStyleBlock& b) { b.GetFillTypeOptional(); };
    const std::vector<Case> cases = {
        {"element of another kind", {{"alpha", Just(Str("x"))}}, alpha,
         "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE", "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE"},
        {"enumeration element of another kind", {{"fillType", Just(Str("solid"))}}, fill,
         "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM", "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM"},
        {"not an optional value", {{"alpha", DoubleData(0)}}, alpha,
         "ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE", "DataHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE"},
        {"missing field", {}, alpha,
         "GetXFieldsNonPrimitiveFieldTimelineReadOnly: field alpha not present and not phantom",
         "Field alpha not present and has no default"},
        {"missing field, view", {}, [](const IStyleBlock& b) { b.GetAlphaMaybe(); },
         "GetXFieldsNonPrimitiveFieldTimelineReadOnly: field alpha not present and not phantom",
         "Field alpha not present and has no default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Wrapping a malformed record succeeds. The refusal comes with the read, so the block can
        // still be passed on to the session below.
        const StyleBlockData data(Record("styleBlock", c.present), NoOpChangeHook);
        EXPECT_EQ(ErrorOf([&] { c.read(data); }), c.data);
        // Into the session as a generic value: the typed mirror would
        // refuse it first.
        SessionImpl session;
        const auto timeline = MakeXTypeTimeline(session, Time(0), ToXType(data.GetXTypeData()));
        // Given no change hook, which is enough here because this block is only read.
        const StyleBlock live(Time::NOW, zdom2::make_shared<ImplFields<StyleBlockPatch>>(timeline, &session));
        EXPECT_EQ(ErrorOf([&] { c.read(live); }), c.live);
    }

    OpenedBlock opened(*CreateDefaultStyleBlockData(), &MirrorStyleBlock);
    const auto frozen = opened.LiveView()->InternalFreeze();
    // The message carries the id of the block's timeline, so the expected text has to be built at
    // run time.
    EXPECT_EQ(ErrorOf([&] { frozen->InternalFreeze(); }),
              "InternalFreeze() called on frozen StyleBlock with zdomId " + std::to_string(opened.timeline->zdomId));
    EXPECT_EQ(ErrorOf([&] { frozen->UpdateSelf(*CreateDefaultStyleBlockData()); }),
              "UpdateSelf called on frozen object");
    // Even a set to Nothing on a block that already reads Nothing is refused: being frozen is what
    // counts, not whether the value would change.
    EXPECT_EQ(ErrorOf([&] { frozen->SetColor(*CreateNothingMaybeColorData()); }),
              "SetProductField called on frozen object");
}

// Random blocks: data -> session -> live reads equal through every
// reading, and UpdateSelf replaces the whole block at the next time.
TEST(StyleBlockTest, DataSessionLiveRoundTrip)
{
    // The seed is fixed and the standard defines this generator's output, so a failing round can
    // be repeated exactly.
    std::mt19937 random(24);
    for (int round = 0; round < 20; ++round) {
        const auto data = CreateDefaultStyleBlockData();
        for (const Property& p : Properties()) {
            // 0 and 1 pick a sample and 2 leaves the property at Nothing, so a block mixes set and
            // unset properties, phantom ones included.
            const int choice = static_cast<int>(random() % 3);
            if (choice < 2)
                p.dataSetValue(*data, choice);
        }
        OpenedBlock opened(*data, &MirrorStyleBlock);
        const auto live = opened.LiveView();
        // The data block's optional value serves as the reference, and the live block must give
        // the same text through all four readings.
        for (const Property& p : Properties())
            ExpectLiveReads(*live, p, p.viaOptional(*data));

        const auto next = CreateDefaultStyleBlockData();
        // Padding is the one property set here, so whatever the first block had set must read
        // "nothing" after the update. A merge would leave the old values behind.
        next->SetPadding(9.0);
        live->UpdateSelf(*next);
        // The update is a state of its own: the time is 1 without a flush.
        EXPECT_EQ(opened.Now(), 1);
        // Covers the phantom properties as well, so one that the first block had made present must
        // read "nothing" again.
        for (const Property& p : Properties())
            ExpectReads(*live, p, p.viaOptional(*next));
    }
}

}  // namespace style_block_test
} // namespace zdom2
