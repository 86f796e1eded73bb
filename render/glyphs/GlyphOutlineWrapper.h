/*
 * Bridges a font's outline walk to any drawing target: the walker calls the GlyphOutline
 * overrides, and each forwards its coordinates unchanged and in call order to the target's method
 * of the same name.
 */
#pragma once
// Receives a glyph outline walk into a drawing target (a Shape2D).
#include <memory>

#include "text/GlyphOutline.h"

namespace zavra::render {

template <typename Target>
class GlyphOutlineWrapper final : public GlyphOutline {
public:
    explicit GlyphOutlineWrapper(std::shared_ptr<Target> target) : target_(std::move(target)) {}

    void MoveTo(double x, double y) override { target_->MoveTo(x, y); }
    void LineTo(double x, double y) override { target_->LineTo(x, y); }
    void QuadTo(double cx, double cy, double x, double y) override { target_->QuadTo(cx, cy, x, y); }
    void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override
    {
        target_->CubicTo(c1x, c1y, c2x, c2y, x, y);
    }

private:
    // Shared ownership keeps the target alive at least as long as this receiver.
    std::shared_ptr<Target> target_;
};

}  // namespace zavra::render
