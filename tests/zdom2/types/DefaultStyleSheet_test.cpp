// The default style sheet: thirteen rules in order, each with its selector
// and exactly the properties it sets, built once and never repeated after
// a build that did not finish; colours bit-exact in single precision. The
// expectations are the sheet's tables written out by hand.

#include "zdom2/defaults/DefaultStyleSheet.h"

#include "zdom2/defaults/DefaultStyleData.h"
#include "zdom2/types/IStyleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zdom2 {
namespace default_style_sheet_test {

std::string Text(double v)
{
    // Seventeen significant digits tell any two different doubles apart, so comparing the texts
    // compares the values exactly: Text(0.3) matches a stored double 0.3 but not one widened from
    // 0.3f. The longest finite text has 24 characters, sign and exponent included, so 32 leaves
    // room for the final null.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}
std::string Text(bool v) { return v ? "true" : "false"; }
// The quotes keep string values apart from the bare words of booleans and fill types. The expected
// table has to use the same form, which is why its font class is written with escaped quotes and
// its fill types are not.
std::string Text(const std::string& v) { return '"' + v + '"'; }
std::string Text(const FillType& v) { return v.ToString(); }

// "0xRRGGBB" when the colour is opaque and each channel is exactly its
// byte times the single-precision 1/255, as packed colours are made.
std::string Text(const zavra::Color& c)
{
    const float channels[3] = {c.r, c.g, c.b};
    unsigned packed = 0;
    for (float channel : channels) {
        // Rounding recovers the byte, and the comparison rebuilds the channel from it in float. A
        // channel that is one rounding step off still yields the right byte but fails the
        // equality, so it is reported and not smoothed over. Dividing by 255.0f, or working in
        // double, could change the last bit.
        const long byte = std::lround(channel * 255.0f);
        if (byte < 0 || byte > 255 || channel != static_cast<float>(byte) * (1.0f / 255.0f))
            return "inexact colour";
        // Shifts the earlier channels up by one byte. For 0x4360FF the value goes 67, then 67 *
        // 256 + 96 = 17248, then 17248 * 256 + 255 = 4415743, which prints as 4360FF.
        packed = packed * 256 + static_cast<unsigned>(byte);
    }
    // A bad colour is reported as a text that equals no table entry, so it surfaces as an ordinary
    // mismatch for its property.
    if (c.a != 1.0f)
        return "not opaque";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%06X", packed);
    return buffer;
}

using Reader = std::function<std::optional<std::string>(const IStyleBlock&)>;

template <typename Get>
Reader Read(Get get)
{
    // The getter is captured by copy because the reader outlives this call. The type the getter
    // returns selects the Text overload, so a property of a new type needs a matching overload
    // before it can be listed.
    return [get](const IStyleBlock& block) -> std::optional<std::string> {
        const auto value = get(block);
        // An unset property stays nullopt and is not turned into text, so it differs from a
        // property set to any value, including zero or false.
        if (!value)
            return std::nullopt;
        return Text(*value);
    };
}

const std::map<std::string, Reader>& Readers()
{
    // Built on the first call and shared by all later ones. The comparison walks this map, not the
    // expected one, so a property without an entry here is not compared at all; a new property
    // needs a reader as well as its expected values.
    static const std::map<std::string, Reader> readers = {
        {"alpha", Read([](const IStyleBlock& b) { return b.GetAlphaOptional(); })},
        {"attachPadding", Read([](const IStyleBlock& b) { return b.GetAttachPaddingOptional(); })},
        {"backgroundAlpha", Read([](const IStyleBlock& b) { return b.GetBackgroundAlphaOptional(); })},
        {"backgroundColor", Read([](const IStyleBlock& b) { return b.GetBackgroundColorOptional(); })},
        {"backgroundPadding", Read([](const IStyleBlock& b) { return b.GetBackgroundPaddingOptional(); })},
        {"borderAlpha", Read([](const IStyleBlock& b) { return b.GetBorderAlphaOptional(); })},
        {"borderColor", Read([](const IStyleBlock& b) { return b.GetBorderColorOptional(); })},
        {"borderThickness", Read([](const IStyleBlock& b) { return b.GetBorderThicknessOptional(); })},
        {"color", Read([](const IStyleBlock& b) { return b.GetColorOptional(); })},
        {"deprecatedBackgroundPaddingHorizontal",
         Read([](const IStyleBlock& b) { return b.GetDeprecatedBackgroundPaddingHorizontalOptional(); })},
        {"deprecatedBackgroundPaddingVertical",
         Read([](const IStyleBlock& b) { return b.GetDeprecatedBackgroundPaddingVerticalOptional(); })},
        {"displayBackground", Read([](const IStyleBlock& b) { return b.GetDisplayBackgroundOptional(); })},
        {"fillType", Read([](const IStyleBlock& b) { return b.GetFillTypeOptional(); })},
        {"fontClass", Read([](const IStyleBlock& b) { return b.GetFontClassOptional(); })},
        {"gradEndAlpha", Read([](const IStyleBlock& b) { return b.GetGradEndAlphaOptional(); })},
        {"gradEndColor", Read([](const IStyleBlock& b) { return b.GetGradEndColorOptional(); })},
        {"gradStartAlpha", Read([](const IStyleBlock& b) { return b.GetGradStartAlphaOptional(); })},
        {"gradStartColor", Read([](const IStyleBlock& b) { return b.GetGradStartColorOptional(); })},
        {"padding", Read([](const IStyleBlock& b) { return b.GetPaddingOptional(); })},
        {"radius", Read([](const IStyleBlock& b) { return b.GetRadiusOptional(); })},
        {"thickness", Read([](const IStyleBlock& b) { return b.GetThicknessOptional(); })},
    };
    return readers;
}

// One row of the expected sheet. Properties missing from the set map are expected to be unset, and
// an empty element or class name stands for a selector without that part.
struct ExpectedRule {
    int kind;          // selector kind: 0 all, 2 element and class, 3 element
    std::string element;
    std::string className;
    // In the table an element alone scores 1 and an element with a class scores 17, while the
    // selector for all elements scores 0.
    int specificity;
    std::map<std::string, std::string> set;  // property -> value text
};

std::vector<ExpectedRule> Table()
{
    // Written without quotes, because fill types go through ToString alone.
    const std::string linear = "linear";
    return {
        {0, "", "", 0,
         {{"alpha", Text(0.3)}, {"attachPadding", Text(0.0)}, {"backgroundAlpha", Text(0.5)},
          {"backgroundColor", "0x000000"}, {"backgroundPadding", Text(5.0)}, {"borderAlpha", Text(0.4)},
          {"borderColor", "0x4360FF"}, {"borderThickness", Text(-1.0)}, {"color", "0x333333"},
          {"deprecatedBackgroundPaddingHorizontal", Text(5.0)}, {"deprecatedBackgroundPaddingVertical", Text(5.0)},
          {"displayBackground", "false"}, {"fillType", "solid"}, {"fontClass", "\"body\""},
          {"gradEndAlpha", Text(1.0)}, {"gradEndColor", "0x000000"}, {"gradStartAlpha", Text(1.0)},
          {"gradStartColor", "0xFFFFFF"}, {"padding", Text(0.0)}, {"radius", Text(30.0)},
          {"thickness", Text(15.0)}}},
        {3, "background", "", 1, {{"fillType", linear}, {"gradEndColor", "0xFFFFFF"}}},
        {3, "zArrow", "", 1,
         {{"alpha", Text(1.0)}, {"attachPadding", Text(0.0)}, {"borderAlpha", Text(0.6)}, {"color", "0x000000"},
          {"fillType", linear}, {"gradEndAlpha", Text(0.7)}, {"thickness", Text(8.0)}}},
        {3, "zBracketFrame", "", 1, {{"gradEndAlpha", Text(0.7)}, {"gradStartAlpha", Text(0.5)}}},
        {3, "zCircleFrame", "", 1, {{"gradEndAlpha", Text(0.7)}, {"gradStartAlpha", Text(0.5)}}},
        {3, "zInvisibleFrame", "", 1,
         {{"borderAlpha", Text(0.6)}, {"borderColor", "0x40ABE6"}, {"gradEndAlpha", Text(0.7)},
          {"gradStartAlpha", Text(0.4)}}},
        {3, "zLine", "", 1,
         {{"alpha", Text(1.0)}, {"attachPadding", Text(0.0)}, {"color", "0x000000"}, {"thickness", Text(8.0)}}},
        {3, "zMarker", "", 1, {{"alpha", Text(0.7)}, {"color", "0x000000"}}},
        {3, "zPencil", "", 1, {{"alpha", Text(1.0)}, {"color", "0x000000"}, {"thickness", Text(3.0)}}},
        {3, "zRectangleFrame", "", 1,
         {{"borderAlpha", Text(0.2)}, {"gradEndAlpha", Text(0.7)}, {"gradStartAlpha", Text(0.4)}}},
        {2, "zText", "title-background", 17, {{"backgroundColor", "0xCCCCCC"}, {"displayBackground", "true"}}},
        {2, "zText", "subtitle-background", 17, {{"backgroundColor", "0xCCCCCC"}, {"displayBackground", "true"}}},
        {2, "zText", "body-background", 17, {{"backgroundColor", "0xCCCCCC"}, {"displayBackground", "true"}}},
    };
}

void ExpectTable(const StyleRules& rules)
{
    const auto table = Table();
    // The sizes must agree before the loop indexes both lists with the same i. A failed ASSERT
    // leaves this helper only, so the calling test goes on with its next statement.
    ASSERT_EQ(rules.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE("rule " + std::to_string(i + 1));
        const ExpectedRule& expected = table[i];
        const SimpleSelector selector = rules[i]->GetStyleSelector();
        EXPECT_EQ(selector.GetSpecificity(), expected.specificity);
        EXPECT_EQ(static_cast<int>(selector.GetType()), expected.kind);
        EXPECT_EQ(selector.GetElement().value_or(""), expected.element);
        EXPECT_FALSE(selector.GetId());
        EXPECT_EQ(selector.GetClassName().value_or(""), expected.className);
        const auto block = rules[i]->GetStyleBlock();
        // Going through every reader, not just the expected properties, is what makes a surplus
        // property fail too: want is then nullopt while the block answers a value.
        for (const auto& [property, read] : Readers()) {
            const auto found = expected.set.find(property);
            const std::optional<std::string> want =
                found == expected.set.end() ? std::nullopt : std::optional<std::string>(found->second);
            EXPECT_EQ(read(*block), want) << property;
        }
    }
}

TEST(DefaultStyleSheetTest, ThirteenRulesInOrderWithExactlyTheirProperties)
{
    ExpectTable(GetDefaultStyleSheet());
}

TEST(DefaultStyleSheetTest, BuiltOnceAndTheSameListFromThenOn)
{
    const StyleRules& first = GetDefaultStyleSheet();
    // The address of the list alone would not reveal a rebuild in place, since the same list
    // object could be cleared and refilled. The address of the first rule is therefore kept as
    // well.
    const auto firstRule = first.front().get();
    const StyleRules& second = GetDefaultStyleSheet();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.size(), 13u);
    EXPECT_EQ(second.front().get(), firstRule) << "no rule is made again";
}

TEST(DefaultStyleSheetTest, ABuildThatDidNotFinishIsRedoneWithoutRepeatingRules)
{
    // What an interrupted build would leave: some rules, the flag clear.
    DefaultStyleSheet sheet;
    // If the build appended to this leftover, the sheet would end with fourteen rules and the size
    // check would fail. Passing the full table shows that the leftover is dropped first.
    sheet.rules.push_back(CreateStyleDeclarationData(CreateDefaultStyleBlockData(),
                                                     SimpleSelector::CreateAllElementsSelector()));
    ExpectTable(BuildDefaultStyleSheet(sheet));
    EXPECT_TRUE(sheet.built);
    // A finished sheet is never built again.
    DefaultStyleSheet finished;
    // The flag is set over an empty list, so an empty result shows that the flag decides, not
    // whether rules are there.
    finished.built = true;
    EXPECT_TRUE(BuildDefaultStyleSheet(finished).empty());
}

TEST(DefaultStyleSheetTest, PackedColoursAreExactSinglePrecisionChannels)
{
    const auto block = GetDefaultStyleSheet().front()->GetStyleBlock();
    const zavra::Color border = *block->GetBorderColorOptional();
    // 0x4360FF: each channel its byte times the float 1/255.
    EXPECT_EQ(border.r, 0x43 * (1.0f / 255.0f));
    EXPECT_EQ(border.g, 0x60 * (1.0f / 255.0f));
    EXPECT_EQ(border.b, 1.0f);
    EXPECT_EQ(border.a, 1.0f);
    // Checks the decimal values independently of the float product above: 67 / 255 is about
    // 0.2627451, 96 / 255 about 0.3764706, and 0x33 gives 51 / 255 = 0.2. The tolerance allows for
    // single-precision rounding.
    EXPECT_NEAR(border.r, 0.2627451, 5e-8);
    EXPECT_NEAR(border.g, 0.3764706, 5e-8);
    const zavra::Color text = *block->GetColorOptional();
    EXPECT_NEAR(text.r, 0.2, 5e-8);
}

}  // namespace default_style_sheet_test
} // namespace zdom2
