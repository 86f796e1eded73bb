#include "zdom2/runtime/BlockPoolWarming.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

#include "zdom2/runtime/BlockPool.h"

namespace zdom2 {

namespace {

// The chunks the pool takes straight from the heap before the helper
// starts: a pool that stays this small is not worth a thread.
constexpr size_t kTakenBeforeWarming = 4;
// The chunks taken ahead at a time; the pool finds between one and two
// batches waiting ahead of it (a batch is some milliseconds of mirroring,
// the helper maps it in a fraction of that).
constexpr size_t kBatch = 8;

// Has the kernel map the pages of the chunks, writable, as the first write
// to each would; the chunks' bytes are left as they are, so the pool's
// thread may write to them meanwhile. Neighbouring chunks (the heap hands
// out a run of them side by side) are asked for in one call. False when
// the kernel cannot do it (older than Linux 5.14).
bool MapPages(const std::vector<char*>& chunks, size_t chunkBytes)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    size_t at = 0;
    while (at < chunks.size()) {
        const uintptr_t from = reinterpret_cast<uintptr_t>(chunks[at]) & ~(page - 1);
        uintptr_t to = reinterpret_cast<uintptr_t>(chunks[at]) + chunkBytes;
        for (++at; at < chunks.size(); ++at) {
            const uintptr_t start = reinterpret_cast<uintptr_t>(chunks[at]);
            if (start < from || start > to + page)
                break;
            if (start + chunkBytes > to)
                to = start + chunkBytes;
        }
        to = (to + page - 1) & ~(page - 1);
        if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
            return false;
    }
    return true;
}

} // namespace

BlockPoolWarming::BlockPoolWarming(BlockPool& pool) : pool_(pool)
{
    pool_.warming_ = this;
}

BlockPoolWarming::~BlockPoolWarming()
{
    pool_.warming_ = nullptr;
    if (helper_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        helper_.join();
    }
    for (size_t i = next_; i < ahead_.size(); ++i)
        ::operator delete(ahead_[i]);
}

char* BlockPoolWarming::Take()
{
    ++taken_;
    if (!warming_) {
        if (taken_ <= kTakenBeforeWarming)
            return static_cast<char*>(::operator new(BlockPool::kChunkBytes));
        StartHelper();
        if (!warming_)
            return static_cast<char*>(::operator new(BlockPool::kChunkBytes));
    }
    if (ahead_.size() - next_ <= kBatch)
        TakeAhead(2 * kBatch);
    return ahead_[next_++];
}

void BlockPoolWarming::StartHelper()
{
    try {
        helper_ = std::thread([this] { Warm(); });
        warming_ = true;
    } catch (const std::system_error&) {
        // No thread to be had: the chunks come from the heap as they would
        // without warming.
    }
}

void BlockPoolWarming::TakeAhead(size_t count)
{
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
    std::vector<char*> batch;
    batch.reserve(count - ahead_.size());
    ahead_.reserve(count);
    while (ahead_.size() < count) {
        // Each chunk is listed as soon as it is taken: a failure to take the
        // next loses none (the destructor frees what is listed).
        ahead_.push_back(static_cast<char*>(::operator new(BlockPool::kChunkBytes)));
        batch.push_back(ahead_.back());
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        toWarm_.insert(toWarm_.end(), batch.begin(), batch.end());
    }
    wake_.notify_one();
}

void BlockPoolWarming::Warm()
{
    std::vector<char*> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !toWarm_.empty(); });
            if (stop_)
                return;
            batch.swap(toWarm_);
        }
        if (!MapPages(batch, BlockPool::kChunkBytes))
            return;
        batch.clear();
    }
}

} // namespace zdom2
