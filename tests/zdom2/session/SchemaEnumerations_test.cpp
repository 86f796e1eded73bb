/*
 * Holds every schema enumeration to the same contract: a listed name parses to its position
 * counted from 1, and other text is kept unchanged under code 0. The typed tests run once per
 * enumeration and take their expected names from the Names specializations. A plain test then
 * checks the named constants and the identity of their texts.
 */
#include "zdom2/session/SchemaEnumerations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace schema_enumerations_test {

// The schema names, in code order, written out here independently of the
// schema file.
template <typename E>
struct Names;
// Position carries meaning: the entry at index i must have code i + 1, so "4:3" is 2 and "off" is
// 4. The general template is only declared, so an enumeration added to the type list without a
// specialization does not compile.
template <> struct Names<AspectRatio> { static std::vector<std::string> Get() { return {"16:9", "4:3", "custom", "off"}; } };
template <> struct Names<BackgroundLayerType> {
    static std::vector<std::string> Get() { return {"all-layers-full-alpha", "fade-between-transparent-layers", "opaque"}; }
};
template <> struct Names<CoverType> { static std::vector<std::string> Get() { return {"manual", "single"}; } };
template <> struct Names<FillType> { static std::vector<std::string> Get() { return {"linear", "radial", "solid"}; } };
template <> struct Names<FontStyle> { static std::vector<std::string> Get() { return {"italic", "normal"}; } };
template <> struct Names<FontWeight> { static std::vector<std::string> Get() { return {"bold", "normal"}; } };
template <> struct Names<ZavraType> { static std::vector<std::string> Get() { return {"converted-from-core", "kolvo"}; } };
template <> struct Names<ShapeType> { static std::vector<std::string> Get() { return {"oval", "rectangle", "triangle"}; } };

template <typename E>
class SchemaEnumerationTest : public ::testing::Test {};
using AllEnumerations = ::testing::Types<AspectRatio, BackgroundLayerType, CoverType, FillType, FontStyle, FontWeight,
                                         ZavraType, ShapeType>;
// A new enumeration needs an entry in this type list to be covered by the two typed tests.
TYPED_TEST_SUITE(SchemaEnumerationTest, AllEnumerations);

TYPED_TEST(SchemaEnumerationTest, SchemaNamesRoundTrip)
{
    const std::vector<std::string> names = Names<TypeParam>::Get();
    for (size_t i = 0; i < names.size(); ++i) {
        const TypeParam v = TypeParam::FromString(names[i]);
        // Codes start at 1 because 0 marks text outside the schema.
        EXPECT_EQ(v.GetCode(), static_cast<int32_t>(i + 1)) << names[i];
        EXPECT_EQ(v.ToString(), names[i]);
        EXPECT_TRUE(TypeParam::IsKnown(v));
        const TypeParam copy = v;
        EXPECT_EQ(copy.ToString(), names[i]);
    }
}

TYPED_TEST(SchemaEnumerationTest, OtherTextsAreKeptRaw)
{
    const std::vector<std::string> names = Names<TypeParam>::Get();
    // Near misses show that matching is exact: surrounding spaces are not trimmed, letter case
    // counts, and empty or non-ASCII text comes back byte for byte.
    std::vector<std::string> others = {"", " " + names[0], names[0] + " ", "16:10", "\xC3\xA9", "NORMAL"};
    // Uses the last name because it starts with a letter in each enumeration, giving "Off" or
    // "Triangle". The first would not do for AspectRatio: "16:9" has no capital form and would
    // stay a known name.
    std::string capital = names.back();
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    others.push_back(capital);
    for (const std::string& text : others) {
        SCOPED_TRACE(text);
        const TypeParam v = TypeParam::FromString(text);
        EXPECT_EQ(v.GetCode(), 0);
        EXPECT_EQ(v.ToString(), text);
        EXPECT_FALSE(TypeParam::IsKnown(v));
        // Parsing the kept text again must change nothing, so an unknown value survives repeated
        // reading and writing.
        const TypeParam again = TypeParam::FromString(v.ToString());
        EXPECT_EQ(again.GetCode(), 0);
        EXPECT_EQ(again.ToString(), text);
    }
}

TEST(SchemaEnumerationTest, NamedConstants)
{
    struct Case {
        int code;
        int expected;
        // Held by reference, so the string has to outlive the expression that fills the row.
        const std::string& text;
        const char* expectedText;
    };
    const Case cases[] = {
        {AspectRatio::Ratio16x9().GetCode(), 1, AspectRatio::Ratio16x9().ToString(), "16:9"},
        {AspectRatio::Off().GetCode(), 4, AspectRatio::Off().ToString(), "off"},
        {BackgroundLayerType::Opaque().GetCode(), 3, BackgroundLayerType::Opaque().ToString(), "opaque"},
        {CoverType::Single().GetCode(), 2, CoverType::Single().ToString(), "single"},
        {FillType::Radial().GetCode(), 2, FillType::Radial().ToString(), "radial"},
        {FontStyle::Normal().GetCode(), 2, FontStyle::Normal().ToString(), "normal"},
        {FontWeight::Normal().GetCode(), 2, FontWeight::Normal().ToString(), "normal"},
        {FontWeight::Bold().GetCode(), 1, FontWeight::Bold().ToString(), "bold"},
        {ZavraType::ConvertedFromCore().GetCode(), 1, ZavraType::ConvertedFromCore().ToString(), "converted-from-core"},
        {ZavraType::Kolvo().GetCode(), 2, ZavraType::Kolvo().ToString(), "kolvo"},
        {ShapeType::Triangle().GetCode(), 3, ShapeType::Triangle().ToString(), "triangle"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, c.expected) << c.expectedText;
        EXPECT_EQ(c.text, c.expectedText);
    }
    // The texts of codes 1..N live for the whole run: one object per code.
    EXPECT_EQ(&AspectRatio::FromString("4:3").ToString(), &AspectRatio::Ratio4x3().ToString());
    // Codes count within one enumeration, so different types can share a number: "normal" is
    // second in both lists.
    EXPECT_EQ(FontStyle::FromString("normal").GetCode(), FontWeight::FromString("normal").GetCode());
}

}  // namespace schema_enumerations_test
} // namespace zdom2
