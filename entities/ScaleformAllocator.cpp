/*
 * Hands out aligned memory by shifting the start of a larger system block and noting the shift
 * just below it, so Free needs nothing but the pointer, and Realloc is built from the other two.
 */
#include "entities/ScaleformAllocator.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/Allocator.h"

namespace zavra::render {

ScaleformAllocator& ScaleformAllocator::Instance() {
    // Never destroyed: blocks may be released during static destruction.
    static ScaleformAllocator* instance = new ScaleformAllocator();
    return *instance;
}

void* ScaleformAllocator::Alloc(size_t size, size_t alignment) {
    if (alignment < 8 || (alignment & (alignment - 1)) != 0) return nullptr;
    if (size > std::numeric_limits<size_t>::max() - alignment) return nullptr;
    void* block = SystemMalloc(size + alignment);
    if (block == nullptr) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    // Rounds up to the alignment: start 0x1008 with alignment 16 gives 0x1010 and offset 8, while
    // start 0x1010 is already aligned and moves on to 0x1020 with offset 16.
    uintptr_t aligned = (start + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
    // Always leave room below for the offset.
    if (aligned == start) aligned += alignment;
    const uint64_t offset = aligned - start;
    std::memcpy(reinterpret_cast<void*>(aligned - sizeof offset), &offset, sizeof offset);
    return reinterpret_cast<void*>(aligned);
}

void ScaleformAllocator::Free(void* block, size_t, size_t) {
    if (block == nullptr) return;
    uint64_t offset = 0;
    std::memcpy(&offset, static_cast<uint8_t*>(block) - sizeof offset, sizeof offset);
    SystemFree(static_cast<uint8_t*>(block) - offset);
}

void* ScaleformAllocator::Realloc(void* block, size_t oldSize, size_t newSize, size_t alignment) {
    void* fresh = Alloc(newSize, alignment);
    if (fresh == nullptr) return nullptr;
    if (block != nullptr) {
        // Copies the smaller size so that neither block is overrun: 100 bytes shrunk to 40 copy
        // 40.
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        Free(block, oldSize, alignment);
    }
    return fresh;
}

}  // namespace zavra::render
