#pragma once
// A named picture together with its GPU texture. Its pixels come from a file
// (decoded on the job system's worker the first time somebody asks for the
// texture), from a generator run at once on the frame thread, or from a buffer
// handed over in memory. The texture lives in a texture cache under a key
// derived from the name, so an evicted texture is simply loaded again.
//
// Frame thread only. Images are created and owned by the ImageManager.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/BoundingBox.h"
#include "foundation/Path.h"
#include "render/image/ImageBuffer.h"

namespace zavra::render {

class ImageManager;
class TextureObject;

class Image {
public:
    using Generator = std::function<void(Image&)>;

    enum State : int32_t { kNotLoaded = 0, kLoading = 1, kLoaded = 2 };

    // A file image; nothing is loaded yet.
    Image(ImageManager& manager, std::string name, Path path, bool useEvictingCache);
    // A generated image (non-evicting); nothing is generated yet.
    Image(ImageManager& manager, std::string name, Generator generator);
    // An in-memory image: the texture is made at once from the buffer at its
    // allocated size; the buffer is not kept.
    Image(ImageManager& manager, std::string name, const ImageBuffer& buffer);
    // Cancels a pending load, so its completion never runs. The texture stays
    // in its cache.
    ~Image();

    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // The texture, or null while it is not there yet; a missing texture starts
    // its loading here.
    TextureObject* GetTexture();
    bool IsLoaded();
    // Runs the generator, or starts decoding the file.
    void Load();
    void LoadImageAsync();

    TextureObject* CreateTexture(int32_t textureWidth, int32_t textureHeight, const void* pixels);
    // Sets the size and makes a texture of exactly that size.
    void SetPixels(int32_t width, int32_t height, const void* pixels);
    // 16 x 16 dark grey with a one-pixel white frame; shown for pictures that fail.
    void SetDefaultPixels();

    const std::string& GetName() const { return name_; }
    const Path& GetPath() const { return path_; }
    int32_t GetState() const { return state_; }
    uint64_t GetKey() const { return key_; }
    bool UsesEvictingCache() const { return useEvictingCache_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetTextureWidth() const { return textureWidth_; }
    int32_t GetTextureHeight() const { return textureHeight_; }
    const BoundingBox<float>& GetTexCoords() const { return texCoords_; }
    int32_t GetJobId() const { return jobId_; }

private:
    void LoadJobComplete(ImageBufferPtr buffer);
    void RunGenerator();
    TextureObject* FindTexture();

    ImageManager& manager_;
    std::string name_;
    Path path_;
    Generator generator_;
    int32_t state_ = kNotLoaded;
    uint64_t key_ = 0;
    bool useEvictingCache_ = false;
    // The non-evicting cache refused the texture: asking again would decode
    // the picture again on every frame, so the image waits for an explicit Load.
    bool textureRefused_ = false;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    BoundingBox<float> texCoords_;
    int32_t jobId_ = 0;
};

}  // namespace zavra::render
