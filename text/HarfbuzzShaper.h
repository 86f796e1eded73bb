#pragma once
// Shaping with HarfBuzz: a run of UTF-32 text in one face becomes that face's
// glyphs with advances in design units and code-point clusters. The text is
// cut into script runs, each shaped left to right (right-to-left text comes
// back in logical order). Faces with legacy SWF-font metrics are shaped
// without kerning and standard ligatures.
//
// Runs shaped before are remembered (see ShapedRunKey) and handed out again
// without shaping.
//
// Not reentrant: every call reuses the one buffer. Frame thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/FontManager.h"

struct hb_blob_t;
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

    // Hands out the bytes of the whole font file GetHarfbuzzFont serves a
    // face from (a collection's too), on any thread, without touching the
    // manager: a new blob the caller destroys, or null when they cannot be
    // had.
    using FontBytesReader = std::function<hb_blob_t*()>;
    // The reader for `face`; empty when the manager has no bytes of its own
    // to hand out (GetHarfbuzzFont's face then hands them out on the
    // manager's thread).
    virtual FontBytesReader GetFontBytesReader(const FontFaceId& face);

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

    // Forgets the runs shaped so far. A manager calls it whenever a font it
    // handed out may go or a face may be served by another font.
    void ForgetShapedRuns();

private:
    // A run shaped before: the same text in the same face at the same ppem
    // shapes the same as long as the face's registration (which decides its
    // file and features) and its font stay, so a document's repeated runs (a
    // styled word or phrase its texts share) are shaped once. The registry's
    // sources version is checked on every call; a manager reports a change
    // of its fonts by ForgetShapedRuns.
    struct ShapedRunKey {
        FontFaceId face;
        unsigned xPpem = 0;
        unsigned yPpem = 0;
        std::u32string_view text;  // into the entry's own copy once stored
    };
    struct ShapedRunHash {
        size_t operator()(const ShapedRunKey& key) const noexcept;
    };
    struct ShapedRunEqual {
        bool operator()(const ShapedRunKey& a, const ShapedRunKey& b) const noexcept;
    };
    // Runs longer than this are shaped every time: they rarely repeat.
    static constexpr size_t kLongestRememberedRun = 256;
    // The characters and glyphs remembered at most, together; past it the
    // memory starts over.
    static constexpr size_t kRememberedRoom = size_t(1) << 17;

    struct ScriptRun {
        size_t start = 0;
        size_t end = 0;
    };
    // True when the text holds a colour marker.
    static bool SplitIntoScriptRuns(std::u32string_view text, std::vector<ScriptRun>& runs);

    hb_buffer_t* buffer_;
    std::vector<ScriptRun> scriptRuns_;  // reused by every call
    // The shaped runs, each key's text viewing the entry's own copy.
    struct ShapedRun {
        std::unique_ptr<char32_t[]> text;
        std::vector<ShapedGlyph> glyphs;
    };
    std::unordered_map<ShapedRunKey, ShapedRun, ShapedRunHash, ShapedRunEqual> shapedRuns_;
    size_t rememberedRoom_ = 0;  // characters and glyphs held
    uint64_t shapedRunsVersion_ = 0;
};

}  // namespace zavra
