#pragma once
// A font manager for one helper thread that lays texts out beside the frame
// thread: it serves the faces it was handed copies of, and nothing else.
// Each copy is a HarfBuzz face of its own over the same font bytes, with a
// shaping font made as the source manager makes its own and the same scale
// and ppem, and the metrics the source manager gave: a text shaped here gets
// the very glyphs, clusters and advances it gets there. The copies share no
// HarfBuzz or FreeType object with the source manager.
//
// The fonts are made where they are used: at the first request after faces
// were added, on the thread that asks. A face added with the source
// manager's reader of its font bytes takes them there too, so the source
// manager's thread copies no font for it; copies of one font in several
// managers (one per helper) share the bytes and the HarfBuzz face over
// them, made once by whichever asks first, so that the face's tables are
// checked and loaded once; each manager shapes with a font of its own.
//
// A request for a face it was not handed, or whose bytes could not be read,
// is noted (Missed) and answered with no glyphs and zero metrics: a layout
// that missed is thrown away and made again by the source manager.
//
// Threads: AddFace and AddFacesOf on the thread that owns the source manager
// (they read the source's font); then everything else on one thread at a
// time, each manager on its own.

#include <memory>
#include <mutex>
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
    // the metrics the source gave for it. Its bytes come from `bytes` (the
    // source manager's GetFontBytesReader) where one is given, else from the
    // source font at once. A face added twice keeps its first copy; faces
    // the source serves with one font (at one scale and ppem) share one
    // copy, so the source must keep its fonts while faces are added. False
    // when there is no source font, or its bytes cannot be had at once.
    bool AddFace(const FontFaceId& face, const FontMetrics& metrics, hb_font_t* source, FontBytesReader bytes = {});
    // Copies every face of `other` (made on the same thread before), over
    // the same font bytes: no font file is read again.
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
    struct Copy;
    // The bytes of one source face and the face made over them, shared by
    // its copies in every manager: the bytes taken at first need through
    // `read`, or from the source at once (`read` empty).
    struct FontBytes {
        FontBytesReader read;
        std::once_flag once;
        hb_blob_t* blob = nullptr;
        hb_face_t* face = nullptr;
        ~FontBytes();
        // The face over the bytes, as the source face (`copy`'s index, units
        // per em and glyph count), immutable; null when the bytes cannot be
        // had.
        hb_face_t* Face(const Copy& copy);
    };
    struct Copy {
        FontFaceId face;
        FontMetrics metrics;
        hb_font_t* font = nullptr;  // made at the first request
        // The face it was copied from, at that scale and ppem: the source
        // font's faces of the same face share one font.
        const hb_face_t* source = nullptr;
        int xScale = 0;
        unsigned xPpem = 0;
        unsigned yPpem = 0;
        // What the copy's face takes from the source face.
        unsigned index = 0;
        unsigned upem = 0;
        unsigned glyphCount = 0;
        std::shared_ptr<FontBytes> bytes;
    };
    const Copy* Find(const FontFaceId& face);
    // Makes the font of every copy that has none yet.
    void MakeFonts();

    std::vector<Copy> copies_;  // a few at most: searched in order
    bool fontsMade_ = true;
    bool missed_ = false;
};

}  // namespace zavra
