/*
 * Builds the plain value classes on the heap, turns them into read-only faces with ToXType and
 * reads them back through the tag and a text description. Field sets are made first and handed to
 * records and constructors, which hold present and phantom fields apart; MergeFields fills the
 * first and clears matching names from the second. Faces share ownership with the values behind
 * them, so an element or field must stay readable after its container is gone. Null parts and
 * out-of-range indexes must end in exceptions.
 */
#include "runtime/DescribeValue.h"
#include "zdom2/runtime/XTypeData.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace zdom2 {
namespace xtype_data_test {

using DataPtr = shared_ptr<XTypeData>;

// Returns the new value as a base pointer, so values of different kinds fit in one table, array or
// field set. The caller holds the sole share at first, which the use_count checks below rely on.
template <typename T, typename... Args>
DataPtr Data(Args&&... args)
{
    return DataPtr(new T(std::forward<Args>(args)...));
}

// Entries go in one by one through Set, so a repeated name keeps its last value and a null value
// throws.
shared_ptr<XFieldsData> Fields(std::initializer_list<std::pair<const char*, DataPtr>> entries)
{
    shared_ptr<XFieldsData> set(new XFieldsData);
    for (const auto& [name, value] : entries)
        set->Set(name, value);
    return set;
}

using test_support::Describe;
using test_support::DescribeFields;

TEST(XTypeDataTest, EveryKindBuildsAndReadsThroughItsFace)
{
    struct Case {
        XTypeTag tag;
        int code;
        DataPtr value;
        std::string described;
    };
    const zavra::Text text("one\ntwo", zavra::CharacterStyleContainer::GetDefault(), 120.0);
    // The code column pins the number behind each tag: reordering the enum would still satisfy the
    // tag column but fail this one. The record row passes b before a and expects a first, and its
    // phantom field must not show up in the description.
    const Case cases[] = {
        {XTypeTag::RECORD, 0,
         Data<XProductData>("background", Fields({{"b", Data<XIntData>(2)}, {"a", Data<XBoolData>(true)}}),
                            Fields({{"phantom", Data<XIntData>(9)}})),
         "record background{a=bool 1;b=int 2;}"},
        {XTypeTag::CONSTRUCTOR, 1,
         Data<XConstructorData>("zObject", "zPencil", Fields({{"id", Data<XRefData>("p1")}}), Fields({})),
         "constructor zObject/zPencil{id=ref p1;}"},
        {XTypeTag::ENUM, 2, Data<XEnumData>("CoverType", "single"), "enum CoverType:single"},
        {XTypeTag::ARRAY, 3,
         Data<XArrayData>(std::vector<DataPtr>{Data<XIntData>(1), Data<XMaybeData>(DataPtr())}),
         "array[int 1,maybe(nothing),]"},
        {XTypeTag::MAYBE, 4, Data<XMaybeData>(Data<XStringData>("x")), "maybe(string x)"},
        {XTypeTag::REF, 5, Data<XRefData>("obj-7"), "ref obj-7"},
        {XTypeTag::BOOL, 6, Data<XBoolData>(false), "bool 0"},
        {XTypeTag::COLOR, 7, Data<XColorData>(zavra::Color(1, 0.5f, 0, 1)), "Color(1, 0.5, 0, 1)"},
        {XTypeTag::DOUBLE, 8, Data<XDoubleData>(-2.5), "double -2.5"},
        {XTypeTag::INT, 9, Data<XIntData>(-2147483647 - 1), "int -2147483648"},
        {XTypeTag::RECTANGLE, 10, Data<XRectangleData>(zavra::Rectangle(1, 2, 3, 4)), "rect 1 2 3 4"},
        {XTypeTag::STRING, 11, Data<XStringData>("h\xC3\xA9"), "string h\xC3\xA9"},
        {XTypeTag::TOKEN, 12, Data<XTokenData>("title"), "token title"},
        {XTypeTag::TEXT, 13, Data<XTextData>(text), "text 120 2 one\ntwo"},
        {XTypeTag::TRANSFORM2D, 14, Data<XTransform2DData>(zavra::Transform2D(1, 2, 3, 0.5)), "transform 1 2 3 0.5"},
        {XTypeTag::SIMPLESELECTOR, 15,
         Data<XSimpleSelectorData>(SimpleSelector::CreateElementClassSelector("zText", "title")),
         "selector zText.title"},
        {XTypeTag::POINT, 16, Data<XPointData>(glm::dvec2(3.5, -1)), "point 3.5 -1"},
    };
    // Codes run from 0 to 16, one row per kind, so a dropped row fails here instead of quietly
    // shrinking the test.
    ASSERT_EQ(std::size(cases), 17u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.described);
        const shared_ptr<const XType> face = ToXType(c.value);
        EXPECT_EQ(face->GetTag(), c.tag);
        EXPECT_EQ(static_cast<int>(face->GetTag()), c.code);
        // The face points at the value's own XType part; it is not a copy or a wrapper.
        EXPECT_EQ(face.get(), c.value->AsXType());
        EXPECT_EQ(Describe(*face), c.described);
        EXPECT_EQ(c.value.use_count(), 2); // the face shares the value's count
    }
}

TEST(XTypeDataTest, FieldSets)
{
    shared_ptr<XFieldsData> set(new XFieldsData);
    EXPECT_TRUE(set->GetFieldNames().empty());
    EXPECT_TRUE(set->GetNonVanillaFieldNames().empty());
    EXPECT_FALSE(set->GetField("a"));
    // Inserted out of order, with the empty name allowed. Names come back in byte order: the empty
    // one, then uppercase B before a, and a before the longer ab.
    for (const char* name : {"b", "a", "ab", "B", ""})
        set->Set(name, Data<XIntData>(1));
    const std::vector<std::string> sorted{"", "B", "a", "ab", "b"};
    EXPECT_EQ(set->GetFieldNames(), sorted);
    EXPECT_EQ(set->GetNonVanillaFieldNames(), sorted);

    // Replacing releases the old value.
    DataPtr first = Data<XIntData>(1), second = Data<XIntData>(2);
    // The name a already holds a value from the loop, so both calls replace it. The count of first
    // goes from 1 to 2 while the set shares it and back to 1 once second takes its place; the set
    // stays at five names.
    set->Set("a", first);
    EXPECT_EQ(first.use_count(), 2);
    set->Set("a", second);
    EXPECT_EQ(first.use_count(), 1);
    EXPECT_EQ(set->GetFieldNames().size(), 5u);
    EXPECT_EQ(static_cast<const XInt&>(*set->GetField("a")).GetValue(), 2);
    // Refusing null here lets a null result from GetField keep its meaning that the name is not
    // set.
    EXPECT_THROW(set->Set("x", DataPtr()), std::invalid_argument);
}

TEST(XTypeDataTest, MergeFieldsFillsPresentAndClearsPhantom)
{
    // The cast is unchecked, so this suits int fields alone; a missing name throws from at().
    const auto intOf = [](const shared_ptr<XFieldsData>& set, const char* name) {
        return static_cast<const XIntData&>(*set->values.at(name)).value;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> extra;
        std::vector<std::string> present;
        std::vector<std::string> phantom;
    };
    // Rows start from p=1 present and f=2 phantom. Merging f=5 must give present f and p with an
    // empty phantom set, while merging n=6 leaves f phantom.
    const Case cases[] = {
        {"empty extra changes nothing", {}, {"p"}, {"f"}},
        {"phantom name moves to present", {{"f", 5}}, {"f", "p"}, {}},
        {"new name is added", {{"n", 6}}, {"n", "p"}, {"f"}},
        {"present name is replaced", {{"p", 7}}, {"p"}, {"f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects are built anew with separate field sets, so neither an earlier row nor the
        // other object's merge can affect the expected names.
        auto record = shared_ptr<XProductData>(
            new XProductData("r", Fields({{"p", Data<XIntData>(1)}}), Fields({{"f", Data<XIntData>(2)}})));
        auto ctor = shared_ptr<XConstructorData>(
            new XConstructorData("zObject", "zText", Fields({{"p", Data<XIntData>(1)}}), Fields({{"f", Data<XIntData>(2)}})));
        XFieldsData extra;
        for (const auto& [name, v] : c.extra)
            extra.Set(name, Data<XIntData>(v));
        record->MergeFields(extra);
        ctor->MergeFields(extra);
        for (const auto& fields : {record->fields, ctor->fields})
            EXPECT_EQ(fields->GetFieldNames(), c.present);
        for (const auto& phantom : {record->phantomFields, ctor->phantomFields})
            EXPECT_EQ(phantom->GetFieldNames(), c.phantom);
        for (const auto& [name, v] : c.extra)
            EXPECT_EQ(intOf(record->fields, name), v);
        // The face shows only present fields.
        EXPECT_EQ(static_cast<bool>(record->GetFields()->GetField("f")), !c.phantom.size());
    }

    // Merging a record's own phantom set into it must not trip over itself.
    auto record = shared_ptr<XProductData>(new XProductData(
        "r", Fields({}), Fields({{"a", Data<XIntData>(1)}, {"b", Data<XIntData>(2)}})));
    // The argument is the very set that the merge clears names from. Erasing from it while walking
    // it would invalidate the walk, so the check is that both a and b arrive and the phantom set
    // ends empty.
    record->MergeFields(*record->phantomFields);
    EXPECT_EQ(record->fields->GetFieldNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(record->phantomFields->values.empty());
}

TEST(XTypeDataTest, FacesKeepTheirValuesAlive)
{
    DataPtr element = Data<XStringData>("kept");
    shared_ptr<const XType> face;
    {
        // The array takes its own share of the element. After the reset and the closing brace,
        // face is the last owner.
        const shared_ptr<XArrayData> array(new XArrayData({element}));
        element.reset();
        face = array->Get(0);
    }
    EXPECT_EQ(static_cast<const XString&>(*face).GetValue(), "kept");

    shared_ptr<const XType> field;
    {
        // The record, the temporary face and the field set all go away at the brace, so field must
        // own the value and not merely point into the record.
        DataPtr record = Data<XProductData>("r", Fields({{"s", Data<XStringData>("v")}}), Fields({}));
        field = static_cast<const XRecord&>(*ToXType(record)).GetFields()->GetField("s");
    }
    EXPECT_EQ(static_cast<const XString&>(*field).GetValue(), "v");

    // The type name comes first and the constructor name second; swapping two strings would
    // compile, so both are read back.
    const XConstructorData pencil("zObject", "zPencil", Fields({}), Fields({}));
    EXPECT_EQ(pencil.GetConstructorName(), "zPencil");
    EXPECT_EQ(pencil.GetTypeName(), "zObject");
    // A null element is valid for a maybe and means nothing, unlike in an array or a field set,
    // where null throws.
    EXPECT_FALSE(XMaybeData(DataPtr()).GetElement());
    EXPECT_EQ(XMaybeData(DataPtr()).GetTag(), XTypeTag::MAYBE);
}

TEST(XTypeDataTest, BadInputThrowsInsteadOfCrashing)
{
    const XArrayData array({Data<XIntData>(1)});
    // With one element, index 1 is the first one past the end. The -1 case covers a negative
    // index, which must not slip through a conversion to unsigned.
    EXPECT_THROW(array.Get(1), std::out_of_range);
    EXPECT_THROW(array.Get(-1), std::out_of_range);
    EXPECT_THROW(ToXType(DataPtr()), std::invalid_argument);
    EXPECT_THROW(XArrayData({DataPtr()}), std::invalid_argument);
    // An empty field set has to be passed as Fields({}), never as null. This line leaves out the
    // present fields and the next one the phantom fields, so both arguments are covered.
    EXPECT_THROW(XProductData("r", shared_ptr<XFieldsData>(), Fields({})), std::invalid_argument);
    EXPECT_THROW(XConstructorData("t", "c", Fields({}), shared_ptr<XFieldsData>()), std::invalid_argument);
}

}  // namespace xtype_data_test
} // namespace zdom2
