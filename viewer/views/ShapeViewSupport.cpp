#include "viewer/views/ShapeViewSupport.h"

#include <cstring>

namespace zavra::viewer::shape_views {

namespace {

thread_local OutlineMemo* activeOutlines = nullptr;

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

}  // namespace zavra::viewer::shape_views
