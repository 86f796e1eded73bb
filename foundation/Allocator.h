#pragma once
// The engine's allocators: a counting system allocator ("bootstrap") and the
// process-wide "default" allocator layered over it. Outside components that
// want plain system memory use SystemMalloc/SystemFree.

#include <cstddef>
#include <string>

namespace zavra {

class Allocator {
public:
    virtual ~Allocator() = default;
    // A block of `size` bytes, or null when the system has no memory left.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    // Returns a block; null is allowed.
    virtual void Free(void* block) = 0;
    // The size requested for the block; 0 for null.
    virtual size_t GetAllocationSize(const void* block) const = 0;
    // Bytes currently allocated through this allocator.
    virtual size_t GetTotalAllocated() const = 0;
};

// Takes blocks from the system with an 8-byte size header in front, so every
// block is 8-byte aligned whatever alignment is asked for.
class StdAllocator final : public Allocator {
public:
    explicit StdAllocator(std::string name);
    void* Allocate(size_t size, size_t alignment) override;
    void Free(void* block) override;
    size_t GetAllocationSize(const void* block) const override;
    size_t GetTotalAllocated() const override;
    const std::string& GetName() const { return name_; }

private:
    size_t allocated_ = 0;  // no lock, no atomic: one thread at a time
    std::string name_;
};

// Forwards everything to its parent (not owned) and keeps no count of its own.
class HeapAllocator final : public Allocator {
public:
    HeapAllocator(Allocator* parent, std::string name);
    void* Allocate(size_t size, size_t alignment) override;
    void Free(void* block) override;
    size_t GetAllocationSize(const void* block) const override;
    size_t GetTotalAllocated() const override;
    const std::string& GetName() const { return name_; }

private:
    Allocator* parent_;
    std::string name_;
};

// Creates the "bootstrap" and "default" allocators; does nothing when they exist.
void InitAllocators();
// Destroys them again; does nothing when they do not exist.
void ShutdownAllocators();
// The "default" allocator; null outside InitAllocators/ShutdownAllocators.
Allocator* GetDefaultAllocator();

void* SystemMalloc(size_t size);
void SystemFree(void* block);

}  // namespace zavra
