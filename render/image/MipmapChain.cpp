#include "render/image/MipmapChain.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "render/image/MipmapHelper.h"

namespace zavra::render {
namespace {

constexpr int32_t kAdoptedBandRows = 16;
// The helper faults pages in this many bytes at a time (one huge page). Those
// the decoder reaches within this many bytes come before halving; the rest
// come when nothing else is to be done, so that a helper that gets little
// time on a loaded machine still has the pages ready wherever the decoder is.
constexpr uintptr_t kFaultChunkBytes = uintptr_t{2} << 20;
constexpr uintptr_t kFaultAheadBytes = uintptr_t{8} << 20;
// The helper halves rows this many at a time under the lock.
constexpr int32_t kHalvedRowsPerLock = 16;
// With nothing to do the helper naps, about as long as a band or two of rows
// takes to decode (waking more often costs a loaded machine more than the
// rows it would halve sooner), then longer while nothing comes (a progressive
// picture delivers no row before its whole file is read).
constexpr std::chrono::microseconds kShortestNap{500};
constexpr std::chrono::microseconds kLongestNap{4000};

uintptr_t RoundDown(uintptr_t n, uintptr_t to) {
    return n / to * to;
}
uintptr_t RoundUp(uintptr_t n, uintptr_t to) {
    return RoundDown(n + to - 1, to);
}

uintptr_t AddressOf(const uint8_t* p) {
    return reinterpret_cast<uintptr_t>(p);
}

uintptr_t PageSize() {
    static const uintptr_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<uintptr_t>(page) : uintptr_t{4096};
    }();
    return size;
}

// Makes the pages of [from, to) present and writable, as a first write to each
// would but without writing: the decoder may be writing to the same pages.
// False when the kernel cannot (no such advice before Linux 5.14).
bool FaultIn(uintptr_t from, uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    return madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)from;
    (void)to;
    return false;
#endif
}

}  // namespace

MipmapChain::~MipmapChain() {
    StopHelper();
}

int32_t MipmapChain::CountLevels(const Plan& plan, int32_t width, int32_t height) {
    int32_t count = 1;
    while (count < plan.maxLevels && (plan.smallestSide <= 0 || std::max(width, height) > plan.smallestSide)) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ++count;
    }
    return count;
}

bool MipmapChain::Begin(int32_t width, int32_t height, int32_t format, int32_t kind) {
    StopHelper();
    levels_.clear();
    ImageBufferPtr first = image::CreateImage(width, height, format, kind, plan_.powerOfTwo);
    if (!first) {
        Log(kLogError, kLogTagCore,
            StringFormat("MipmapChain: couldn't allocate a picture of %dx%d pixels", width, height));
        return false;
    }
    levels_.push_back(std::move(first));
    if (!AllocateHalvings()) {
        return false;
    }
    StartHelper();
    return true;
}

bool MipmapChain::Adopt(ImageBufferPtr picture) {
    StopHelper();
    levels_.clear();
    if (!picture) {
        return false;
    }
    levels_.push_back(std::move(picture));
    if (!AllocateHalvings()) {
        return false;
    }
    // A band at a time, so that premultiplying and halving read each row
    // from memory once.
    const int32_t height = levels_[0]->height;
    for (int32_t y = 0; y < height; y += kAdoptedBandRows) {
        RowsDone(std::min(height, y + kAdoptedBandRows));
    }
    Finish();
    return true;
}

bool MipmapChain::AllocateHalvings() {
    const ImageBuffer& first = *levels_[0];
    alphaWeighted_ = !plan_.premultiply && first.format != kImageFormatRGB;
    const int32_t count = CountLevels(plan_, first.width, first.height);
    int32_t width = first.width, height = first.height;
    for (int32_t i = 1; i < count; ++i) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ImageBufferPtr level = image::CreateImage(width, height, first.format, first.kind, false);
        if (!level) {
            Log(kLogError, kLogTagCore,
                StringFormat("MipmapChain: couldn't allocate a level of %dx%d pixels", width, height));
            levels_.clear();
            return false;
        }
        levels_.push_back(std::move(level));
    }
    finalRows_.assign(levels_.size(), 0);
    return true;
}

void MipmapChain::StartHelper() {
    const ImageBuffer& first = *levels_[0];
    const int64_t pixels = int64_t{first.width} * first.height;
    if (plan_.helperFromPixels < 0 || pixels < plan_.helperFromPixels) {
        return;
    }
    std::shared_ptr<MipmapHelper> helper = MipmapHelper::ForThisThread();
    signal_.store(0);
    if (helper && helper->Serve(*this)) {
        helper_ = std::move(helper);
    }
}

void MipmapChain::StopHelper() {
    if (!helper_) {
        return;
    }
    signal_.store(kStop);
    helper_->Release(*this);
    helper_.reset();
}

// The helper: keeps the decoder's file read ahead of it (see MipmapHelper),
// the pages of every level faulted in ahead of the rows the decoder has
// delivered (for the smaller levels, of the rows the halvings will make of
// them; the nearest first, the rest when idle), and premultiplies and halves
// the rows delivered, a few at a time under the lock that Finish takes to do
// the rest itself. The decoder's rows are read after the load of the count it
// stored once they were written.
void MipmapChain::HelperLoop(MipmapHelper& helper) {
    // Rows below a level's margin row are never written: their pages stay
    // untouched, as they would without the helper.
    std::vector<uintptr_t> faulted, ends;
    for (const ImageBufferPtr& level : levels_) {
        faulted.push_back(RoundUp(AddressOf(level->Pixels()), PageSize()));
        const int32_t written = std::min(level->height + 1, level->allocatedHeight);
        ends.push_back(RoundDown(AddressOf(level->Row(written)), PageSize()));
    }
    const int32_t soon = static_cast<int32_t>(std::max<int64_t>(1, kFaultAheadBytes / levels_[0]->stride));
    int32_t halved = 0;
    std::chrono::microseconds nap = kShortestNap;
    for (;;) {
        const int32_t decoded = signal_.load(std::memory_order_acquire);
        if (decoded == kStop) {
            return;
        }
        // The decoder's input first: without it no row comes.
        if (helper.ReadNext(false)) {
            continue;
        }
        if (FaultInNextChunk(faulted, ends, decoded, soon)) {
            nap = kShortestNap;
            continue;
        }
        if (halved < decoded) {
            const std::lock_guard<std::mutex> lock(halving_);
            if (signal_.load() == kStop) {
                return;  // Finish has done the rest
            }
            halved = std::min(decoded, halved + kHalvedRowsPerLock);
            PremultiplyAndHalve(halved);
            nap = kShortestNap;
            continue;
        }
        if (FaultInNextChunk(faulted, ends, decoded, levels_[0]->height)) {
            continue;
        }
        helper.Nap(nap);
        nap = std::min(2 * nap, kLongestNap);
    }
}

// Faults in the next chunk of the largest level whose pages lag behind what
// the decoder reaches within `aheadRows` rows of level 0; false when none
// lags. Pages the decoder has reached already are left to it.
bool MipmapChain::FaultInNextChunk(std::vector<uintptr_t>& faulted, const std::vector<uintptr_t>& ends,
                                   int32_t decoded, int32_t aheadRows) {
    const int64_t ahead = int64_t{decoded} + aheadRows;
    for (size_t k = 0; k < levels_.size(); ++k) {
        const ImageBuffer& level = *levels_[k];
        const int32_t target = static_cast<int32_t>(std::min<int64_t>(level.height, (ahead >> k) + 1));
        if (faulted[k] >= ends[k] || faulted[k] >= AddressOf(level.Row(target))) {
            continue;
        }
        const uintptr_t from = std::max(faulted[k], RoundDown(AddressOf(level.Row(decoded >> k)), PageSize()));
        const uintptr_t to = std::min(ends[k], RoundUp(from + 1, kFaultChunkBytes));
        if (from < to && !FaultIn(from, to)) {
            faulted = ends;  // the kernel cannot: the decoder faults its pages as it writes
            return false;
        }
        faulted[k] = std::max(from, to);
        return true;
    }
    return false;
}

void MipmapChain::RowsDone(int32_t rows) {
    if (!helper_) {
        PremultiplyAndHalve(rows);
        return;
    }
    signal_.store(std::min(rows, levels_[0]->height), std::memory_order_release);
}

void MipmapChain::PremultiplyAndHalve(int32_t rows) {
    rows = std::min(rows, levels_[0]->height);
    if (plan_.premultiply && image::HasAlphaFormat(levels_[0]->format)) {
        for (int32_t y = finalRows_[0]; y < rows; ++y) {
            image::PremultiplyRow(Row(y), Row(y), levels_[0]->width);
        }
    }
    RowsFinal(0, rows);
}

// Rows of `level` below `rows` are final: each gets its margin column (the
// copy of its last pixel that halving an odd width reads) and every complete
// pair is halved into the next level, which passes its new rows on in turn.
void MipmapChain::RowsFinal(int32_t level, int32_t rows) {
    ImageBuffer& picture = *levels_[static_cast<size_t>(level)];
    int32_t& done = finalRows_[static_cast<size_t>(level)];
    if (picture.allocatedWidth > picture.width && picture.width > 0) {
        const size_t last = 4 * static_cast<size_t>(picture.width - 1);
        for (int32_t y = done; y < rows; ++y) {
            std::memcpy(picture.Row(y) + last + 4, picture.Row(y) + last, 4);
        }
    }
    done = std::max(done, rows);
    if (level + 1 >= GetLevelCount()) {
        return;
    }
    const int32_t halved = finalRows_[static_cast<size_t>(level) + 1];
    for (int32_t y = halved; y < done / 2; ++y) {
        HalvePair(level, y);
    }
    if (done / 2 > halved) {
        RowsFinal(level + 1, done / 2);
    }
}

void MipmapChain::HalvePair(int32_t level, int32_t y) {
    const ImageBuffer& source = *levels_[static_cast<size_t>(level)];
    ImageBuffer& half = *levels_[static_cast<size_t>(level) + 1];
    const int32_t second = std::min(2 * y + 1, source.allocatedHeight - 1);
    image::HalveRow(source.Row(2 * y), source.Row(second), half.Row(y), half.width, source.allocatedWidth,
                    alphaWeighted_);
}

void MipmapChain::Finish() {
    if (levels_.empty()) {
        return;
    }
    if (!helper_) {
        PremultiplyAndHalve(levels_[0]->height);
        HalveLastRows();
        return;
    }
    // The rows the helper has not reached yet are halved here rather than
    // waited for: they are the last ones decoded, still in this thread's cache.
    signal_.store(kStop);
    {
        const std::lock_guard<std::mutex> lock(halving_);
        PremultiplyAndHalve(levels_[0]->height);
        HalveLastRows();
    }
    StopHelper();
}

void MipmapChain::HalveLastRows() {
    for (int32_t level = 0; level + 1 < GetLevelCount(); ++level) {
        ImageBuffer& picture = *levels_[static_cast<size_t>(level)];
        if (picture.height % 2 == 0) {
            continue;
        }
        // The margin row, as ExtendEdges makes it, pairs with the last row.
        if (picture.allocatedHeight > picture.height) {
            std::memcpy(picture.Row(picture.height), picture.Row(picture.height - 1),
                        static_cast<size_t>(picture.stride));
        }
        HalvePair(level, picture.height / 2);
        RowsFinal(level + 1, picture.height / 2 + 1);
    }
}

std::vector<ImageBufferPtr> MipmapChain::TakeLevels() {
    StopHelper();
    finalRows_.clear();
    std::vector<ImageBufferPtr> levels;
    levels.swap(levels_);
    return levels;
}

}  // namespace zavra::render
