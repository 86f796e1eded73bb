#pragma once
// What the vector shape views share: the frame unit of rectangular objects,
// and the fill and border styles a filled view gives its current contour.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/shapes/Shape2D.h"
#include "viewer/scene/ZObject.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer::shape_views {

// The unit that frame thicknesses and corner radii are measured in: a
// twentieth of the shorter side.
inline double FrameUnit(double width, double height) { return std::min(width, height) / 20.0; }

// Fill, then the border when it has a width.
inline void SetShapeStyles(render::Shape2D& shape, const render::FillStyle& fill, const render::StrokeStyle& border) {
    shape.SetFillStyle(fill);
    if (border.width != -1.0) {
        shape.SetStrokeStyle(border);
    }
}

// The stroke of the free-hand and line kinds: their fill colour at the fill
// alpha, the thickness as width.
inline render::StrokeStyle LineStroke(const HasFill& fill, double thickness, int cap, int join) {
    render::StrokeStyle stroke(fill.color.WithAlpha(fill.alpha), thickness);
    stroke.cap = cap;
    stroke.join = join;
    return stroke;
}

// The kinds of outline an OutlineKey starts with.
enum OutlineKind : uint64_t {
    kRectangleOutline = 1,
    kEllipseOutline = 2,
    kTriangleOutline = 3,
    kLineOutline = 4,
    kArrowOutline = 5,
};

// What an outline of a shape view is made from, as words: the view's kind,
// its sizes and the paint of its fill and border, each value to the bit.
class OutlineKey {
public:
    static constexpr size_t kMaxWords = 16;

    OutlineKey() = default;
    explicit OutlineKey(uint64_t kind) { Add(kind); }
    void Add(uint64_t word) {
        if (count_ < kMaxWords) {
            words_[count_] = word;
        }
        ++count_;
    }
    void Add(double value);
    void Add(const Color& color);
    // The fill and border paint of CreateFillStyle and CreateStrokeStyle; false
    // for a fill kind CreateFillStyle warns about (made anew each time, so
    // that each view logs its warning).
    bool AddPaint(const HasFill& fill, const HasBorder& border);

    // The words past the count are zero in both.
    bool operator==(const OutlineKey& o) const {
        return count_ == o.count_ &&
               std::equal(words_.begin(), words_.begin() + std::min(count_, kMaxWords), o.words_.begin());
    }
    bool Fits() const { return count_ <= kMaxWords; }
    size_t Hash() const;

private:
    std::array<uint64_t, kMaxWords> words_{};
    size_t count_ = 0;
};

// While one lives, the rectangle, ellipse, triangle, line and arrow views made on its
// thread share one outline among the views alike in every input of it:
// documents repeat their shapes, and an outline is never changed once
// attached (each view's render entity still has a model of its own). The
// view set keeps one over its build.
class OutlineMemo {
public:
    OutlineMemo();
    ~OutlineMemo();
    OutlineMemo(const OutlineMemo&) = delete;
    OutlineMemo& operator=(const OutlineMemo&) = delete;

    static OutlineMemo* Active();

    // The outline of the key, made by `make` for the first view with it.
    template <typename Make>
    static std::shared_ptr<render::Shape2D> Outline(const OutlineKey& key, bool memoable, Make make) {
        OutlineMemo* memo = Active();
        if (memo == nullptr || !memoable || !key.Fits()) {
            return make();
        }
        const size_t at = memo->Find(key);
        if (memo->entries_[at].outline == nullptr) {
            std::shared_ptr<render::Shape2D> made = make();
            memo->entries_[at].outline = made;
            return made;
        }
        return memo->entries_[at].outline;
    }

private:
    struct Entry {
        uint64_t hash = 0;
        OutlineKey key;
        std::shared_ptr<render::Shape2D> outline;  // null until made
    };
    // The place of the key's entry in entries_, added (without an outline)
    // when it has none.
    size_t Find(const OutlineKey& key);
    size_t FirstSlot(uint64_t hash) const;

    std::vector<Entry> entries_;
    // A flat table probed from the hash's slot on: an entry's place plus one,
    // 0 for a free slot; a power of two long and at most half full.
    std::vector<uint32_t> slots_;
    int slotBits_ = 0;
    OutlineMemo* outer_;
};

}  // namespace zavra::viewer::shape_views
