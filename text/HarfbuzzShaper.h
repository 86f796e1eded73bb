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
#include <string_view>
#include <vector>

#include "text/FontManager.h"

struct hb_buffer_t;
struct hb_face_t;
struct hb_font_t;

namespace zavra {

class HarfbuzzShaper : public FontManager {
public:
    ~HarfbuzzShaper() override;

    using FontManager::Shape;
    void Shape(const FontFaceId& face, std::u32string_view text, std::vector<ShapedGlyph>& glyphs) override;

    // The HarfBuzz font over the face (made by CreateShapingFont), at a scale
    // of units per em, owned by the manager and valid until the face is unloaded, the manager reset or
    // destroyed; null when the face cannot be had.
    virtual hb_font_t* GetHarfbuzzFont(const FontFaceId& face) = 0;

protected:
    explicit HarfbuzzShaper(std::unique_ptr<text::FileInterface> fileInterface);

    // A HarfBuzz font over the face with the OpenType font functions, for
    // GetHarfbuzzFont to hand out; the caller destroys it. Its glyphs,
    // advances and clusters are the OpenType font's, but it takes the
    // layout's colour marker (kColourMarker) as a character every face has,
    // drawn by glyph 0 when the face has none, which is the glyph HarfBuzz
    // gives it anyway. The reason is speed: HarfBuzz looks the characters of
    // a run up in the face's cmap in one batch only up to the first one the
    // face lacks, and one at a time after it, so a marker early in a run
    // made shaping the rest of it slower by a sixth in a face without U+200C.
    // Shape hands text without markers to the OpenType font beneath it.
    static hb_font_t* CreateShapingFont(hb_face_t* face);
    // Sets the scale (and the ppem) of a font from CreateShapingFont and of
    // the OpenType font under it, which must stay equal: the font rescales
    // what the one under it reports when they differ.
    static void SetShapingScale(hb_font_t* font, int scale);
    static void SetShapingPpem(hb_font_t* font, unsigned xPpem, unsigned yPpem);

private:
    struct ScriptRun {
        size_t start = 0;
        size_t end = 0;
    };
    // True when the text holds a colour marker.
    static bool SplitIntoScriptRuns(std::u32string_view text, std::vector<ScriptRun>& runs);

    hb_buffer_t* buffer_;
    std::vector<ScriptRun> scriptRuns_;  // reused by every call
};

}  // namespace zavra
