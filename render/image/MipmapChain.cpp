#include "render/image/MipmapChain.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"

namespace zavra::render {
namespace {

constexpr int32_t kAdoptedBandRows = 16;

}  // namespace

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
    levels_.clear();
    ImageBufferPtr first = image::CreateImage(width, height, format, kind, plan_.powerOfTwo);
    if (!first) {
        Log(kLogError, kLogTagCore,
            StringFormat("MipmapChain: couldn't allocate a picture of %dx%d pixels", width, height));
        return false;
    }
    levels_.push_back(std::move(first));
    return AllocateHalvings();
}

bool MipmapChain::Adopt(ImageBufferPtr picture) {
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

void MipmapChain::RowsDone(int32_t rows) {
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
    RowsDone(levels_[0]->height);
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
    finalRows_.clear();
    std::vector<ImageBufferPtr> levels;
    levels.swap(levels_);
    return levels;
}

}  // namespace zavra::render
