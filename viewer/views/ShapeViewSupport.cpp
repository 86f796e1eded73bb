/*
 * Turns the inputs of an outline into a key of 64-bit words and finds the entry for that key in a
 * hash table. Views fill an OutlineKey, and OutlineMemo::Outline passes it to Find on the thread's
 * active memo. Memos nest: each remembers the one active before it and restores it when destroyed,
 * so they must end in reverse order on the thread that made them.
 */
#include "viewer/views/ShapeViewSupport.h"

#include <algorithm>
#include <cstring>

namespace zavra::viewer::shape_views {

namespace {

thread_local OutlineMemo* activeOutlines = nullptr;

// Comparing bits rather than values makes 0.0 and -0.0 different keys.
uint64_t Bits(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Bits(float a, float b) {
    uint32_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof(x));
    std::memcpy(&y, &b, sizeof(y));
    return uint64_t(x) << 32 | y;
}

}  // namespace

void OutlineKey::Add(double value) { Add(Bits(value)); }

void OutlineKey::Add(const Color& color) {
    Add(Bits(color.r, color.g));
    Add(Bits(color.b, color.a));
}

// The fill kind goes in first, so a solid and a gradient fill never give equal keys. A gradient
// rectangle uses 1 word for its kind, 3 for sizes, 1 for the fill kind, 4 for the gradient, 2 for
// the border colour and 1 for its thickness: 12 of 16.
bool OutlineKey::AddPaint(const HasFill& fill, const HasBorder& border) {
    Add(uint64_t(uint32_t(fill.fillType)));
    switch (fill.fillType) {
        case FillKind::LinearGradient:
            Add(fill.gradStartColor.WithAlpha(fill.gradStartAlpha));
            Add(fill.gradEndColor.WithAlpha(fill.gradEndAlpha));
            break;
        case FillKind::Solid:
            Add(fill.color.WithAlpha(fill.alpha));
            break;
        default:
            return false;
    }
    Add(border.borderColor.WithAlpha(border.borderAlpha));
    Add(border.borderThickness);
    return true;
}

size_t OutlineKey::Hash() const {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < std::min(count_, kMaxWords); ++i) {
        hash = (hash ^ words_[i]) * 0x100000001b3ull;
        hash ^= hash >> 29;
    }
    return size_t(hash);
}

OutlineMemo::OutlineMemo() : outer_(activeOutlines) { activeOutlines = this; }

OutlineMemo::~OutlineMemo() { activeOutlines = outer_; }

OutlineMemo* OutlineMemo::Active() { return activeOutlines; }

// Takes the top slotBits_ bits as the slot. It needs a table to exist, since with slotBits_ at 0
// the shift by 64 would be undefined.
size_t OutlineMemo::FirstSlot(uint64_t hash) const {
    return size_t((hash * 0x9E3779B97F4A7C15ull) >> (64 - slotBits_));
}

size_t OutlineMemo::Find(const OutlineKey& key) {
    const uint64_t hash = key.Hash();
    if (!slots_.empty()) {
        const size_t mask = slots_.size() - 1;
        for (size_t i = FirstSlot(hash); slots_[i] != 0; i = (i + 1) & mask) {
            const Entry& entry = entries_[slots_[i] - 1];
            if (entry.hash == hash && entry.key == key) {
                return slots_[i] - 1;
            }
        }
    }
    entries_.push_back(Entry{hash, key, nullptr});
    // The table grows before it is more than half full, so a probe always meets a free slot. The
    // first entry makes 64 slots and the 33rd makes 128.
    if (entries_.size() * 2 > slots_.size()) {
        slotBits_ = std::max(slotBits_ + 1, 6);
        slots_.assign(size_t(1) << slotBits_, 0);
        // The new entry, last in entries_, is left out here because it is placed below in either
        // case.
        for (size_t e = 0; e + 1 < entries_.size(); ++e) {
            size_t i = FirstSlot(entries_[e].hash);
            while (slots_[i] != 0) {
                i = (i + 1) & (slots_.size() - 1);
            }
            slots_[i] = uint32_t(e + 1);
        }
    }
    size_t i = FirstSlot(hash);
    while (slots_[i] != 0) {
        i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = uint32_t(entries_.size());
    return entries_.size() - 1;
}

}  // namespace zavra::viewer::shape_views
