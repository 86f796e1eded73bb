/*
 * Builds colours from 0xRRGGBB integers and packs them into 32-bit words for drawing; the fixed
 * colours are each made once, at first use, and handed out by reference.
 */
#include "shell/ZVColors.h"

#include <algorithm>
#include <cmath>

namespace zavra::shell {

namespace {

// Clamping comes before scaling, so an out-of-range value cannot spill into a neighbouring byte.
// Halves round up: 0.5 gives 127.5 and then 128.
uint32_t Channel(double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

}  // namespace

uint32_t ZVColor::ToImGui() const {
    return (Channel(alpha) << 24) | (Channel(blue) << 16) | (Channel(green) << 8) | Channel(red);
}

ZVColor ZVColorWithIntegerValue(uint32_t rgb, double alpha) {
    return ZVColor{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha};
}

const ZVColor& ZVColors::NavigationBarBackgroundColor() {
    static const ZVColor color = ZVColorWithIntegerValue(0x152235);
    return color;
}

const ZVColor& ZVColors::SeekBarColor() {
    static const ZVColor color = ZVColorWithIntegerValue(0x3181FF);
    return color;
}

const ZVColor& ZVColors::NavigationBarBorderColor() {
    static const ZVColor color = ZVColorWithIntegerValue(0x475262);
    return color;
}

}  // namespace zavra::shell
