#pragma once

// The movie player's system allocator: aligned blocks taken from the
// engine's SystemMalloc. Each block is over-allocated by its alignment; the
// 8 bytes just below the returned address hold its distance from the start
// of the system block, which Free hands back to SystemFree.
//
// One process-wide instance (Instance), made on first use and never
// destroyed; thread-safe as SystemMalloc is. Failures give null; an
// alignment that is not a power of two of at least 8, or a size that would
// overflow, gives null too.

#include <cstddef>

namespace zavra::render {

class ScaleformAllocator {
public:
    static ScaleformAllocator& Instance();

    void* Alloc(size_t size, size_t alignment);
    void Free(void* block, size_t size, size_t alignment);
    // A new block with min(old, new) bytes copied; null (the old block kept)
    // when the new one cannot be had.
    void* Realloc(void* block, size_t oldSize, size_t newSize, size_t alignment);
};

}  // namespace zavra::render
