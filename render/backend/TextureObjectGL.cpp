/*
 * Creates, fills and frees one GL texture, and keeps the back end's shared counters in step with
 * the GL calls. The constructor fixes size, format and sampling, then specifies the level 0
 * storage that later uploads overwrite. Upload runs Bind and then UploadRegion, which writes to
 * the texture bound at that moment. Byte counts come from the internal format's bytes per pixel,
 * both for the counters and for GetSizeInBytes.
 */
#include "render/backend/TextureObjectGL.h"

#include "render/backend/GLHeaders.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/RenderBackendGL.h"

#include <vector>

namespace zavra::render {

TextureObjectGL::TextureObjectGL(RenderBackend& backend, int32_t width, int32_t height, int32_t format,
                                 int32_t linearFilter, bool zeroFill)
    : backend_(backend),
      width_(width),
      height_(height),
      pixelFormat_(backend.GetPixelFormat(format)),
      internalFormat_(backend.GetInternalFormat(format)) {
    BackendCounters& counters = backend_.GetCounters();
    glGenTextures(1, &textureName_);
    counters.textureBinds += 1;

    glBindTexture(GL_TEXTURE_2D, textureName_);
    const GLint filter = linearFilter != 0 ? GL_LINEAR : GL_NEAREST;
    // GL's default minifying filter reads mipmaps. With level 0 alone the texture would then be
    // incomplete and could not be sampled, so this must be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Left set for every later upload: tightly packed rows of any width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    const GLsizei w = width_;
    const GLsizei h = height_;
    if (zeroFill) {
        const int32_t bytes = w * h * backend_.BytesForInternalFormat(internalFormat_);
        // The zeros are needed just until glTexImage2D returns, because GL has copied client
        // memory by then.
        std::vector<uint8_t> zeros(static_cast<size_t>(bytes), 0);
        counters.textureUploads += 1;
        counters.textureUploadBytes += bytes;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat_), w, h, 0, pixelFormat_,
                     GL_UNSIGNED_BYTE, zeros.data());
    } else {
        // A null pointer reserves storage without sending pixels, so no upload is counted here.
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat_), w, h, 0, pixelFormat_,
                     GL_UNSIGNED_BYTE, nullptr);
    }
}

TextureObjectGL::~TextureObjectGL() {
    if (IsGLReleaseAllowed() && textureName_ != 0) glDeleteTextures(1, &textureName_);
}

void TextureObjectGL::Bind() {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textureName_);
    backend_.GetCounters().textureBinds += 1;
}

void TextureObjectGL::Upload(const void* pixels) {
    // Into this texture, whichever one the last draw left bound: a picture
    // uploaded again frame after frame (a video's) follows other draws.
    Bind();
    UploadRegion(0, 0, width_, height_, pixels);
}

void TextureObjectGL::UploadRegion(int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, pixelFormat_, GL_UNSIGNED_BYTE, pixels);
    BackendCounters& counters = backend_.GetCounters();
    counters.textureUploads += 1;
    // A 16 by 8 region at 4 bytes per pixel adds 512 bytes.
    counters.textureUploadBytes += width * height * backend_.BytesForInternalFormat(internalFormat_);
}

int32_t TextureObjectGL::GetSizeInBytes() const {
    return width_ * height_ * backend_.BytesForInternalFormat(internalFormat_);
}

}  // namespace zavra::render
