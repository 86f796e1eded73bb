#pragma once

// A pool that grows by many chunks in a row (a session mirroring a large
// document takes hundreds) spends a good part of that time in the kernel,
// which hands out each fresh page of a new chunk when it is first written.
// While a BlockPoolWarming lives, the pool's new chunks are taken from the
// heap a few batches ahead of need, and a helper thread has the kernel map
// their pages (without writing them) while the pool still fills the chunks
// before, so that the pool's thread mostly finds them mapped.
//
// The pool's thread does everything but the mapping: it takes the chunks,
// hands them out and frees those never handed out; the helper only asks
// the kernel, which leaves the chunks' bytes as they are. Small pools never
// start the helper: it starts once the pool has taken a few chunks.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace zdom2 {

class BlockPool;

class BlockPoolWarming {
public:
    // Attaches to pool, which must have no warming attached and outlive this.
    explicit BlockPoolWarming(BlockPool& pool);
    // Stops the helper, frees the chunks taken ahead and not handed out, and
    // detaches from the pool.
    ~BlockPoolWarming();

    BlockPoolWarming(const BlockPoolWarming&) = delete;
    BlockPoolWarming& operator=(const BlockPoolWarming&) = delete;

    // The pool's next chunk (BlockPool's chunk size); std::bad_alloc when the
    // heap has none.
    char* Take();

private:
    void StartHelper();
    // Takes chunks from the heap until `count` wait ahead, and gives the new
    // ones to the helper.
    void TakeAhead(size_t count);
    void Warm();

    BlockPool& pool_;
    size_t taken_ = 0;
    // The chunks taken from the heap and not yet handed out, in order from
    // next_ on.
    std::vector<char*> ahead_;
    size_t next_ = 0;
    bool warming_ = false;

    // Shared with the helper.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<char*> toWarm_;
    bool stop_ = false;
    std::thread helper_;
};

} // namespace zdom2
