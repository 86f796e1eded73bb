/*
 * Exercises the conversion of primitive values between three forms: a typed C++ value, the record
 * a mirror makes from it, and the data value ConvertXPrimitive makes from that record. A table
 * built by AllKinds gives each primitive kind its tag, its sample value, its readers and its
 * expected error texts. The round-trip test and the wrong-kind test both run over that table, so a
 * new row is covered by both. The remaining tests look at single points: separate storage,
 * enumeration names, refusal of records that are not primitive, and the converters for array
 * elements.
 */
#include "zdom2/types/XConvert.h"

#include "zdom2/mirror/MirrorLeaf.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/session/SchemaEnumerations.h"

#include "text/CharacterStyleContainer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace xconvert_test {

// Runs f and turns its failure into a comparable string. An empty result means that nothing was
// thrown. Exceptions that do not derive from std::runtime_error pass through and fail the calling
// test.
std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// One primitive kind: how its typed value enters a record (the kind's leaf
// mirror) and how the checked reads take it out of a record and of a data
// value. The check texts are written out here, not taken from the code.
struct Kind {
    // Used in failure messages and traces, and not compared with anything.
    std::string name;
    XTypeTag tag;
    // The texts expected when this kind's reader meets a record or a data value of another kind.
    // They differ for enum, whose record goes through CheckRecordXEnum and whose data value goes
    // through CheckXEnum; the other rows pass the same text twice.
    std::string recordText;
    std::string valueText;
    std::function<shared_ptr<XTypeRecord>(SessionImpl&)> mirror;
    // These two both read and compare. Given another kind they throw from the checked read before
    // any comparison happens, and the wrong-kind test relies on that.
    std::function<void(const XTypeRecord&)> expectRecordHoldsValue;
    std::function<void(const XType&)> expectFaceHoldsValue;
};

// Both arguments must have exactly the same type, or T cannot be deduced. A reader passed to
// MakeKind therefore has to return the type of the sample value.
template <typename T>
bool Same(const T& a, const T& b)
{
    return a == b;
}

// Overload resolution prefers this one to the template. It compares code and text, so two values
// with equal codes but different texts count as different.
bool Same(const FillType& a, const FillType& b)
{
    return a.GetCode() == b.GetCode() && a.ToString() == b.ToString();
}

// T is taken from the sample value, which is why the string samples are wrapped in std::string: a
// bare literal would make T a const char* and Same would not compile. The lambdas capture by copy,
// so the finished Kind does not depend on the arguments or on locals of AllKinds.
template <typename T, typename Mirror, typename FromRecord, typename FromFace>
Kind MakeKind(std::string name, XTypeTag tag, std::string recordText, std::string valueText, T value, Mirror mirror,
              FromRecord fromRecord, FromFace fromFace)
{
    return Kind{name,
                tag,
                recordText,
                valueText,
                [=](SessionImpl& s) { return mirror(s, Time(3), value); },
                [=](const XTypeRecord& r) { EXPECT_TRUE(Same(fromRecord(r), value)) << name; },
                [=](const XType& v) { EXPECT_TRUE(Same(fromFace(v), value)) << name; }};
}

// Builds the expected text from its two varying parts: "XRef" and "REF" give "XConvert::CheckXRef:
// GetTag() != XTypeTag::REF".
std::string CheckText(const char* kind, const char* tag)
{
    return std::string("XConvert::Check") + kind + ": GetTag() != XTypeTag::" + tag;
}

// Samples are chosen so that a lossy path shows. The double -2.5e-300 would become zero in a
// float, the string holds a two-byte UTF-8 character, and the text spans two lines. The int is the
// smallest 32-bit value, written as a subtraction because 2147483648 does not fit an int.
std::vector<Kind> AllKinds()
{
    const zavra::Text text("first paragraph\nsecond", zavra::CharacterStyleContainer(), 240.0);
    return {
        MakeKind("enum", XTypeTag::ENUM, "XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM",
                 "XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM", FillType::FromString("radial"), MirrorFillType,
                 [](const XTypeRecord& r) {
                     // The check comes first, so a record of another kind throws before the name
                     // is compared. The name needs its own comparison because the FillType rebuilt
                     // from the text says nothing about the name the record held.
                     const XEnumRecord& e = XConvert::CheckRecordXEnum(r);
                     EXPECT_EQ(e.name, "FillType");
                     return FillType::FromString(e.value);
                 },
                 [](const XType& v) {
                     // Same order as for the record, but through the accessors of the data value's
                     // interface.
                     const XEnum& e = XConvert::CheckXEnum(v);
                     EXPECT_EQ(e.GetEnumName(), "FillType");
                     return FillType::FromString(e.GetValue());
                 }),
        MakeKind("ref", XTypeTag::REF, CheckText("XRef", "REF"), CheckText("XRef", "REF"), std::string("object-17"), MirrorRef,
                 [](const XTypeRecord& r) { return XConvert::CheckXRef(r).value; },
                 [](const XType& v) { return XConvert::CheckXRef(v).GetValue(); }),
        MakeKind("bool", XTypeTag::BOOL, CheckText("XBool", "BOOL"), CheckText("XBool", "BOOL"), true, MirrorBool,
                 [](const XTypeRecord& r) { return XConvert::CheckXBool(r).value; },
                 [](const XType& v) { return XConvert::CheckXBool(v).GetValue(); }),
        MakeKind("color", XTypeTag::COLOR, CheckText("XColor", "COLOR"), CheckText("XColor", "COLOR"),
                 zavra::Color(0.25f, 0.5f, 0.75f, 0.125f), MirrorColor,
                 [](const XTypeRecord& r) { return XConvert::CheckXColor(r).value; },
                 [](const XType& v) { return XConvert::CheckXColor(v).GetValue(); }),
        MakeKind("double", XTypeTag::DOUBLE, CheckText("XDouble", "DOUBLE"), CheckText("XDouble", "DOUBLE"), -2.5e-300,
                 MirrorDouble, [](const XTypeRecord& r) { return XConvert::CheckXDouble(r).value; },
                 [](const XType& v) { return XConvert::CheckXDouble(v).GetValue(); }),
        MakeKind("int", XTypeTag::INT, CheckText("XInt", "INT"), CheckText("XInt", "INT"), -2147483647 - 1, MirrorInt,
                 [](const XTypeRecord& r) { return XConvert::CheckXInt(r).value; },
                 [](const XType& v) { return XConvert::CheckXInt(v).GetValue(); }),
        MakeKind("rectangle", XTypeTag::RECTANGLE, CheckText("XRectangle", "RECTANGLE"), CheckText("XRectangle", "RECTANGLE"),
                 zavra::Rectangle(1.5, -2, 300, 0.25), MirrorRectangle,
                 [](const XTypeRecord& r) { return XConvert::CheckXRectangle(r).value; },
                 [](const XType& v) { return XConvert::CheckXRectangle(v).GetValue(); }),
        MakeKind("string", XTypeTag::STRING, CheckText("XString", "STRING"), CheckText("XString", "STRING"),
                 std::string("caf\xc3\xa9 with a text long enough to live on the heap"), MirrorString,
                 [](const XTypeRecord& r) { return XConvert::CheckXString(r).value; },
                 [](const XType& v) { return XConvert::CheckXString(v).GetValue(); }),
        MakeKind("token", XTypeTag::TOKEN, CheckText("XToken", "TOKEN"), CheckText("XToken", "TOKEN"), std::string("title"),
                 MirrorToken, [](const XTypeRecord& r) { return XConvert::CheckXToken(r).value; },
                 [](const XType& v) { return XConvert::CheckXToken(v).GetValue(); }),
        MakeKind("text", XTypeTag::TEXT, CheckText("XText", "TEXT"), CheckText("XText", "TEXT"), text, MirrorText,
                 [](const XTypeRecord& r) { return XConvert::CheckXText(r).value; },
                 [](const XType& v) { return XConvert::CheckXText(v).GetValue(); }),
        MakeKind("transform", XTypeTag::TRANSFORM2D, CheckText("XTransform2D", "TRANSFORM2D"),
                 CheckText("XTransform2D", "TRANSFORM2D"), zavra::Transform2D(10, -20, 0.5, 3.0), MirrorTransform2D,
                 [](const XTypeRecord& r) { return XConvert::CheckXTransform2D(r).value; },
                 [](const XType& v) { return XConvert::CheckXTransform2D(v).GetValue(); }),
        MakeKind("selector", XTypeTag::SIMPLESELECTOR, CheckText("XSimpleSelector", "SIMPLESELECTOR"),
                 CheckText("XSimpleSelector", "SIMPLESELECTOR"), SimpleSelector::CreateElementClassSelector("zFrame", "big"),
                 MirrorSimpleSelector, [](const XTypeRecord& r) { return XConvert::CheckXSimpleSelector(r).value; },
                 [](const XType& v) { return XConvert::CheckXSimpleSelector(v).GetValue(); }),
        MakeKind("point", XTypeTag::POINT, CheckText("XPoint", "POINT"), CheckText("XPoint", "POINT"), glm::dvec2(-7.25, 1e9),
                 MirrorPoint, [](const XTypeRecord& r) { return XConvert::CheckXPoint(r).value; },
                 [](const XType& v) { return XConvert::CheckXPoint(v).GetValue(); }),
    };
}

// Takes each sample along the whole path: value to record, record to data, with the tag and the
// content compared after each step.
TEST(XConvertTest, EveryPrimitiveKindRoundTripsThroughRecordAndData)
{
    SessionImpl session;
    for (const Kind& kind : AllKinds()) {
        SCOPED_TRACE(kind.name);
        const shared_ptr<XTypeRecord> record = kind.mirror(session);
        // Asserted rather than expected, since the read on the next line would throw on a wrong
        // tag and hide the cause.
        ASSERT_EQ(record->GetTag(), kind.tag);
        kind.expectRecordHoldsValue(*record);

        const shared_ptr<XTypeData> data = ConvertXPrimitive(*record);
        ASSERT_TRUE(data);
        // A count of one shows that the caller is the sole owner and that the converter keeps no
        // reference to the result.
        EXPECT_EQ(data.use_count(), 1);
        ASSERT_EQ(data->AsXType()->GetTag(), kind.tag);
        kind.expectFaceHoldsValue(*data->AsXType());
    }
}

// Tries every ordered pair of different kinds. With 13 rows that is 13 * 12 = 156 pairs, each read
// once as a record and once as a data value.
TEST(XConvertTest, EveryReadOfAnotherKindThrowsTheExpectedKindsText)
{
    SessionImpl session;
    // Built once, so that kinds, records and values share one index: records[i] and values[i]
    // belong to kinds[i].
    const std::vector<Kind> kinds = AllKinds();
    std::vector<shared_ptr<XTypeRecord>> records;
    std::vector<shared_ptr<XTypeData>> values;
    for (const Kind& kind : kinds) {
        records.push_back(kind.mirror(session));
        values.push_back(ConvertXPrimitive(*records.back()));
    }
    for (size_t expected = 0; expected < kinds.size(); ++expected) {
        for (size_t actual = 0; actual < kinds.size(); ++actual) {
            // A kind read as itself succeeds, and ErrorOf would return the empty string instead of
            // an error text.
            if (actual == expected)
                continue;
            SCOPED_TRACE(kinds[expected].name + " read from " + kinds[actual].name);
            // The expected kind supplies the reader and the text, the actual kind supplies the
            // object. The text thus names the kind asked for, not the one found.
            EXPECT_EQ(ErrorOf([&] { kinds[expected].expectRecordHoldsValue(*records[actual]); }),
                      kinds[expected].recordText);
            EXPECT_EQ(ErrorOf([&] { kinds[expected].expectFaceHoldsValue(*values[actual]->AsXType()); }),
                      kinds[expected].valueText);
        }
    }
}

TEST(XConvertTest, ConvertedValueHoldsStorageOfItsOwn)
{
    const std::string name = "a style class name that does not fit in a short string";
    const XTokenRecord record(name);
    const shared_ptr<XTypeData> data = ConvertXPrimitive(record);
    const auto& token = static_cast<const XTokenData&>(*data);
    EXPECT_EQ(token.GetTag(), XTypeTag::TOKEN);
    EXPECT_EQ(token.value, name);
    // Compares buffer addresses, not contents. The long name matters: a short one may sit inside
    // the string object itself, where the addresses would differ anyway.
    EXPECT_NE(token.value.data(), record.value.data());
}

// Starts from a record built by hand instead of a mirror, so both strings are known exactly and
// neither passes through an enumeration type first.
TEST(XConvertTest, ConvertedEnumKeepsNameAndText)
{
    const XEnumRecord record("FontStyle", "oblique");
    const shared_ptr<XTypeData> data = ConvertXPrimitive(record);
    const XEnum& e = XConvert::CheckXEnum(*data->AsXType());
    EXPECT_EQ(e.GetEnumName(), "FontStyle");
    EXPECT_EQ(e.GetValue(), "oblique");
}

// Reports whatever number it is given as its tag, which lets a test present tags that no ordinary
// record class would return. It holds no nested records, so Close has nothing to do.
class TagOutOfRange : public XTypeRecord {
public:
    explicit TagOutOfRange(int tag) : tag_(tag) {}
    XTypeTag GetTag() const override { return static_cast<XTypeTag>(tag_); }
    void Close(Time) const override {}

private:
    int tag_;
};

TEST(XConvertTest, NonPrimitiveRecordsAreRefused)
{
    // The same field set and extension serve both the product and the constructor, as the refusal
    // does not depend on their content.
    const auto fields = zdom2::make_shared<XFieldsRecord>();
    const auto extension = zdom2::make_shared<NonVanillaFieldsTimeline>(
        Time(0), zdom2::make_shared<NonVanillaFields>(zdom2::make_shared<XFieldsRecord>(), zdom2::make_shared<XFieldsRecord>()), 1);
    const std::vector<shared_ptr<XTypeRecord>> records = {
        zdom2::make_shared<XProductRecord>("logo", fields, extension),
        zdom2::make_shared<XConstructorRecord>("narrative", "plainTextNarrative", fields, extension),
        zdom2::make_shared<XArrayRecord>(zdom2::make_shared<RecordTimelineVector>()),
        zdom2::make_shared<XMaybeRecord>(nullptr),
        zdom2::make_shared<TagOutOfRange>(17),
        zdom2::make_shared<TagOutOfRange>(-1),
    };
    for (const auto& record : records) {
        // The error text is the same for all of these records, so the tag number in the trace is
        // what tells a failing one apart.
        SCOPED_TRACE(static_cast<int>(record->GetTag()));
        EXPECT_EQ(ErrorOf([&] { ConvertXPrimitive(*record); }), "ConvertXPrimitive: not primitive");
    }
}

// Covers the To and From pairs for ref, token and point. To wraps a plain value in a new object
// with one owner, and From checks the tag before handing the value back.
TEST(XConvertTest, ArrayElementConvertersCopyInAndCheckOut)
{
    const shared_ptr<XType> ref = XConvert::ToXRef("target-id");
    const shared_ptr<XType> token = XConvert::ToXToken("heading");
    const shared_ptr<XType> point = XConvert::ToXPoint(glm::dvec2(3.5, -4));
    EXPECT_EQ(ref.use_count(), 1);
    EXPECT_EQ(ref->GetTag(), XTypeTag::REF);
    EXPECT_EQ(token->GetTag(), XTypeTag::TOKEN);
    EXPECT_EQ(point->GetTag(), XTypeTag::POINT);
    EXPECT_EQ(XConvert::FromXRef(*ref), "target-id");
    EXPECT_EQ(XConvert::FromXToken(*token), "heading");
    EXPECT_EQ(XConvert::FromXPoint(*point), glm::dvec2(3.5, -4));

    struct Wrong {
        std::function<void()> read;
        const char* text;
    };
    // The lambdas refer to the locals above and run before the function returns. The expected
    // texts name the Check functions, because From reports a wrong kind with their message.
    const Wrong wrong[] = {
        {[&] { XConvert::FromXToken(*ref); }, "XConvert::CheckXToken: GetTag() != XTypeTag::TOKEN"},
        {[&] { XConvert::FromXPoint(*token); }, "XConvert::CheckXPoint: GetTag() != XTypeTag::POINT"},
        {[&] { XConvert::FromXRef(*token); }, "XConvert::CheckXRef: GetTag() != XTypeTag::REF"},
        {[&] { XConvert::FromXRef(*point); }, "XConvert::CheckXRef: GetTag() != XTypeTag::REF"},
    };
    for (const Wrong& w : wrong)
        EXPECT_EQ(ErrorOf(w.read), w.text);
}

}  // namespace xconvert_test
} // namespace zdom2
