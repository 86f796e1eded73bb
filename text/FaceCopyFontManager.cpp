/*
 * Shapes text with private copies of another manager's faces. AddFace and AddFacesOf only record
 * each face's numbers and where its bytes come from, then clear fontsMade_. The next request goes
 * through Find, which runs MakeFonts; that builds the missing fonts over the face FontBytes::Face
 * makes. A request Find cannot answer sets missed_.
 */
#include "text/FaceCopyFontManager.h"

#include <hb.h>

namespace zavra {

FaceCopyFontManager::FaceCopyFontManager() : HarfbuzzShaper(nullptr) {}

FaceCopyFontManager::~FaceCopyFontManager() {
    for (Copy& copy : copies_) {
        // Each copy owns one reference, also where MakeFonts let several share a font, so one
        // destroy per copy balances. HarfBuzz ignores the null of a font never made.
        hb_font_destroy(copy.font);
    }
}

FaceCopyFontManager::FontBytes::~FontBytes() {
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}

hb_face_t* FaceCopyFontManager::FontBytes::Face(const Copy& copy) {
    // Managers on different threads may share these bytes: the first caller does the work while
    // the others wait, then all read the same result. A null result is kept too, so a reader that
    // gave nothing is not called again.
    std::call_once(once, [this, &copy] {
        if (read) {
            hb_blob_t* got = read();
            // An empty blob counts as no bytes; hb_face_create would still return a face for it,
            // and the failure would go unnoticed.
            if (got != nullptr && hb_blob_get_length(got) == 0) {
                hb_blob_destroy(got);
                got = nullptr;
            }
            blob = got;
        }
        if (blob == nullptr) {
            return;
        }
        // The copy loads its tables from these bytes by itself.
        face = hb_face_create(blob, copy.index);
        // The setters have no effect on an immutable face, so they must come before it is frozen
        // for sharing.
        hb_face_set_upem(face, copy.upem);
        hb_face_set_glyph_count(face, copy.glyphCount);
        hb_face_make_immutable(face);
    });
    return face;
}

bool FaceCopyFontManager::AddFace(const FontFaceId& face, const FontMetrics& metrics, hb_font_t* source,
                                  FontBytesReader bytes) {
    if (source == nullptr) {
        return false;
    }
    for (const Copy& copy : copies_) {
        if (copy.face == face) {
            return true;
        }
    }
    hb_face_t* sourceFace = hb_font_get_face(source);
    Copy copy;
    copy.face = face;
    copy.metrics = metrics;
    copy.source = sourceFace;
    hb_font_get_scale(source, &copy.xScale, nullptr);
    hb_font_get_ppem(source, &copy.xPpem, &copy.yPpem);
    copy.index = hb_face_get_index(sourceFace);
    copy.upem = hb_face_get_upem(sourceFace);
    copy.glyphCount = hb_face_get_glyph_count(sourceFace);
    // A family's faces that fall back to the same file share its bytes.
    for (const Copy& other : copies_) {
        // When the bytes are shared this way, the reader passed in is dropped without being
        // called.
        if (other.source == sourceFace) {
            copy.bytes = other.bytes;
            break;
        }
    }
    if (copy.bytes == nullptr) {
        copy.bytes = std::make_shared<FontBytes>();
        if (bytes) {
            // The reader runs only when a font is made, so its failure shows up later as a miss,
            // not as false from here.
            copy.bytes->read = std::move(bytes);
        } else {
            // The whole font file (a collection's too), read now through the
            // source face. (A face made over bytes, as a copy's is, hands out
            // those same bytes.)
            hb_blob_t* blob = hb_face_reference_blob(sourceFace);
            if (hb_blob_get_length(blob) == 0) {
                hb_blob_destroy(blob);
                return false;
            }
            copy.bytes->blob = blob;
        }
    }
    copies_.push_back(std::move(copy));
    fontsMade_ = false;
    return true;
}

bool FaceCopyFontManager::AddFacesOf(const FaceCopyFontManager& other) {
    for (const Copy& copy : other.copies_) {
        bool known = false;
        for (const Copy& own : copies_) {
            // If `other` is this manager, each face is already known, so nothing is pushed into
            // the vector being walked.
            known = known || own.face == copy.face;
        }
        if (!known) {
            Copy shared = copy;
            // The struct copy took the other manager's font pointer without a reference; left in
            // place, both destructors would release it. The bytes stay shared.
            shared.font = nullptr;
            copies_.push_back(std::move(shared));
            fontsMade_ = false;
        }
    }
    return true;
}

void FaceCopyFontManager::MakeFonts() {
    fontsMade_ = true;
    for (size_t i = 0; i < copies_.size(); ++i) {
        Copy& copy = copies_[i];
        if (copy.font != nullptr) {
            continue;
        }
        // Faces the source serves with one font (at one scale and ppem)
        // share one copy.
        for (size_t j = 0; j < i && copy.font == nullptr; ++j) {
            // Looking at earlier copies is enough, as their fonts have been tried by now. For
            // example, copies 0 and 2 with one source, scale 2048 and ppem 0 share a font; were
            // copy 2 at ppem 12, it would get its own font over the same face.
            const Copy& other = copies_[j];
            if (other.font != nullptr && other.source == copy.source && other.xScale == copy.xScale &&
                other.xPpem == copy.xPpem && other.yPpem == copy.yPpem) {
                copy.font = hb_font_reference(other.font);
            }
        }
        if (copy.font != nullptr) {
            continue;
        }
        hb_face_t* face = copy.bytes->Face(copy);
        if (face == nullptr) {
            continue;  // missed at each request
        }
        copy.font = CreateShapingFont(face);
        SetShapingScale(copy.font, copy.xScale);
        SetShapingPpem(copy.font, copy.xPpem, copy.yPpem);
    }
}

const FaceCopyFontManager::Copy* FaceCopyFontManager::Find(const FontFaceId& face) {
    if (!fontsMade_) {
        MakeFonts();
    }
    for (const Copy& copy : copies_) {
        if (copy.face == face) {
            // A known face without a font falls through to the miss below, like an unknown one.
            if (copy.font == nullptr) {
                break;
            }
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
    // Counts as a miss even for a face this manager holds.
    missed_ = true;
    return {};
}

}  // namespace zavra
