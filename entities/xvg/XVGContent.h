#pragma once
// The converted first frame of one SWF file: vector shapes, the fonts and
// static texts that use them, the exported bitmap files and the placements
// that put these on the SWF's stage. The SWF loader builds it on the job
// worker thread; the job result carries it (moved, never shared) to the
// frame thread, where the converted-SWF entity turns it into entities.
//
// Units: every length is in SWF pixels, a twentieth of the file's twips.
// A plain aggregate: producers write the fields, consumers read them.

#include "foundation/ColorTransform.h"
#include "foundation/Path.h"
#include "render/shapes/Shape2D.h"
#include "text/FontFaceId.h"
#include "text/GlyphRuns.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace zavra::xvg {

// Flags byte of the faces of converted SWF fonts: apart from every face of a
// real font, whose flags use only the italic and bold bits.
inline constexpr uint8_t kSWFFontFaceFlag = 0x80;
// Ids of the shapes the loader makes itself (glyph outlines, baked stroked
// copies). SWF character ids are 16-bit, so these never collide with them.
inline constexpr int32_t kSWFFirstSyntheticId = 0x10000;

// Six floats in the order of the SWF MATRIX record: scaleX, scaleY,
// rotateSkew0, rotateSkew1, translateX, translateY (translations in units).
// A point maps as x' = scaleX·x + rotateSkew1·y + translateX,
// y' = rotateSkew0·x + scaleY·y + translateY.
using XVGMatrix = std::array<float, 6>;
inline constexpr XVGMatrix kXVGIdentityMatrix = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

struct XVGShape {
    std::shared_ptr<render::Shape2D> shape = std::make_shared<render::Shape2D>();
    int32_t id = 0;  // equal to its key in XVGContent::shapes
};

enum XVGPlacementKind : uint8_t {
    kXVGPlacementShape = 0,
    kXVGPlacementImage = 1,  // placed with PlaceObject3's has-image flag
    kXVGPlacementText = 2,   // the id is a converted text
};

struct XVGPlacement {
    XVGMatrix matrix = kXVGIdentityMatrix;
    ColorTransform colorTransform;
    int32_t id = 0;
    // Sprite children carry the sum of the depths along their path, mod 65536.
    uint16_t depth = 0;
    uint8_t kind = kXVGPlacementShape;
    bool hasColorTransform = false;
};

struct XVGFont {
    // SWF glyph index to the id of its outline in XVGContent::shapes; only
    // the glyphs some converted text used.
    std::map<int32_t, int32_t> glyphs;
    // Family "swf_" + the loader's name + "_" + font id + "_" + font name,
    // flags kSWFFontFaceFlag.
    FontFaceId face;
    int32_t fontId = 0;
};

struct XVGText {
    // Glyph positions in the text's own space; `glyph` is the SWF glyph
    // index and `scale` the text height in units (the outlines are one unit
    // per em). Bullets and decorations stay empty.
    text::GlyphRuns runs;
    XVGMatrix matrix = kXVGIdentityMatrix;
    std::array<float, 4> bounds = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height
    int32_t id = 0;
};

struct XVGContent {
    std::map<int32_t, XVGShape> shapes;
    std::map<int32_t, XVGFont> fonts;  // by SWF font id
    std::map<int32_t, XVGText> texts;
    std::map<int32_t, Path> images;  // exported bitmap files by character id
    std::vector<XVGPlacement> placements;  // tag order, sprites expanded in place
};

}  // namespace zavra::xvg
