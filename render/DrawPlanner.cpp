#include "render/DrawPlanner.h"

#include <algorithm>
#include <cmath>

namespace zavra::render {
namespace {

// Pixels of window kept around the viewport in cells of their own; beyond,
// the edge cells hold everything.
constexpr float kBorder = 64.0f;
// Cells a side at most; a larger viewport has larger cells.
constexpr float kMaxCellsAcross = 512.0f;
// An entry spanning more cells is kept in one list that every query reads.
constexpr int64_t kMaxCellsPerEntry = 1024;

float GapBetween(float ax0, float ay0, float ax1, float ay1, const DrawPlanner::Box& b) {
    return std::max(std::max(ax0 - b.x1, b.x0 - ax1), std::max(ay0 - b.y1, b.y0 - ay1));
}

}  // namespace

void DrawPlanner::Begin(float width, float height) {
    const float across = std::max(width, height) + 2.0f * kBorder;
    cellSize_ = std::max(8.0f, across / kMaxCellsAcross);
    originX_ = -kBorder;
    originY_ = -kBorder;
    columns_ = std::max(1, static_cast<int32_t>(std::ceil((width + 2.0f * kBorder) / cellSize_)));
    rows_ = std::max(1, static_cast<int32_t>(std::ceil((height + 2.0f * kBorder) / cellSize_)));
    heads_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), -1);
    entries_.clear();
    large_.clear();
    batchKeys_.clear();
    for (std::vector<uint32_t>& batches : keyBatches_) batches.clear();
    floor_ = 0;
    anyFloor_ = false;
    minGap_ = std::numeric_limits<float>::infinity();
    maxPad_ = 0;
}

DrawPlanner::CellRange DrawPlanner::CellsOf(float x0, float y0, float x1, float y1) const {
    const auto cell = [&](float at, float origin, int32_t count) {
        const float index = std::floor((at - origin) / cellSize_);
        // NaN lands in the first cell; boxes with NaN are never filed (see Place).
        if (!(index > 0.0f)) return 0;
        return index >= float(count - 1) ? count - 1 : static_cast<int32_t>(index);
    };
    return {cell(x0, originX_, columns_), cell(y0, originY_, rows_), cell(x1, originX_, columns_),
            cell(y1, originY_, rows_)};
}

template <typename Visit>
void DrawPlanner::ForEachNear(const CellRange& cells, Visit&& visit) const {
    for (int32_t cy = cells.cy0; cy <= cells.cy1; ++cy) {
        for (int32_t cx = cells.cx0; cx <= cells.cx1; ++cx) {
            for (int32_t at = heads_[size_t(cy) * size_t(columns_) + size_t(cx)]; at >= 0;
                 at = entries_[size_t(at)].next) {
                visit(entries_[size_t(at)]);
            }
        }
    }
    for (uint32_t at : large_) visit(entries_[at]);
}

uint32_t DrawPlanner::Place(int32_t key, const Box& box) {
    const auto newBatch = [&](int32_t batchKey) {
        const auto batch = static_cast<uint32_t>(batchKeys_.size());
        batchKeys_.push_back(batchKey);
        if (batchKey >= 0) {
            if (size_t(batchKey) >= keyBatches_.size()) keyBatches_.resize(size_t(batchKey) + 1);
            keyBatches_[size_t(batchKey)].push_back(batch);
        }
        return batch;
    };
    const bool bounded = key >= 0 && !box.everywhere && std::isfinite(box.x0) && std::isfinite(box.y0) &&
                         std::isfinite(box.x1) && std::isfinite(box.y1) && std::isfinite(box.pad);
    if (!bounded) {
        // It may touch any pixel: after everything so far, and everything
        // after it after it. A mergeable one still joins the last batch when
        // that is of its key.
        uint32_t batch;
        if (key >= 0 && !batchKeys_.empty() && batchKeys_.back() == key) {
            batch = static_cast<uint32_t>(batchKeys_.size() - 1);
        } else {
            batch = newBatch(key);
        }
        floor_ = batch;
        anyFloor_ = true;
        return batch;
    }
    maxPad_ = std::max(maxPad_, box.pad);
    const float around = box.pad + kLinePad + kLookAround;
    const CellRange near = CellsOf(box.x0 - around, box.y0 - around, box.x1 + around, box.y1 + around);
    // The latest batch holding a draw it overlaps.
    bool after = anyFloor_;
    uint32_t latest = floor_;
    ForEachNear(near, [&](const Entry& e) {
        if (GapBetween(e.x0, e.y0, e.x1, e.y1, box) <= e.pad + box.pad && (!after || e.batch > latest)) {
            latest = e.batch;
            after = true;
        }
    });
    if (size_t(key) >= keyBatches_.size()) keyBatches_.resize(size_t(key) + 1);
    const std::vector<uint32_t>& ofKey = keyBatches_[size_t(key)];
    const auto found = after ? std::lower_bound(ofKey.begin(), ofKey.end(), latest) : ofKey.begin();
    uint32_t batch;
    if (found != ofKey.end()) {
        batch = *found;
        if (batch + 1 < batchKeys_.size()) {
            // It is drawn before the draws of the batches after its own: the
            // nearest of them, and no gap counted beyond the look-around.
            float gap = kLookAround;
            ForEachNear(near, [&](const Entry& e) {
                if (e.batch > batch) gap = std::min(gap, GapBetween(e.x0, e.y0, e.x1, e.y1, box));
            });
            minGap_ = std::min(minGap_, gap);
        }
    } else {
        batch = newBatch(key);
    }
    const auto index = static_cast<int32_t>(entries_.size());
    entries_.push_back({box.x0, box.y0, box.x1, box.y1, box.pad, batch, -1});
    const CellRange cells = CellsOf(box.x0, box.y0, box.x1, box.y1);
    const int64_t count = int64_t(cells.cx1 - cells.cx0 + 1) * int64_t(cells.cy1 - cells.cy0 + 1);
    if (count > kMaxCellsPerEntry) {
        large_.push_back(static_cast<uint32_t>(index));
        return batch;
    }
    // An entry in several cells is filed once per cell: a copy for each
    // but the first, each in its own list.
    for (int32_t cy = cells.cy0; cy <= cells.cy1; ++cy) {
        for (int32_t cx = cells.cx0; cx <= cells.cx1; ++cx) {
            int32_t& head = heads_[size_t(cy) * size_t(columns_) + size_t(cx)];
            int32_t at = index;
            if (cy != cells.cy0 || cx != cells.cx0) {
                at = static_cast<int32_t>(entries_.size());
                entries_.push_back(entries_[size_t(index)]);
            }
            entries_[size_t(at)].next = head;
            head = at;
        }
    }
    return batch;
}

}  // namespace zavra::render
