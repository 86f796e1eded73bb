#pragma once
// What one entry of a cache's table takes from the heap, for the caches to
// count it against their budgets: the node std::unordered_map allocates per
// element, as the C library's allocator rounds it, and the bucket slots per
// element. Derived from glibc's malloc (an 8-byte header, 16-byte granules,
// 32 bytes at least) and libstdc++'s node layout (a next pointer, the value,
// and the hash only for keys whose hash is slow); AssetCaches_test measures
// real tables against these figures.

#include <cstddef>
#include <cstdint>
#include <utility>

namespace zavra::render {

// A heap block of `bytes` as the allocator hands it out.
constexpr uint64_t HeapBlockBytes(uint64_t bytes) {
    const uint64_t withHeader = (bytes + 8 + 15) / 16 * 16;
    return withHeader < 32 ? 32 : withHeader;
}

template <typename Key, typename Value>
constexpr uint64_t HashNodeBytes() {
    return HeapBlockBytes(sizeof(void*) + sizeof(std::pair<const Key, Value>));
}

// At a load factor of at most one the table has at least a bucket per
// element, and up to about two right after it grows.
inline constexpr uint64_t kBucketBytesPerEntry = 2 * sizeof(void*);

}  // namespace zavra::render
