#pragma once
// A two-dimensional GPU texture with 8 bits per channel and level 0 only.
// Created and destroyed only through the RenderBackend.

#include <cstdint>

namespace zavra::render {

class TextureObject {
public:
    virtual ~TextureObject() = default;

    // Binds to GL_TEXTURE_2D on texture unit 0.
    virtual void Bind() = 0;
    // Binds this texture (as Bind) and uploads the whole of it: tightly packed
    // rows in the texture's pixel format.
    virtual void Upload(const void* pixels) = 0;
    // Uploads into whichever texture is bound on unit 0: bind first.
    virtual void UploadRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels) = 0;
    // Bytes counted against GPU memory budgets.
    virtual int32_t GetSizeInBytes() const = 0;

    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // The GL texture name, for attaching to framebuffers.
    virtual uint32_t GetName() const = 0;
};

}  // namespace zavra::render
