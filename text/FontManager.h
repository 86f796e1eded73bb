#pragma once
// The abstract font services through which the text layout, the renderer's
// glyph caches and the viewer use fonts: shaping, metrics, glyph outlines and
// the fallback count, on top of the registry. The process has one, a
// FreetypeFontManager, held by the renderer.
//
// Frame thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/FileInterface.h"
#include "text/FontRegistry.h"
#include "text/GlyphOutline.h"

namespace zavra {

// In the face's design units, y up.
struct FontMetrics {
    int32_t unitsPerEm = 0;
    int32_t ascender = 0;   // above the baseline, positive
    int32_t descender = 0;  // below the baseline, negative
    int32_t lineGap = 0;
    // The post table's 16.16 italic angle as a float, unscaled (degrees x 65536).
    float italicAngle = 0.0f;
    int32_t underlinePosition = 0;
    int32_t underlineThickness = 0;
    // Measured with legacy SWF-font metrics; shaped without kerning and
    // standard ligatures.
    bool legacySwfFont = false;
};

struct ShapedGlyph {
    int32_t glyph = 0;    // glyph index in the face, never 0
    int32_t cluster = 0;  // index of the first code point of the glyph's cluster
    int32_t xAdvance = 0;  // design units
    int32_t yAdvance = 0;  // design units

    bool operator==(const ShapedGlyph&) const = default;
};

// Put by the layout into the text it shapes where the colour changes within
// one face (ZERO WIDTH NON-JOINER): no ligature forms across it, kerning
// still applies across it, and its own glyphs are dropped by the layout.
inline constexpr char32_t kColourMarker = U'\u200C';

struct GlyphBox {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

class FontManager : public FontRegistry {
public:
    ~FontManager() override;

    // The glyphs of one face for a run of text, with their advances in design
    // units and the code-point indices they came from, in `glyphs` (replacing
    // what it held: a caller shaping many runs hands the same vector each
    // time, so its storage is reused).
    virtual void Shape(const FontFaceId& face, std::u32string_view text, std::vector<ShapedGlyph>& glyphs) = 0;
    std::vector<ShapedGlyph> Shape(const FontFaceId& face, std::u32string_view text) {
        std::vector<ShapedGlyph> glyphs;
        Shape(face, text, glyphs);
        return glyphs;
    }
    virtual FontMetrics GetMetrics(const FontFaceId& face) = 0;
    // Walks the outline of a glyph index into the sink (24 units per em, y
    // down) and returns its box in the same space; a zero box and no calls
    // when the glyph cannot be had.
    virtual GlyphBox GetGlyphOutline(const FontFaceId& face, int glyph, GlyphOutline& sink) = 0;
    // How many faces are currently served by a fallback.
    virtual size_t GetFallbackCount() const = 0;

    // Installs the way font files are read and destroys the previous one.
    // Only while no font file is open: open streams keep the implementation
    // that opened them. A null interface is ignored.
    void SetFileInterface(std::unique_ptr<text::FileInterface> fileInterface);
    text::FileInterface& GetFileInterface() { return *fileInterface_; }

protected:
    explicit FontManager(std::unique_ptr<text::FileInterface> fileInterface);

private:
    std::unique_ptr<text::FileInterface> fileInterface_;
};

}  // namespace zavra
