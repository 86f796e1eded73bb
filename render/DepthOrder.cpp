#include "render/DepthOrder.h"

#include <array>
#include <cstddef>

namespace zavra::render {

namespace {

// Keys spread over at most this many values per entry are counted value by
// value: one counting pass and one placing pass.
constexpr uint64_t kDenseSpread = 4;

// A least-significant-digit radix sort over the bytes in which the keys
// differ (`differing`, their bits that are not all alike).
void SortByBytes(DepthOrder& order, DepthOrder& scratch, uint64_t differing) {
    int shifts[8];
    int passes = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        if (((differing >> shift) & 0xFF) != 0) shifts[passes++] = shift;
    }
    std::array<std::array<uint32_t, 256>, 8> starts{};
    for (const auto& entry : order) {
        for (int p = 0; p < passes; ++p) ++starts[static_cast<size_t>(p)][(entry.first >> shifts[p]) & 0xFF];
    }
    scratch.resize(order.size());
    for (int p = 0; p < passes; ++p) {
        std::array<uint32_t, 256>& start = starts[static_cast<size_t>(p)];
        uint32_t sum = 0;
        for (uint32_t& bucket : start) {
            const uint32_t count = bucket;
            bucket = sum;
            sum += count;
        }
        for (const auto& entry : order) scratch[start[(entry.first >> shifts[p]) & 0xFF]++] = entry;
        order.swap(scratch);
    }
}

}  // namespace

void SortByDepth(DepthOrder& order, DepthOrder& scratch, std::vector<uint32_t>& counts) {
    if (order.size() < 2) return;
    // One pass finds whether the keys are sorted, their range and the bits
    // in which they differ.
    uint64_t low = order[0].first, high = low, differing = 0;
    bool sorted = true;
    for (size_t i = 1; i < order.size(); ++i) {
        const uint64_t key = order[i].first;
        differing |= key ^ order[0].first;
        sorted &= !(key < order[i - 1].first);
        low = key < low ? key : low;
        high = key > high ? key : high;
    }
    if (sorted) return;
    // Scenes number their entities densely: the keys of a frame mostly
    // span about as many values as it found entities.
    const uint64_t spread = high - low;
    if (spread / kDenseSpread >= order.size()) {
        SortByBytes(order, scratch, differing);
        return;
    }
    counts.assign(static_cast<size_t>(spread) + 1, 0);
    for (const auto& entry : order) ++counts[static_cast<size_t>(entry.first - low)];
    uint32_t sum = 0;
    for (uint32_t& count : counts) {
        const uint32_t here = count;
        count = sum;
        sum += here;
    }
    scratch.resize(order.size());
    for (const auto& entry : order) scratch[counts[static_cast<size_t>(entry.first - low)]++] = entry;
    order.swap(scratch);
}

}  // namespace zavra::render
