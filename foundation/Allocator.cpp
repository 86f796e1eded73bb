/*
 * Provides the process's default allocator, built in two layers. A malloc-based allocator lives in
 * static storage and stores each block's size just in front of it; the default allocator is itself
 * a block from the first and forwards every call to it. InitAllocators must run before the default
 * allocator is used, and ShutdownAllocators takes the layers down in reverse order.
 */
#include "foundation/Allocator.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace zavra {

namespace {

// Eight bytes keep the returned block on an 8-byte boundary.
constexpr size_t kHeaderSize = sizeof(uint64_t);

struct AllocatorState {
    // Raw bytes, so the first allocator needs no heap and is constructed and destroyed by hand.
    alignas(StdAllocator) unsigned char bootstrapStorage[sizeof(StdAllocator)];
    StdAllocator* bootstrap = nullptr;
    HeapAllocator* defaultAllocator = nullptr;
    bool created = false;
};

AllocatorState& State() {
    static AllocatorState state;
    return state;
}

unsigned char* HeaderOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeaderSize;
}

}  // namespace

StdAllocator::StdAllocator(std::string name) : name_(std::move(name)) {}

void* StdAllocator::Allocate(size_t size, size_t /*alignment*/) {
    // Without this check the addition could wrap and malloc would return a block far too small.
    if (size > SIZE_MAX - kHeaderSize) {
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeaderSize));
    if (raw == nullptr) {
        return nullptr;
    }
    const uint64_t stored = size;
    __builtin_memcpy(raw, &stored, kHeaderSize);
    // Counts requested bytes only: Allocate(100) takes 108 from malloc and adds 100.
    allocated_ += size;
    return raw + kHeaderSize;
}

void StdAllocator::Free(void* block) {
    if (block == nullptr) {
        return;
    }
    // The size must be read before the free, as it lies in the same malloc block.
    allocated_ -= GetAllocationSize(block);
    std::free(HeaderOf(block));
}

size_t StdAllocator::GetAllocationSize(const void* block) const {
    if (block == nullptr) {
        return 0;
    }
    uint64_t stored = 0;
    __builtin_memcpy(&stored, HeaderOf(block), kHeaderSize);
    return static_cast<size_t>(stored);
}

size_t StdAllocator::GetTotalAllocated() const { return allocated_; }

HeapAllocator::HeapAllocator(Allocator* parent, std::string name)
    : parent_(parent), name_(std::move(name)) {}

void* HeapAllocator::Allocate(size_t size, size_t alignment) {
    return parent_->Allocate(size, alignment);
}

void HeapAllocator::Free(void* block) { parent_->Free(block); }

size_t HeapAllocator::GetAllocationSize(const void* block) const {
    return parent_->GetAllocationSize(block);
}

// The parent's total, which includes the block that holds this allocator.
size_t HeapAllocator::GetTotalAllocated() const { return parent_->GetTotalAllocated(); }

void InitAllocators() {
    AllocatorState& state = State();
    if (state.created) {
        return;
    }
    state.bootstrap = new (state.bootstrapStorage) StdAllocator("bootstrap");
    void* storage = state.bootstrap->Allocate(sizeof(HeapAllocator), 8);
    if (storage == nullptr) {
        // Undone completely, so a later call can try again.
        state.bootstrap->~StdAllocator();
        state.bootstrap = nullptr;
        return;
    }
    state.defaultAllocator = new (storage) HeapAllocator(state.bootstrap, "default");
    state.created = true;
}

void ShutdownAllocators() {
    AllocatorState& state = State();
    if (!state.created) {
        return;
    }
    state.defaultAllocator->~HeapAllocator();
    state.bootstrap->Free(state.defaultAllocator);
    state.defaultAllocator = nullptr;
    state.bootstrap->~StdAllocator();
    state.bootstrap = nullptr;
    state.created = false;
}

Allocator* GetDefaultAllocator() { return State().defaultAllocator; }

// These blocks have no size header, so they must go back through SystemFree and not through an
// allocator's Free.
void* SystemMalloc(size_t size) { return std::malloc(size); }

void SystemFree(void* block) { std::free(block); }

}  // namespace zavra
