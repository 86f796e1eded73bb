#pragma once
// How a text is placed under a camera, computed once for its draw and again,
// from the same functions, by a kept render's table (MovedCameraTable) that
// writes the matrices of a text's commands under a moved camera without
// reading the text; and what the table needs to know of a text's draw for
// that.
#include <cstdint>
#include <vector>

#include "render/scene/Matrix4.h"
#include "render/scene/Viewport.h"

namespace zavra::render {

// The on-screen size of a text's largest glyph, in units of 24 pixels per
// em, above which its glyphs are drawn as vector shapes: the largest atlas
// level holds glyphs at 4 x 24 pixels.
inline constexpr float kTextVectorModeScale = 4.0f;

// Whether a glyph batch whose largest quad is `width` x `height` local units
// is drawn at `scale` pixels per unit: quads smaller than a pixel both ways
// would only shimmer.
inline bool GlyphBatchDrawnAt(float width, float height, float scale) {
    return !(width * scale < 1.0f && height * scale < 1.0f);
}

// An entity under the view: its matrix, in doubles and as the GPU takes it,
// and the pixels per local unit it gives (ScreenScaleOf).
struct PlacedUnderView {
    Matrix4 viewModel;
    Matrix4f mvp;
    float screenScale;
};
PlacedUnderView PlaceUnder(const Matrix4& viewProjection, const Matrix4& transform, const Viewport& viewport);

// The matrix of a shape placed in such an entity by a uniform scale and a
// translation: the view-model matrix times the placement, narrowed to floats
// (`planar`: the view-model matrix's IsPlanar).
Matrix4f PlacedShapeMatrix(const Matrix4& viewModel, bool planar, double scale, double x, double y);

// A text drawn from the glyph atlas, as its draw saw it, for a kept render
// that places it again under a moved camera: what the text's own redraw
// would test (the atlas level and the vector-mode bound for its glyph scale,
// the level of its decorations, the size test of each glyph batch), how each
// of its commands takes its matrix, and the buffers the redraw would find,
// in its order.
struct TextPlacement {
    Matrix4 transform;
    float scaleFactor = 1.0f;
    // Whether it has glyphs: then its glyph scale under the view must stay
    // at most kTextVectorModeScale and in the atlas level `atlasLevel`.
    bool glyphs = false;
    int32_t atlasLevel = 0;
    // The level its decorations were drawn at (ShapeModel::LODForScale of
    // its screen scale), read when it has decorations.
    int32_t shapeLevel = -1;
    uint32_t decorations = 0;
    // ShapeModel::ReleaseSerial, and GlyphAtlas::PageSerial of its atlas
    // level, at its draw.
    uint64_t shapeReleases = 0;
    uint64_t atlasPages = 0;
    // Each command, in queue order: the uniform record it was queued with
    // (a decoration's matrix, a glyph batch's whole record) and, for a
    // decoration, its placement.
    struct Command {
        const void* record;
        bool batch;
        double scale, x, y;
    };
    std::vector<Command> commands;
    // Each glyph batch of the level, with its largest glyph and whether the
    // size test drew it.
    struct Batch {
        float width, height;
        bool drawn;
    };
    std::vector<Batch> batches;
    // The vertex buffer cache slots the redraw finds, in order.
    std::vector<uint32_t> slots;

    void Clear() {
        commands.clear();
        batches.clear();
        slots.clear();
    }
};

}  // namespace zavra::render
