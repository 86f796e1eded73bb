#pragma once

// Draws movie instances into the bound framebuffer with the renderer's fill
// programs: each shape of the display list is built once as a vector shape
// by the SWF converter's shape exporter (kept in the movie's shape cache;
// bitmap fills come out magenta and are logged once), tessellated at the
// level its on-screen scale asks for, coloured through its colour transform
// and faded by the movie's level-0 alpha. Masks count nesting levels in the stencil buffer:
// a mask increments the stencil where it covers and everything up to its
// clip depth is drawn only where the stencil holds the current level; the
// mask is taken out again by decrementing. Every part of a mask (the shapes
// of a sprite used as one) tests for the same level, so their union moves
// each pixel once.
//
// The movie bridge owns one drawer; frame thread only, with the renderer
// and its GL context current. Drawing leaves the GL state changed; the
// renderer forgets its cached state after a movie draw. Init fails without
// a renderer back end or without the fill programs.

#include "foundation/ColorTransform.h"
#include "render/scene/Viewport.h"
#include "render/shapes/ShapeModel.h"
#include "swf/player/MovieInstance.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace zavra::render {

class RenderBackend;

// Vector shapes of one movie, by the player's shape key.
class MovieShapeCache {
public:
    ShapeModel& Get(const void* key, const ::xvg::player::ShapeRecording& recording, const std::string& movieName);
    size_t GetCount() const { return shapes_.size(); }

private:
    std::unordered_map<const void*, std::unique_ptr<ShapeModel>> shapes_;
    bool saidBitmapFill_ = false;
};

class MovieDrawer final : private ::xvg::player::DisplayVisitor {
public:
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

private:
    void DrawShape(const ::xvg::player::Character& shape, const ::xvg::player::Affine& matrix,
                   const ColorTransform& colors) override;
    void PushMask(std::span<const ::xvg::player::MaskPart> parts) override;
    void PopMask(std::span<const ::xvg::player::MaskPart> parts) override;

    enum class Pass { Colour, MaskIn, MaskOut };
    void DrawModel(ShapeModel& model, const ::xvg::player::Affine& matrix, const ColorTransform* colors, Pass pass);
    void ApplyStencil(Pass pass);

    RenderBackend* backend_ = nullptr;
    MovieShapeCache* shapes_ = nullptr;
    const std::string* movieName_ = nullptr;
    Target target_;
    int32_t maskLevel_ = 0;
    bool stencilCleared_ = false;
    int32_t shapesDrawn_ = 0;
};

}  // namespace zavra::render
