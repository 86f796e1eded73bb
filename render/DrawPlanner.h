#pragma once
// Puts the draws of one flush into as few merged draws as their overlaps
// allow. The draws arrive in the order they must look drawn in, each with
// its key (draws of one key can be one draw: the same program, primitive,
// state and texture; or none, for a draw of its own) and the box of window
// pixels it may touch. A draw joins the earliest batch of its key that
// comes after every batch holding an earlier draw it overlaps; else it
// starts a batch at the end. Drawn batch after batch, each in arrival
// order, every pixel then receives the fragments of the draws touching it
// in the order they arrived: draws that share a pixel keep their order,
// and only draws with no pixel in common change places, which blending,
// stencil and depth tests (all per pixel) cannot tell.
//
// A box is padded by the reach of its primitive: triangles touch the
// pixels whose centres they cover, lines the pixels within half a pixel.
// The planner also keeps the smallest gap between a draw and a draw it was
// moved in front of, so that a camera that only scales and moves the
// picture can be checked to keep those draws apart (MinGap).
//
// Frame thread only; keeps its scratch between flushes.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zavra::render {

class DrawPlanner {
public:
    // A draw's reach in window pixels; `everywhere` for a draw whose
    // pixels cannot be bounded (a draw of its own, a vertex behind the eye).
    struct Box {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float pad = 0;
        bool everywhere = false;
    };
    // What a triangle and a line may reach beyond their vertices' box.
    static constexpr float kTrianglePad = 1.0f / 16.0f;
    static constexpr float kLinePad = 1.0f;
    // How far around a draw that moves the planner looks for the draws it
    // passes: a gap found no smaller is taken as this.
    static constexpr float kLookAround = 4.0f;

    // Starts a plan over a viewport of the size.
    void Begin(float width, float height);
    // Places the next draw: key >= 0 for a draw that can be merged with
    // others of its key, -1 for one of its own. Returns its batch.
    uint32_t Place(int32_t key, const Box& box);

    size_t GetBatchCount() const { return batchKeys_.size(); }
    int32_t GetBatchKey(uint32_t batch) const { return batchKeys_[batch]; }
    // The smallest gap (unpadded, in pixels) between a draw and one placed
    // before it that it is drawn in front of; infinity when no draw moved.
    float GetMinGap() const { return minGap_; }
    // The largest pad of the draws placed.
    float GetMaxPad() const { return maxPad_; }

private:
    struct Entry {
        float x0, y0, x1, y1, pad;
        uint32_t batch;
        int32_t next;
    };
    struct CellRange {
        int32_t cx0, cy0, cx1, cy1;
    };
    CellRange CellsOf(float x0, float y0, float x1, float y1) const;
    // Calls visit(entry) for every entry filed in the cells, and for the
    // entries too large for cells.
    template <typename Visit>
    void ForEachNear(const CellRange& cells, Visit&& visit) const;

    float cellSize_ = 8.0f;
    float originX_ = 0, originY_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<int32_t> heads_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> large_;  // entries filed outside the cells
    std::vector<int32_t> batchKeys_;
    // Per key, its batches in ascending order.
    std::vector<std::vector<uint32_t>> keyBatches_;
    // Every draw from here on comes after this batch (a draw of its own, or
    // one that may touch any pixel, was placed in it).
    uint32_t floor_ = 0;
    bool anyFloor_ = false;
    float minGap_ = std::numeric_limits<float>::infinity();
    float maxPad_ = 0;
};

}  // namespace zavra::render
