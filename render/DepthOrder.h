#pragma once
// The order in which a frame draws the entities it found: by depth key,
// equal keys in the order found.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zavra::render {

// A depth key and the position of its entity among those found.
using DepthOrder = std::vector<std::pair<uint64_t, uint32_t>>;

// Sorts `order` by key, equal keys keeping their order. `scratch` and
// `counts` are working space, kept by the caller from frame to frame.
void SortByDepth(DepthOrder& order, DepthOrder& scratch, std::vector<uint32_t>& counts);

}  // namespace zavra::render
