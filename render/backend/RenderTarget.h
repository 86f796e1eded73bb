#pragma once
// An off-screen framebuffer with a colour texture and depth (and stencil)
// storage. Owned by whoever asked the back end for it.

#include <cstdint>

namespace zavra::render {

class TextureObject;

class RenderTarget {
public:
    virtual ~RenderTarget() = default;

    // Drawing now goes into the colour texture, until another framebuffer is
    // bound (RenderBackend::BindDefaultFramebuffer goes back to the window).
    virtual void Bind() = 0;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual TextureObject* GetColorTexture() const = 0;
};

}  // namespace zavra::render
