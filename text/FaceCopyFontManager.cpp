#include "text/FaceCopyFontManager.h"

#include <hb.h>

namespace zavra {

FaceCopyFontManager::FaceCopyFontManager() : HarfbuzzShaper(nullptr) {}

FaceCopyFontManager::~FaceCopyFontManager() {
    for (Copy& copy : copies_) {
        hb_font_destroy(copy.font);
    }
}

bool FaceCopyFontManager::AddFace(const FontFaceId& face, const FontMetrics& metrics, hb_font_t* source) {
    if (source == nullptr) {
        return false;
    }
    for (const Copy& copy : copies_) {
        if (copy.face == face) {
            return true;
        }
    }
    hb_face_t* sourceFace = hb_font_get_face(source);
    int xScale = 0, yScale = 0;
    hb_font_get_scale(source, &xScale, &yScale);
    unsigned xPpem = 0, yPpem = 0;
    hb_font_get_ppem(source, &xPpem, &yPpem);
    // Faces the source serves with one font (a family's faces that fall
    // back to the same file) share one copy.
    for (const Copy& copy : copies_) {
        if (copy.source == sourceFace && copy.xScale == xScale && copy.xPpem == xPpem && copy.yPpem == yPpem) {
            copies_.push_back({face, metrics, hb_font_reference(copy.font), sourceFace, xScale, xPpem, yPpem});
            return true;
        }
    }
    // The whole font file (a collection's too), read once through the
    // source face: the copy loads its tables from these bytes by itself.
    // (A face made over bytes, as a copy's is, hands out those same bytes.)
    hb_blob_t* bytes = hb_face_reference_blob(sourceFace);
    if (hb_blob_get_length(bytes) == 0) {
        hb_blob_destroy(bytes);
        return false;
    }
    hb_face_t* own = hb_face_create(bytes, hb_face_get_index(sourceFace));
    hb_blob_destroy(bytes);  // kept by the face
    hb_face_set_upem(own, hb_face_get_upem(sourceFace));
    hb_face_set_glyph_count(own, hb_face_get_glyph_count(sourceFace));
    hb_face_make_immutable(own);
    hb_font_t* font = CreateShapingFont(own);
    hb_face_destroy(own);  // kept by the font
    SetShapingScale(font, xScale);
    SetShapingPpem(font, xPpem, yPpem);
    copies_.push_back({face, metrics, font, sourceFace, xScale, xPpem, yPpem});
    return true;
}

bool FaceCopyFontManager::AddFacesOf(const FaceCopyFontManager& other) {
    for (const Copy& copy : other.copies_) {
        if (!AddFace(copy.face, copy.metrics, copy.font)) {
            return false;
        }
    }
    return true;
}

const FaceCopyFontManager::Copy* FaceCopyFontManager::Find(const FontFaceId& face) {
    for (const Copy& copy : copies_) {
        if (copy.face == face) {
            return &copy;
        }
    }
    missed_ = true;
    return nullptr;
}

FontMetrics FaceCopyFontManager::GetMetrics(const FontFaceId& face) {
    const Copy* copy = Find(face);
    return copy != nullptr ? copy->metrics : FontMetrics{};
}

hb_font_t* FaceCopyFontManager::GetHarfbuzzFont(const FontFaceId& face) {
    const Copy* copy = Find(face);
    return copy != nullptr ? copy->font : nullptr;
}

GlyphBox FaceCopyFontManager::GetGlyphOutline(const FontFaceId&, int, GlyphOutline&) {
    missed_ = true;
    return {};
}

}  // namespace zavra
