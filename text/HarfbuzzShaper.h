#pragma once
// Shaping with HarfBuzz: a run of UTF-32 text in one face becomes that face's
// glyphs with advances in design units and code-point clusters. The text is
// cut into script runs, each shaped left to right (right-to-left text comes
// back in logical order). Faces with legacy SWF-font metrics are shaped
// without kerning and standard ligatures.
//
// Not reentrant: every call reuses the one buffer. Frame thread only.

#include <memory>
#include <string>
#include <vector>

#include "text/FontManager.h"

struct hb_buffer_t;
struct hb_font_t;

namespace zavra {

class HarfbuzzShaper : public FontManager {
public:
    ~HarfbuzzShaper() override;

    std::vector<ShapedGlyph> Shape(const FontFaceId& face, const std::u32string& text) override;

    // A HarfBuzz font over the face, owned by the caller, who destroys it
    // (hb_font_destroy) before the face can be unloaded or the manager reset;
    // null when the face cannot be had.
    virtual hb_font_t* CreateHarfbuzzFont(const FontFaceId& face) = 0;

protected:
    explicit HarfbuzzShaper(std::unique_ptr<text::FileInterface> fileInterface);

private:
    hb_buffer_t* buffer_;
};

}  // namespace zavra
