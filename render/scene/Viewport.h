#pragma once
// An integer pixel rectangle with the origin at the top left of its target
// and y growing downwards: viewports, scissor boxes and read-back regions.

#include <cstdint>

namespace zavra::render {

struct Viewport {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const Viewport&, const Viewport&) = default;
};

}  // namespace zavra::render
