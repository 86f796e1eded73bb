#pragma once
// The OpenGL texture: level 0 only, clamped to the edges, linear or nearest
// filtering.

#include "render/backend/TextureObject.h"

namespace zavra::render {

class RenderBackend;

class TextureObjectGL final : public TextureObject {
public:
    // Creates the GL texture and leaves it bound to unit 0. With zeroFill the
    // contents start as zero bytes, else they are undefined.
    TextureObjectGL(RenderBackend& backend, int32_t width, int32_t height, int32_t format, int32_t linearFilter,
                    bool zeroFill);
    ~TextureObjectGL() override;

    void Bind() override;
    void Upload(const void* pixels) override;
    void UploadRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels) override;
    int32_t GetSizeInBytes() const override;

    int32_t GetWidth() const override { return width_; }
    int32_t GetHeight() const override { return height_; }
    uint32_t GetName() const override { return textureName_; }

private:
    RenderBackend& backend_;
    int32_t width_;
    int32_t height_;
    uint32_t textureName_ = 0;
    uint32_t pixelFormat_;
    uint32_t internalFormat_;
};

}  // namespace zavra::render
