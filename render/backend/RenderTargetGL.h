#pragma once
// The OpenGL render target: a framebuffer object with a colour texture and a
// depth (or packed depth and stencil) renderbuffer.

#include "render/backend/RenderTarget.h"

#include <cstdint>

namespace zavra::render {

class RenderBackend;

class RenderTargetGL final : public RenderTarget {
public:
    explicit RenderTargetGL(RenderBackend& backend);
    ~RenderTargetGL() override;

    // Creates the storage and checks the framebuffer; false when it is not
    // complete. The window's framebuffer is bound again afterwards.
    bool Setup(int32_t width, int32_t height, bool withStencil);

    void Bind() override;
    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    TextureObject* GetColorTexture() const override { return colorTexture_; }

    // The name of a framebuffer status, "<UNKNOWN>" for unlisted values.
    static const char* StatusName(uint32_t status);
    // Logs an incomplete status; true when complete.
    static bool CheckStatus(uint32_t status);

private:
    RenderBackend& backend_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    TextureObject* colorTexture_ = nullptr;
    uint32_t framebuffer_ = 0;
    uint32_t depthRenderbuffer_ = 0;
    uint32_t stencilRenderbuffer_ = 0;
};

}  // namespace zavra::render
