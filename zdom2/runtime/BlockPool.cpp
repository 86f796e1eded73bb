#include "zdom2/runtime/BlockPool.h"

#include <new>

#include "zdom2/runtime/BlockPoolWarming.h"

namespace zdom2 {

void* BlockPool::AllocateFromNewChunk(size_t bytes)
{
    if (bytes == 0 || bytes > kLargest)
        throw std::bad_alloc();
    const size_t size = (ClassOf(bytes) + 1) * kAlignment;
    // The tail of the last chunk (less than one block) is given up. Room
    // for the chunk's entry first, so that a failed growth loses no chunk;
    // the list doubles, as a list grown by one each time would be copied
    // whole for every chunk (a large document takes tens of thousands).
    if (chunks_.size() == chunks_.capacity())
        chunks_.reserve(chunks_.empty() ? 16 : 2 * chunks_.size());
    char* const chunk = warming_ != nullptr ? warming_->Take() : static_cast<char*>(::operator new(kChunkBytes));
    chunks_.push_back(chunk);
    next_ = chunk;
    end_ = chunk + kChunkBytes;
    void* const block = next_;
    next_ += size;
    ++blocksOut_;
    return block;
}

void BlockPool::Detach() noexcept
{
    detached_ = true;
    if (blocksOut_ == 0)
        delete this;
}

BlockPool::~BlockPool()
{
    for (void* chunk : chunks_)
        ::operator delete(chunk);
}

} // namespace zdom2
