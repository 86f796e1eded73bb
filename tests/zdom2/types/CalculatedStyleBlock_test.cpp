// The resolved style record: what a block holds before the cascade touches
// it, each of the 21 properties stored and read back unchanged, copies
// independent of their source.

#include "zdom2/types/CalculatedStyleBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace calculated_style_block_test {

using zavra::Color;

// Compares the channels exactly, with no tolerance, so even a small change to a float on its way
// through the block fails the check.
bool SameColor(const Color& a, const Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// One property: whether it holds its value as constructed, and a set of
// a test value followed by a check that it reads back unchanged.
struct Property {
    // Also serves as the property's identity: the isolation test skips the entry whose name equals
    // that of the property just set, so two entries with one name would go unchecked against each
    // other.
    const char* name;
    std::function<bool(const CalculatedStyleBlock&)> untouched;
    std::function<void(CalculatedStyleBlock&)> set;
    std::function<bool(const CalculatedStyleBlock&)> holdsSet;
};

// The name is pasted into the getter and setter names and also becomes the text shown on failure.
// The value expands twice, once in the setter and once in the check, so it must give the same
// result both times. The lambdas capture nothing, so an ordinary local variable cannot be used as
// the value.
#define DOUBLE_PROPERTY(Name, value)                                                                  \
    Property{#Name, [](const CalculatedStyleBlock& b) { return b.Get##Name() == 0.0; },              \
             [](CalculatedStyleBlock& b) { b.Set##Name(value); },                                      \
             [](const CalculatedStyleBlock& b) { return b.Get##Name() == (value); }}
// Follows the pattern of the double macro, but the untouched state is whatever a
// default-constructed Color holds. Commas inside a Color(...) argument are protected by its
// parentheses.
#define COLOR_PROPERTY(Name, value)                                                                    \
    Property{#Name, [](const CalculatedStyleBlock& b) { return SameColor(b.Get##Name(), Color()); },   \
             [](CalculatedStyleBlock& b) { b.Set##Name(value); },                                       \
             [](const CalculatedStyleBlock& b) { return SameColor(b.Get##Name(), value); }}

// Four different channels, so a mix-up between any two of them shows. It lives at namespace scope
// because the capture-free lambdas need to reach it.
const Color kOrange(1.0f, 0.5f, 0.25f, 0.75f);

// The 21 properties in the block's order (by name). Doubles are stored
// unclamped (alpha 1.5 and -0.25 stay), colours as their four floats.
std::vector<Property> Properties()
{
    // No double test value is 0.0, the untouched value, so a setter that did nothing would fail
    // its read-back.
    return {
        DOUBLE_PROPERTY(Alpha, 1.5),
        DOUBLE_PROPERTY(AttachPadding, 3.0),
        DOUBLE_PROPERTY(BackgroundAlpha, -0.25),
        COLOR_PROPERTY(BackgroundColor, kOrange),
        DOUBLE_PROPERTY(BackgroundPadding, 12.5),
        DOUBLE_PROPERTY(BorderAlpha, 0.5),
        COLOR_PROPERTY(BorderColor, Color(0.0f, 0.0f, 1.0f, 1.0f)),
        DOUBLE_PROPERTY(BorderThickness, 2.0),
        COLOR_PROPERTY(Color, Color(0.1f, 0.2f, 0.3f, 0.4f)),
        DOUBLE_PROPERTY(DeprecatedBackgroundPaddingHorizontal, 4.0),
        DOUBLE_PROPERTY(DeprecatedBackgroundPaddingVertical, 5.0),
        Property{"DisplayBackground", [](const CalculatedStyleBlock& b) { return !b.GetDisplayBackground(); },
                 [](CalculatedStyleBlock& b) { b.SetDisplayBackground(true); },
                 [](const CalculatedStyleBlock& b) { return b.GetDisplayBackground(); }},
        Property{"FillType",
                 [](const CalculatedStyleBlock& b) {
                     // An unset fill type and an unrecognised one both have code 0, so only the
                     // text tells them apart.
                     return b.GetFillType().GetCode() == 0 && b.GetFillType().ToString() == "invalid (uninitialized)";
                 },
                 [](CalculatedStyleBlock& b) { b.SetFillType(FillType::FromString("mesh")); },
                 [](const CalculatedStyleBlock& b) {
                     // The code alone would also match a block whose fill type was never set; the
                     // text proves that "mesh" arrived.
                     return b.GetFillType().GetCode() == 0 && b.GetFillType().ToString() == "mesh";
                 }},
        Property{"FontClass", [](const CalculatedStyleBlock& b) { return b.GetFontClass().empty(); },
                 [](CalculatedStyleBlock& b) { b.SetFontClass("title"); },
                 [](const CalculatedStyleBlock& b) { return b.GetFontClass() == "title"; }},
        DOUBLE_PROPERTY(GradEndAlpha, 0.125),
        COLOR_PROPERTY(GradEndColor, Color(1.0f, 1.0f, 1.0f, 0.0f)),
        DOUBLE_PROPERTY(GradStartAlpha, 0.875),
        COLOR_PROPERTY(GradStartColor, kOrange),
        DOUBLE_PROPERTY(Padding, 7.0),
        DOUBLE_PROPERTY(Radius, 30.0),
        DOUBLE_PROPERTY(Thickness, 1.25),
    };
}

TEST(CalculatedStyleBlockTest, ANewBlockHoldsDefinedValues)
{
    const auto properties = Properties();
    // Stops the test if an entry is missing from the table, since the loop below can only check
    // what is listed.
    ASSERT_EQ(properties.size(), 21u);
    const CalculatedStyleBlock block;
    for (const Property& p : properties)
        EXPECT_TRUE(p.untouched(block)) << p.name;
}

TEST(CalculatedStyleBlockTest, EachPropertyReadsBackWhatWasSetAndNothingElseChanges)
{
    const auto properties = Properties();
    for (const Property& p : properties) {
        // A new block for each property, because values left from earlier rounds would make the
        // untouched checks fail.
        CalculatedStyleBlock block;
        p.set(block);
        EXPECT_TRUE(p.holdsSet(block)) << p.name;
        for (const Property& other : properties) {
            // Wrapping one side in std::string compares the characters; two bare char pointers
            // would compare addresses.
            if (std::string(other.name) != p.name) {
                EXPECT_TRUE(other.untouched(block)) << p.name << " changed " << other.name;
            }
        }
    }
}

TEST(CalculatedStyleBlockTest, ACopyIsIndependentOfItsSource)
{
    CalculatedStyleBlock source;
    for (const Property& p : Properties())
        p.set(source);
    // The copy is made after every property is set, so the loop below shows that each one is
    // carried over.
    CalculatedStyleBlock copy = source;
    for (const Property& p : Properties())
        EXPECT_TRUE(p.holdsSet(copy)) << p.name;
    // Only the copy is changed. If the two blocks shared storage, the source would now read "body"
    // and "solid" instead of "title" and "mesh".
    copy.SetFontClass("body");
    copy.SetFillType(FillType::Solid());
    EXPECT_EQ(source.GetFontClass(), "title");
    EXPECT_EQ(source.GetFillType().ToString(), "mesh");
    EXPECT_EQ(copy.GetFillType().GetCode(), 3);
}

}  // namespace calculated_style_block_test
} // namespace zdom2
