#pragma once

// Draws movie instances into the bound framebuffer with the renderer's fill
// programs: each shape of the display list is built once as a vector shape
// by the SWF converter's shape exporter (kept in the movie's shape cache),
// tessellated at the level its on-screen scale asks for, coloured through
// its colour transform and faded by the movie's level-0 alpha. Bitmap fills
// stand in the vector shape as marker styles and are drawn with the bitmap
// fill program: the bitmap, decoded once per movie by the converter's bitmap
// decoder and kept as a texture, is sampled through the inverse of the
// fill's bitmap matrix, repeating or clamped to its edge, smoothed or not,
// as the fill type says. Static texts are laid out once by the converter's
// text conversion over the movie's embedded fonts; each glyph's outline is a
// vector shape drawn in the glyph's colour (a colour transform that replaces
// the outline's colour, then the placement's). Edit texts are laid out once
// (swf/player/EditText.h) over their embedded font's outlines, or over the
// default face's outlines from the renderer's font manager, and drawn the
// same way, clipped to their bounds through the stencil as a mask would
// be. A text used as a mask masks with its glyphs. A video shows the frame
// its placement's ratio numbers: decoded through the platform's video
// decoder on the frame thread, uploaded to a texture that stands as the
// bitmap of the video's character id, and drawn as a bitmap-filled
// rectangle of the stream's size. Masks count nesting levels in the stencil buffer:
// a mask increments the stencil where it covers and everything up to its
// clip depth is drawn only where the stencil holds the current level; the
// mask is taken out again by decrementing. Every part of a mask (the shapes
// of a sprite used as one) tests for the same level, so their union moves
// each pixel once.
//
// One Display draws at most kMaxDrawsPerDisplay models (shapes, glyphs and
// mask parts): a crafted movie can place many objects that each stand for
// thousands of glyphs or mask parts. What comes after is not drawn that
// frame (logged once per movie); the stencil is cleared again by the next
// Display's first mask, so the cut leaves nothing behind. The stencil holds
// kMaxMaskLevels nested masks; what lies inside more of them is not drawn
// (logged once per movie), rather than shown through masks that no longer
// count.
//
// The movie bridge owns one drawer; frame thread only, with the renderer
// and its GL context current. Drawing leaves the GL state changed; the
// renderer forgets its cached state after a movie draw. Init fails without
// a renderer back end, without the fill programs or when the bitmap fill
// program does not compile.

#include "foundation/ColorTransform.h"
#include "render/scene/Matrix4.h"
#include "render/scene/Viewport.h"
#include "render/shapes/ShapeModel.h"
#include "swf/player/MovieInstance.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zavra::render {

class RenderBackend;
class ShaderObject;
class VertexBufferObject;
struct TessellatorBatch;

class TextureObject;

// Vector shapes and bitmap textures of one movie, by the player's shape key
// and the bitmap's character id. Frame thread; textures are destroyed with
// the cache (or with the back end, which owns them).
class MovieShapeCache {
public:
    struct Entry {
        std::unique_ptr<ShapeModel> model;
        // The shape's bitmap fills, by the index their marker style holds.
        std::vector<::xvg::swf::FILLSTYLE> bitmapFills;
    };
    struct Text {
        struct Glyph {
            Entry* outline = nullptr;
            // Outline units (one em) to the text's twips, before the drawer's
            // pixels-to-twips factor of 20.
            ::xvg::player::Affine place;
            ColorTransform paint;
        };
        std::vector<Glyph> glyphs;
        std::unordered_map<int32_t, Entry> outlines;
        // An edit text's glyphs show only inside its bounds.
        bool clips = false;
    };
    struct Bitmap {
        TextureObject* texture = nullptr;
        // The bitmap's own size in pixels (the texture may be smaller).
        int32_t width = 0;
        int32_t height = 0;
    };

    MovieShapeCache() = default;
    ~MovieShapeCache();
    MovieShapeCache(const MovieShapeCache&) = delete;
    MovieShapeCache& operator=(const MovieShapeCache&) = delete;

    Entry& Get(const void* key, const ::xvg::player::ShapeRecording& recording);
    // The static or edit text's glyphs, laid out on first use.
    Text& GetText(const ::xvg::player::Character& text, const ::xvg::player::MovieDefinition& definition);
    // Brings the video character's bitmap to the frame `ratio` numbers;
    // false while the video has no picture to show.
    bool ShowVideo(const ::xvg::player::Character& video, uint16_t ratio,
                   const ::xvg::player::MovieDefinition& definition);
    // The bitmap's texture, decoded and uploaded on first use; null when the
    // movie defines no such bitmap or it cannot be decoded (logged once).
    const Bitmap* GetBitmap(uint16_t id, const ::xvg::player::MovieDefinition& definition);
    size_t GetCount() const { return shapes_.size(); }
    // Set once the drawer has logged a cut draw of this movie.
    bool drawsCutLogged = false;
    bool masksCutLogged = false;

private:
    void LayOutEditText(const ::xvg::player::Character& field, const ::xvg::player::MovieDefinition& definition,
                        Text& text);

    std::unordered_map<const void*, Entry> shapes_;
    std::unordered_map<uint16_t, std::unique_ptr<::xvg::player::VideoStreamPlayer>> videos_;
    std::unordered_map<uint16_t, Bitmap> bitmaps_;
    std::unordered_map<const void*, Text> texts_;
};

class MovieDrawer final : private ::xvg::player::DisplayVisitor {
public:
    static constexpr int32_t kMaxDrawsPerDisplay = 40000;
    // Nesting levels an 8-bit stencil buffer counts.
    static constexpr int32_t kMaxMaskLevels = 255;

    // Where and how one movie is drawn: the framebuffer's size, the
    // viewport in it (top-left based), the map from the instance's output
    // space to viewport pixels (y down), and the opacity.
    struct Target {
        int32_t bufferWidth = 0;
        int32_t bufferHeight = 0;
        Viewport viewport;
        float alpha = 1.0f;
    };

    bool Init();
    void Shutdown();
    bool IsInitialized() const { return backend_ != nullptr; }

    void Display(const ::xvg::player::MovieInstance& movie, MovieShapeCache& shapes, const Target& target);

    // Draws the shapes, with its colour transform, and the masks issued
    // during the last Display (for tests and statistics).
    int32_t GetShapesDrawn() const { return shapesDrawn_; }
    // Models drawn by the last Display, and whether it stopped at the budget.
    int32_t GetDraws() const { return draws_; }
    bool WasLastDisplayCut() const { return drawsCut_; }

private:
    void DrawShape(const ::xvg::player::Character& shape, uint16_t ratio, const ::xvg::player::Affine& matrix,
                   const ColorTransform& colors) override;
    void PushMask(std::span<const ::xvg::player::MaskPart> parts) override;
    void PopMask(std::span<const ::xvg::player::MaskPart> parts) override;

    enum class Pass { Colour, MaskIn, MaskOut };
    // One draw's shared inputs.
    struct Draw {
        VertexBufferObject* buffer;
        Matrix4f mvp;
        const ColorTransform* colors;
        Pass pass;
    };
    void DrawModel(MovieShapeCache::Entry& entry, const ::xvg::player::Affine& matrix, const ColorTransform* colors,
                   Pass pass);
    void DrawText(const ::xvg::player::Character& text, const ::xvg::player::Affine& matrix, const ColorTransform& colors);
    // A text's glyphs into the stencil, in or out.
    void DrawTextMask(const ::xvg::player::MaskPart& part, Pass pass);
    void DrawBatch(const TessellatorBatch& batch, const Draw& draw);
    void DrawBitmapBatch(const TessellatorBatch& batch, const ::xvg::swf::FILLSTYLE& fill, const Draw& draw);
    void ApplyStencil(Pass pass);

    RenderBackend* backend_ = nullptr;
    ShaderObject* bitmapShader_ = nullptr;
    MovieShapeCache* shapes_ = nullptr;
    const ::xvg::player::MovieDefinition* definition_ = nullptr;
    Target target_;
    int32_t maskLevel_ = 0;
    bool stencilCleared_ = false;
    int32_t shapesDrawn_ = 0;
    int32_t draws_ = 0;
    bool drawsCut_ = false;
    bool masksCut_ = false;
};

}  // namespace zavra::render
