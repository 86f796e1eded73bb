#pragma once
// The texture-upload benchmark panel (window "Texture upload benchmark"):
// while "Run benchmark" is ticked, every run step draws the chosen number of
// 512 x 512 textures on a grid of quads and re-uploads each of them in
// square regions of the chosen size, timing every region upload. Frame
// thread only, with the renderer's back end alive.

#include <array>
#include <cstdint>
#include <vector>

#include "render/backend/MeshData.h"
#include "render/gui/UI.h"

namespace zavra::render {

class RenderBackend;
class ShaderObject;
class TextureObject;
class VertexBufferObject;

class TexUploadBenchmark final : public gui::UI {
public:
    static constexpr int32_t kMaxTextures = 32;
    static constexpr int32_t kTextureDimension = 512;
    static constexpr int32_t kSmallestSize = 128;
    static constexpr int32_t kLargestSizeStep = 2;  // 128 << 2 = 512
    static constexpr int32_t kGridSide = 8;
    static constexpr int32_t kQuadSize = 100;
    static constexpr int32_t kQuadPitch = 150;
    static constexpr int32_t kQuadMargin = 50;

    struct Statistics {
        int32_t uploadCount = 0;
        int32_t uploadBytes = 0;
        float totalMs = 0.0f;
        float minMs = 0.0f;
        float maxMs = 0.0f;

        // 0 while nothing was uploaded or no time was measured.
        float AverageMs() const;
        // Megabytes (2^20 bytes) per second.
        float BandwidthMBps() const;
    };

    TexUploadBenchmark();
    // Frees the pixel buffer, leaves the panel list and destroys the GPU
    // objects through the back end that made them, when it still exists.
    ~TexUploadBenchmark() override;

    // Registers the panel and makes the quads, the textures, the source
    // pixels and the program (those not made yet).
    void Show() override;
    void Draw() override;

    // Slider positions: texture size 128 << textureStep (0 to 2), upload
    // size 128 << uploadStep, never beyond the texture size.
    void SetSizes(int32_t textureStep, int32_t uploadStep);
    // 1 to 32; values outside are clamped.
    void SetTextureCount(int32_t count);
    int32_t GetTextureSize() const { return textureSize_; }
    int32_t GetUploadSize() const { return uploadSize_; }
    int32_t GetTextureCount() const { return textureCount_; }

    // One measurement: draws textures 0 .. count-1 on their quads, then
    // uploads every region of each and times the uploads into the live
    // statistics. Does nothing without the GPU objects.
    void RunStep();

    // The window's collapse and close path: the textures and the quads go.
    void DestroyTexturesAndQuads();
    // Every GPU object goes; the renderer calls this before its back end does.
    void ReleaseResources();

    const Statistics& GetLiveStatistics() const { return live_; }
    // The copy the window shows, refreshed from the live figures on every
    // tenth Draw.
    const Statistics& GetDisplayedStatistics() const { return displayed_; }

    // The 64 quads of the grid (vertex kind 3, six indices each) and the
    // 512 x 512 RGBA single-texel checkerboard.
    static MeshData BuildQuads();
    static std::vector<uint8_t> BuildCheckerboard();

    VertexBufferObject* GetQuads() const { return quads_; }
    TextureObject* GetTexture(int32_t index) const;
    ShaderObject* GetShader() const { return shader_; }
    const std::vector<uint8_t>& GetPixels() const { return pixels_; }

    bool run = false;

private:
    // Makes the GPU objects that are missing; false without a back end.
    bool CreateResources();
    void DrawConfiguration();
    void DrawStatistics();
    void ResetLiveStatistics();

    int32_t textureSize_ = kTextureDimension;
    int32_t uploadSize_ = kSmallestSize;
    int32_t textureCount_ = 8;
    // The back end that made the GPU objects below.
    RenderBackend* owner_ = nullptr;
    ShaderObject* shader_ = nullptr;
    VertexBufferObject* quads_ = nullptr;
    std::array<TextureObject*, kMaxTextures> textures_{};
    std::vector<uint8_t> pixels_;
    Statistics live_;
    Statistics displayed_;
    int64_t frameCounter_ = 0;
};

}  // namespace zavra::render
