#pragma once
// A picture and its successive halvings (its mipmap levels), built while a
// decoder delivers the picture's rows: every pair of rows of one level is
// halved into the next level as soon as both are final, while they are still
// in the processor's cache, instead of in passes over the finished picture,
// which would read it back from memory once per level.
//
// Decoders fill level 0 through Row and RowsDone (the JPEG and PNG decoders
// do so a band of rows at a time), or hand a whole decoded picture to Adopt. Not
// premultiplied, the levels are what ExtendEdges and HalveInPlace give level
// after level (the box mean for RGB pictures, the alpha-weighted mean for the
// others); premultiplied, each level is the box mean of the one before, as
// MipMapSimple gives it. One chain per picture, used by one thread (the mipmap
// jobs' worker, the benchmark); the chain owns its levels until TakeLevels
// hands them out. A chain that cannot be allocated logs and reports false; a
// decoder that fails part way leaves the chain empty.
//
// A large picture filled through Begin gets a helper thread from Begin to
// Finish (or TakeLevels, or the chain's end), so that the decoder's thread
// does little besides decoding: the helper faults the levels' fresh pages in
// ahead of the rows delivered (the kernel clears them on the helper's
// core instead of in the decoder's path) and premultiplies and halves the rows
// delivered; Finish halves on the decoder's thread whatever the helper has not
// reached. The helper is the MipmapHelper the decoder's thread holds for its
// decode, from the process's small pool. The levels are the same with and
// without it. The image jobs decode on the job system's one worker, so a
// decode keeps two cores busy at most. Without a helper (small pictures, one
// core, a thread that cannot be started, every helper of the pool at work for
// other threads, or a helper already serving another chain of the same
// thread) the decoder's thread does it all.

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "render/image/ImageBuffer.h"

namespace zavra::render {

class MipmapHelper;

class MipmapChain {
public:
    struct Plan {
        // Levels at most, level 0 included.
        int32_t maxLevels = std::numeric_limits<int32_t>::max();
        // No level is halved once its larger side is at most this many
        // pixels; 0 halves down to maxLevels whatever the size.
        int32_t smallestSide = 1;
        // Level 0 is premultiplied (formats with alpha) before it is halved.
        bool premultiply = false;
        // Level 0's allocated sides are powers of two (the halvings' are even).
        bool powerOfTwo = false;
        // Pictures filled through Begin with at least this many pixels get the
        // helper thread (for smaller ones handing rows over costs more than it
        // saves); 0 gives every picture one, a negative value none. Single
        // core machines never get one.
        int64_t helperFromPixels = int64_t{1} << 20;
    };

    explicit MipmapChain(Plan plan) : plan_(plan) {}
    // Stops the helper and waits until it has left the chain, if it serves it.
    ~MipmapChain();
    MipmapChain(const MipmapChain&) = delete;
    MipmapChain& operator=(const MipmapChain&) = delete;
    const Plan& GetPlan() const { return plan_; }

    // Allocates level 0 and every halving for a picture of this size. False
    // (and logged) when a size cannot be held or memory runs out.
    bool Begin(int32_t width, int32_t height, int32_t format, int32_t kind);
    // A picture decoded whole becomes level 0 and is halved down the chain;
    // false for a null picture or when the halvings cannot be allocated.
    bool Adopt(ImageBufferPtr picture);
    // Row y of level 0, for the decoder to fill (after Begin).
    uint8_t* Row(int32_t y) { return levels_[0]->Row(y); }
    // Level 0's rows above `rows` are final: they are premultiplied when
    // planned, and every pair of rows now complete is halved down the chain
    // (by the helper, when there is one, while the decoder goes on). Level 0's
    // final rows are not to be written again.
    void RowsDone(int32_t rows);
    // All of level 0 is final: a level of odd height halves its last row with
    // itself, as ExtendEdges leaves it. The levels may be read once it returns.
    void Finish();

    int32_t GetLevelCount() const { return static_cast<int32_t>(levels_.size()); }
    ImageBuffer* GetLevel(int32_t index) const { return levels_[static_cast<size_t>(index)].get(); }
    // Hands out the levels, largest first; the chain is empty afterwards. A
    // helper still at work (a decode that failed part way) is stopped first.
    std::vector<ImageBufferPtr> TakeLevels();

    // How many levels a plan gives a picture of this size.
    static int32_t CountLevels(const Plan& plan, int32_t width, int32_t height);

private:
    friend class MipmapHelper;  // runs HelperLoop

    // What the decoder's thread tells the helper (signal_): rows of level 0
    // final so far, or that it is to stop.
    static constexpr int32_t kStop = -1;

    bool AllocateHalvings();
    void StartHelper();
    void StopHelper();
    void HelperLoop(MipmapHelper& helper);
    bool FaultInNextChunk(std::vector<uintptr_t>& faulted, const std::vector<uintptr_t>& ends, int32_t decoded,
                          int32_t aheadRows);
    void PremultiplyAndHalve(int32_t rows);
    void HalveLastRows();
    void RowsFinal(int32_t level, int32_t rows);
    void HalvePair(int32_t level, int32_t y);

    Plan plan_;
    bool alphaWeighted_ = false;
    std::vector<ImageBufferPtr> levels_;
    std::vector<int32_t> finalRows_;  // rows of each level final so far
    // Held by whichever thread halves while the helper runs (the helper, then
    // Finish); guards finalRows_ and the levels below 0.
    std::mutex halving_;
    std::shared_ptr<MipmapHelper> helper_;  // while it serves this chain
    // On a cache line of its own: the decoder stores it after every band, and
    // would otherwise wait for the line the helper last wrote (the lock).
    alignas(64) std::atomic<int32_t> signal_{0};
};

}  // namespace zavra::render
