#pragma once
// Receiver of a glyph outline walk (FontManager::GetGlyphOutline): an em of 24
// units, y down, origin at the glyph origin on the baseline.

namespace zavra {

class GlyphOutline {
public:
    virtual void MoveTo(double x, double y) = 0;
    virtual void LineTo(double x, double y) = 0;
    virtual void QuadTo(double cx, double cy, double x, double y) = 0;
    virtual void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) = 0;

protected:
    // Receivers are never deleted through this interface.
    ~GlyphOutline() = default;
};

}  // namespace zavra
