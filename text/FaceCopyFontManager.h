#pragma once
// A font manager for one helper thread that lays texts out beside the frame
// thread: it serves the faces it was handed copies of, and nothing else.
// Each copy is a HarfBuzz face of its own over the same font bytes, with a
// shaping font made as the source manager makes its own and the same scale
// and ppem, and the metrics the source manager gave: a text shaped here gets
// the very glyphs, clusters and advances it gets there. The copies share no
// HarfBuzz or FreeType object with the source manager.
//
// A request for a face it was not handed is noted (Missed) and answered with
// no glyphs and zero metrics: a layout that missed is thrown away and made
// again by the source manager.
//
// Threads: AddFace on the thread that owns the source manager (it reads the
// source's font bytes); then everything else on one thread at a time.

#include <string_view>
#include <vector>

#include "text/HarfbuzzShaper.h"

namespace zavra {

class FaceCopyFontManager : public HarfbuzzShaper {
public:
    FaceCopyFontManager();
    ~FaceCopyFontManager() override;
    FaceCopyFontManager(const FaceCopyFontManager&) = delete;
    FaceCopyFontManager& operator=(const FaceCopyFontManager&) = delete;

    // Copies the face `source` serves `face` with (a font GetHarfbuzzFont of
    // the source manager handed out, its scale and ppem as set now), with
    // the metrics the source gave for it. A face added twice keeps its first
    // copy; faces the source serves with one font (at one scale and ppem)
    // share one copy, so the source must keep its fonts while faces are
    // added. False when the source font's bytes cannot be had.
    bool AddFace(const FontFaceId& face, const FontMetrics& metrics, hb_font_t* source);
    // Copies every face of `other` (made on the same thread before), over
    // the same font bytes: no font file is read again. False when one cannot
    // be copied.
    bool AddFacesOf(const FaceCopyFontManager& other);

    // Whether a face it was not handed has been asked for since the last
    // ClearMissed.
    bool Missed() const { return missed_; }
    void ClearMissed() { missed_ = false; }

    FontMetrics GetMetrics(const FontFaceId& face) override;
    hb_font_t* GetHarfbuzzFont(const FontFaceId& face) override;
    // Outlines are the source manager's business: none here.
    GlyphBox GetGlyphOutline(const FontFaceId& face, int glyph, GlyphOutline& sink) override;
    size_t GetFallbackCount() const override { return 0; }

private:
    struct Copy {
        FontFaceId face;
        FontMetrics metrics;
        hb_font_t* font = nullptr;
        // The face it was copied from, at that scale and ppem: the source
        // font's faces of the same face share one font.
        const hb_face_t* source = nullptr;
        int xScale = 0;
        unsigned xPpem = 0;
        unsigned yPpem = 0;
    };
    const Copy* Find(const FontFaceId& face);

    std::vector<Copy> copies_;  // a few at most: searched in order
    bool missed_ = false;
};

}  // namespace zavra
