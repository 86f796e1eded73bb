#pragma once
// What a laid-out text hands to a text entity: the faces in use, every glyph
// with its pen position, the list bullets and the underline segments. Text
// units, y pointing down.

#include <cstdint>
#include <vector>

#include "text/FontFaceId.h"

namespace zavra::text {

struct PlacedGlyph {
    float x = 0.0f;  // pen x
    float y = 0.0f;  // baseline y
    int32_t glyph = 0;
    uint32_t color = 0;  // 0xRRGGBBAA
    int32_t face = 0;    // index into GlyphRuns::faces
    // Cluster size / 24: glyph outlines are built at 24 units per em.
    float scale = 0.0f;
    bool operator==(const PlacedGlyph&) const = default;
};

// A filled circle before the first line of a bullet-list paragraph.
struct TextBullet {
    float x = 0.0f;  // centre
    float y = 0.0f;  // centre
    float radius = 0.0f;
    uint32_t color = 0;
    bool operator==(const TextBullet&) const = default;
};

// One underline segment.
struct TextDecoration {
    // Left end: from the paragraph's left edge in a paragraph layout, absolute
    // in GlyphRuns.
    float x = 0.0f;
    // In a paragraph layout the underline position relative to the baseline
    // (negative below it); in GlyphRuns the absolute y of the underline.
    float y = 0.0f;
    float width = 0.0f;
    float thickness = 0.0f;
    uint32_t color = 0;
    uint64_t line = 0;  // line index within its paragraph
    int64_t start = 0;  // first character of the underlined stretch
    bool link = false;  // the stretch starts with a detected link
    bool operator==(const TextDecoration&) const = default;
};

struct GlyphRuns {
    std::vector<FontFaceId> faces;  // in order of first use, each once
    std::vector<PlacedGlyph> glyphs;
    std::vector<TextBullet> bullets;
    std::vector<TextDecoration> decorations;
};

}  // namespace zavra::text
