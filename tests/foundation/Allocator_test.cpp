/*
 * Checks how the allocators count memory and how the default allocator comes and goes. Totals are
 * in bytes requested, so each test can predict them exactly by adding sizes on Allocate and
 * subtracting them on Free. A HeapAllocator keeps no separate total but shows its parent's. The
 * default allocator is global state, so its test begins and ends with it shut down.
 */
#include "foundation/Allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace zavra {
namespace allocator_test {

TEST(StdAllocator, CountsRequestedBytesAndAlignsToEight) {
    StdAllocator allocator("test");
    const size_t sizes[] = {0, 1, 7, 100, 4096, 1 << 20};
    std::vector<void*> blocks;
    size_t expectedTotal = 0;
    for (size_t size : sizes) {
        // A request of size 0 must also give a real block. The alignment argument is 64, but the
        // check below relies on 8 only.
        void* block = allocator.Allocate(size, 64);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u);
        EXPECT_EQ(allocator.GetAllocationSize(block), size);
        std::memset(block, 0xAB, size);  // the whole block is usable
        expectedTotal += size;
        EXPECT_EQ(allocator.GetTotalAllocated(), expectedTotal);
        blocks.push_back(block);
    }
    // Blocks are freed in the order they were made, so blocks[i] pairs with sizes[i] and the total
    // can be checked after each step.
    for (size_t i = 0; i < blocks.size(); ++i) {
        allocator.Free(blocks[i]);
        expectedTotal -= sizes[i];
        EXPECT_EQ(allocator.GetTotalAllocated(), expectedTotal);
    }
    allocator.Free(nullptr);
    EXPECT_EQ(allocator.GetTotalAllocated(), 0u);
    EXPECT_EQ(allocator.GetAllocationSize(nullptr), 0u);
}

TEST(StdAllocator, ImpossibleSizeReturnsNullAndCountsNothing) {
    StdAllocator allocator("test");
    EXPECT_EQ(allocator.Allocate(SIZE_MAX, 8), nullptr);
    // Sizes this close to the limit catch wrapped arithmetic: adding 8 bytes to SIZE_MAX - 4, for
    // example, would wrap round to 3 and look like a tiny request.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 4, 8), nullptr);
    EXPECT_EQ(allocator.GetTotalAllocated(), 0u);
}

TEST(HeapAllocator, ForwardsToItsParentAndReportsTheParentsTotal) {
    StdAllocator parent("parent");
    HeapAllocator heap(&parent, "child");
    void* direct = parent.Allocate(10, 8);
    void* viaHeap = heap.Allocate(100, 8);
    EXPECT_EQ(heap.GetAllocationSize(viaHeap), 100u);
    EXPECT_EQ(parent.GetTotalAllocated(), 110u);
    // The 10 bytes taken directly from the parent show up here too: 10 + 100 = 110.
    EXPECT_EQ(heap.GetTotalAllocated(), 110u);
    heap.Free(viaHeap);
    heap.Free(nullptr);
    EXPECT_EQ(heap.GetTotalAllocated(), 10u);
    parent.Free(direct);
    EXPECT_EQ(heap.GetTotalAllocated(), 0u);
}

TEST(DefaultAllocator, ExistsOnlyBetweenInitAndShutdown) {
    // Starts from a known state, whether or not something initialised the allocators earlier.
    ShutdownAllocators();
    EXPECT_EQ(GetDefaultAllocator(), nullptr);
    InitAllocators();
    Allocator* first = GetDefaultAllocator();
    ASSERT_NE(first, nullptr);
    // The default allocator's own storage comes from the bootstrap allocator.
    EXPECT_GE(first->GetTotalAllocated(), sizeof(HeapAllocator));
    InitAllocators();  // a second init changes nothing
    EXPECT_EQ(GetDefaultAllocator(), first);
    // The total is already above zero at this point, so the block is measured against a baseline.
    const size_t before = first->GetTotalAllocated();
    void* block = first->Allocate(33, 8);
    EXPECT_EQ(first->GetTotalAllocated(), before + 33);
    first->Free(block);
    // One shutdown is enough after two inits, so the calls are not counted in pairs; a further
    // shutdown does nothing.
    ShutdownAllocators();
    EXPECT_EQ(GetDefaultAllocator(), nullptr);
    ShutdownAllocators();
    EXPECT_EQ(GetDefaultAllocator(), nullptr);
}

TEST(SystemAllocation, RoundTrips) {
    void* block = SystemMalloc(64);
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 64);
    SystemFree(block);
    SystemFree(nullptr);
}

}  // namespace allocator_test
}  // namespace zavra
