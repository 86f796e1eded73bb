#pragma once

// A fill style held once for every draw batch that paints with it. Styles
// of the same bits share one immutable copy in a process-wide table, so a batch record
// carries a pointer instead of a whole style with its stop list on the heap:
// thousands of shape levels in a few colours hold a few styles.
//
// Any thread: tessellation workers make handles while the frame thread
// drops them. The table is guarded by a lock; a handle is copied and
// destroyed like a std::shared_ptr (no lock unless it is a style's last
// handle, which takes the style out of the table).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/shapes/FillStyle.h"

namespace zavra::render {

class SharedFill {
public:
    // Solid opaque black, a batch's default.
    SharedFill();
    // The table's copy of the style, made on first use. Implicit, so that a
    // batch's fill is assigned a style as before.
    SharedFill(const FillStyle& fill);

    const FillStyle& operator*() const { return *style_; }
    const FillStyle* operator->() const { return style_.get(); }
    operator const FillStyle&() const { return *style_; }

    // Equal styles mostly share a copy, so this is mostly one pointer
    // comparison; copies of equal styles (a zero of either sign) compare equal.
    bool operator==(const SharedFill& other) const { return style_ == other.style_ || *style_ == *other.style_; }
    bool operator==(const FillStyle& other) const { return *style_ == other; }

    // Handles of this style, the table's own reference not counted.
    long GetUseCount() const { return style_.use_count(); }

    // The distinct styles alive, and the heap they take (each style, its
    // stops, its shared record and the table's node).
    static size_t GetTableCount();
    static uint64_t GetTableBytes();

private:
    std::shared_ptr<const FillStyle> style_;
};

} // namespace zavra::render
