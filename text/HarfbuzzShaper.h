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
struct hb_font_t;

namespace zavra {

class HarfbuzzShaper : public FontManager {
public:
    ~HarfbuzzShaper() override;

    using FontManager::Shape;
    void Shape(const FontFaceId& face, std::u32string_view text, std::vector<ShapedGlyph>& glyphs) override;

    // The HarfBuzz font over the face, at a scale of units per em, owned by
    // the manager and valid until the face is unloaded, the manager reset or
    // destroyed; null when the face cannot be had.
    virtual hb_font_t* GetHarfbuzzFont(const FontFaceId& face) = 0;

protected:
    explicit HarfbuzzShaper(std::unique_ptr<text::FileInterface> fileInterface);

private:
    struct ScriptRun {
        size_t start = 0;
        size_t end = 0;
    };
    static void SplitIntoScriptRuns(std::u32string_view text, std::vector<ScriptRun>& runs);

    hb_buffer_t* buffer_;
    std::vector<ScriptRun> scriptRuns_;  // reused by every call
};

}  // namespace zavra
