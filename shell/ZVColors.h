#pragma once
// The shell's fixed colours and the conversion from 24-bit RGB integers
// (0xRRGGBB) they are made with. Plain values; any thread.

#include <cstdint>

namespace zavra::shell {

struct ZVColor {
    double red = 0.0;  // 0 to 1, sRGB
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    bool operator==(const ZVColor&) const = default;
    // Packed for Dear ImGui's draw lists (IM_COL32 layout: A B G R from the
    // top byte down).
    uint32_t ToImGui() const;
};

// Bits 24 to 31 are ignored.
ZVColor ZVColorWithIntegerValue(uint32_t rgb, double alpha = 1.0);

struct ZVColors {
    static const ZVColor& NavigationBarBackgroundColor();
    static const ZVColor& SeekBarColor();
    static const ZVColor& NavigationBarBorderColor();
};

}  // namespace zavra::shell
