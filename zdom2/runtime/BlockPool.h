#pragma once

// Memory for the small shared objects a session makes by the hundred
// thousand when it mirrors a document (timelines, records, field maps):
// blocks cut in turn from large chunks, a freed block kept on a list of
// its size for the next one. Opening a document then costs a pointer bump
// per object instead of a trip through the heap allocator, the objects of
// one part of the document lie side by side, and closing hands back a few
// chunks instead of every object one by one.
//
// The pool lives as long as its owner or its last block, whichever goes
// later: blocks may outlive the session that made them (a view kept by a
// caller), and the last one to go takes the pool with it. Like the model's
// shared pointer it is not locked: one thread at a time.

#include <cstddef>
#include <vector>

namespace zdom2 {

class BlockPoolWarming;

class BlockPool {
public:
    // The largest block the pool hands out, in bytes; blocks are aligned for
    // any type of at most kAlignment.
    static constexpr size_t kLargest = 256;
    static constexpr size_t kAlignment = 16;
    // The bytes of each chunk the blocks are cut from, one after another.
    // Small enough to fit the holes a freed XML tree leaves in the heap
    // (64 KiB chunks raised the peak of opening 200,000 objects by a
    // tenth), large enough that taking one stays rare.
    static constexpr size_t kChunkBytes = 32 * 1024;

    // A pool whose owner is the caller, until Detach.
    static BlockPool* Create() { return new BlockPool; }

    // A block of bytes (1 to kLargest); std::bad_alloc when no chunk can be
    // had. A block from the free list or the current chunk is handed out
    // here, where the caller's object is built; only a new chunk is a call.
    void* Allocate(size_t bytes)
    {
        if (bytes == 0 || bytes > kLargest)
            return AllocateFromNewChunk(bytes);
        const size_t sizeClass = ClassOf(bytes);
        if (FreeBlock* reused = free_[sizeClass]) {
            free_[sizeClass] = reused->next;
            ++blocksOut_;
            return reused;
        }
        const size_t size = (sizeClass + 1) * kAlignment;
        if (static_cast<size_t>(end_ - next_) < size)
            return AllocateFromNewChunk(bytes);
        void* const block = next_;
        next_ += size;
        ++blocksOut_;
        return block;
    }
    // Takes back a block of Allocate(bytes); the pool ends here when its
    // owner has gone and this was its last block.
    void Free(void* block, size_t bytes) noexcept
    {
        const size_t sizeClass = ClassOf(bytes);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = free_[sizeClass];
        free_[sizeClass] = freed;
        if (--blocksOut_ == 0 && detached_)
            delete this;
    }
    // The owner lets go: the pool ends now if no block is out, else with
    // the last one.
    void Detach() noexcept;

    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

private:
    friend class BlockPoolWarming;

    static constexpr size_t kClasses = kLargest / kAlignment;

    BlockPool() = default;
    ~BlockPool();

    static size_t ClassOf(size_t bytes) { return (bytes + kAlignment - 1) / kAlignment - 1; }
    // Allocate's way when the current chunk has no room (or the size is
    // refused): a new chunk, the block cut from its start.
    void* AllocateFromNewChunk(size_t bytes);

    struct FreeBlock {
        FreeBlock* next;
    };

    FreeBlock* free_[kClasses] = {};
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::vector<void*> chunks_;
    // Where new chunks come from while one is attached (else the heap).
    BlockPoolWarming* warming_ = nullptr;
    size_t blocksOut_ = 0;
    bool detached_ = false;
};

// Owns a pool for its whole life and detaches it at the end.
class BlockPoolOwner {
public:
    BlockPoolOwner() : pool_(BlockPool::Create()) {}
    ~BlockPoolOwner() { pool_->Detach(); }
    BlockPoolOwner(const BlockPoolOwner&) = delete;
    BlockPoolOwner& operator=(const BlockPoolOwner&) = delete;

    BlockPool& Get() const { return *pool_; }

private:
    BlockPool* const pool_;
};

} // namespace zdom2
