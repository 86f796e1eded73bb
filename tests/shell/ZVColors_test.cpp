// The shell's colours from their integers.

#include "shell/ZVColors.h"

#include <gtest/gtest.h>

namespace zavra::shell {
namespace zvcolors_test {

TEST(ZVColorsTest, IntegersBecomeSrgbChannelsAndTheTopByteIsIgnored) {
    const struct {
        uint32_t value;
        int red, green, blue;
    } cases[] = {
        {0x152235, 21, 34, 53}, {0x3181FF, 49, 129, 255}, {0x475262, 71, 82, 98},
        {0xFF152235, 21, 34, 53}, {0x01000000, 0, 0, 0}, {0xFFFFFF, 255, 255, 255},
    };
    // 0x152235 splits into 0x15, 0x22 and 0x35, that is 21, 34 and 53. Channels are kept as
    // fractions of 255, so they are scaled back before comparing. 0x01000000 has nothing but its
    // top byte set and gives black.
    for (const auto& c : cases) {
        const ZVColor color = ZVColorWithIntegerValue(c.value);
        EXPECT_DOUBLE_EQ(color.red * 255.0, c.red) << std::hex << c.value;
        EXPECT_DOUBLE_EQ(color.green * 255.0, c.green) << std::hex << c.value;
        EXPECT_DOUBLE_EQ(color.blue * 255.0, c.blue) << std::hex << c.value;
        EXPECT_EQ(color.alpha, 1.0);
    }
    // Opacity comes from the second argument, 1 when left out, and is kept as given: 0.5 is not
    // rounded to a byte.
    EXPECT_EQ(ZVColorWithIntegerValue(0x3181FF, 0.5).alpha, 0.5);
    EXPECT_EQ(ZVColors::NavigationBarBackgroundColor(), ZVColorWithIntegerValue(0x152235));
    EXPECT_EQ(ZVColors::SeekBarColor(), ZVColorWithIntegerValue(0x3181FF));
    EXPECT_EQ(ZVColors::NavigationBarBorderColor(), ZVColorWithIntegerValue(0x475262));
    // Dear ImGui's packing: alpha in the top byte, red in the lowest.
    EXPECT_EQ(ZVColors::SeekBarColor().ToImGui(), 0xFFFF8131u);
}

}  // namespace zvcolors_test
}  // namespace zavra::shell
