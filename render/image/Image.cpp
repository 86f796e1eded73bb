/*
 * Ties a named picture to a texture kept in one of two caches, and makes that texture when it is
 * asked for and absent. GetTexture looks in the cache, and on a miss runs the generator at once or
 * submits a decode job whose completion creates the texture. The state keeps a second job from
 * starting while one is pending, and it falls back to not loaded when a texture has left its
 * cache. All routes end in CreateTexture, which needs the picture's width and height set
 * beforehand.
 */
#include "render/image/Image.h"

#include <functional>
#include <vector>

#include "foundation/JobSystem.h"
#include "foundation/Log.h"
#include "render/caches/TextureCache.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/ImageManager.h"

namespace zavra::render {
namespace {

constexpr int32_t kImageLoadQueue = 0;

// Equal names give equal keys. The hash is only meaningful within the running process, since
// std::hash promises no fixed values between builds.
uint64_t KeyOf(const std::string& name) {
    return static_cast<uint64_t>(std::hash<std::string>{}(name));
}

// The box stays invalid until CreateTexture sets the real coordinates.
BoundingBox<float> EmptyTexCoords() {
    BoundingBox<float> box;
    box.Invalidate();
    return box;
}

// Dark grey with a one-pixel white frame.
std::vector<uint8_t> DefaultPattern() {
    constexpr int32_t n = ImageManager::kBuiltInSize;
    std::vector<uint8_t> pixels(n * n * 4);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
            uint8_t* p = &pixels[static_cast<size_t>(y * n + x) * 4];
            p[0] = p[1] = p[2] = edge ? 255 : 32;
            p[3] = 255;
        }
    }
    return pixels;
}

}  // namespace

// The key is hashed from the member name_, as the parameter has been moved from by then. This
// relies on name_ being declared before key_, because members are initialised in declaration
// order.
Image::Image(ImageManager& manager, std::string name, Path path, bool useEvictingCache)
    : manager_(manager),
      name_(std::move(name)),
      path_(std::move(path)),
      key_(KeyOf(name_)),
      useEvictingCache_(useEvictingCache),
      texCoords_(EmptyTexCoords()) {}

Image::Image(ImageManager& manager, std::string name, Generator generator)
    : manager_(manager),
      name_(std::move(name)),
      path_(PathRoot::Current, ""),
      generator_(std::move(generator)),
      key_(KeyOf(name_)),
      texCoords_(EmptyTexCoords()) {}

// There is neither a path nor a generator to fall back on, so this image cannot make its texture
// again later.
Image::Image(ImageManager& manager, std::string name, const ImageBuffer& buffer)
    : manager_(manager),
      name_(std::move(name)),
      path_(PathRoot::Current, ""),
      key_(KeyOf(name_)),
      width_(buffer.width),
      height_(buffer.height),
      texCoords_(EmptyTexCoords()) {
    CreateTexture(buffer.allocatedWidth, buffer.allocatedHeight, buffer.Pixels());
    state_ = kLoaded;
}

Image::~Image() {
    // The completion callback holds a bare pointer to this image, so a job still pending must not
    // outlive it.
    if (jobId_ != 0) {
        manager_.GetJobs().Cancel(jobId_);
    }
}

TextureObject* Image::FindTexture() {
    TextureCache* cache = manager_.GetTextureCache();
    if (cache == nullptr) {
        return nullptr;
    }
    return useEvictingCache_ ? cache->lru.Find(key_) : cache->fixed.Find(key_);
}

// Returns null on the call that starts a load, even when the generator has just made the texture;
// the next call finds it.
TextureObject* Image::GetTexture() {
    if (state_ == kLoaded) {
        if (TextureObject* texture = FindTexture()) {
            return texture;
        }
        if (textureRefused_) {
            return nullptr;
        }
        state_ = kNotLoaded;  // evicted: load it again
    }
    if (state_ == kLoading) {
        return nullptr;
    }
    if (generator_) {
        RunGenerator();
    } else if (!path_.IsEmpty()) {
        LoadImageAsync();
    }
    return nullptr;
}

// Only looks, and never starts a load or changes the state. For the non-evicting cache the state
// alone decides, which includes a refused texture; an evicting image must still be in its cache.
bool Image::IsLoaded() {
    if (state_ != kLoaded) {
        return false;
    }
    if (!useEvictingCache_) {
        return true;
    }
    TextureCache* cache = manager_.GetTextureCache();
    return cache != nullptr && cache->lru.Contains(key_);
}

// Clears an earlier refusal, so this is the way to retry. A pending file load is left alone: a
// second job would overwrite jobId_, and the destructor could then cancel only one of them.
void Image::Load() {
    textureRefused_ = false;
    if (generator_) {
        RunGenerator();
    } else if (!path_.IsEmpty() && state_ != kLoading) {
        LoadImageAsync();
    }
}

// The state changes only after the generator returns. A generator that calls GetTexture on an
// image not yet loaded would therefore start itself again.
void Image::RunGenerator() {
    generator_(*this);
    state_ = kLoaded;
}

void Image::LoadImageAsync() {
    // From here on GetTexture returns null instead of submitting another job. This method does not
    // check for a running load itself; its callers in this class do.
    state_ = kLoading;
    ImageLoaderJobData input = ImageLoaderJobData::Build(manager_.GetMaxTextureSize(), path_);
    jobId_ = manager_.GetJobs().Submit(
        kImageLoadQueue,
        MakeJobHolder<ImageLoadJob>(std::move(input),
                                    [this](int32_t, ImageBufferPtr buffer) { LoadJobComplete(std::move(buffer)); }),
        kJobKindImageLoad);
}

void Image::LoadJobComplete(ImageBufferPtr buffer) {
    // The job is over, so the destructor has nothing left to cancel.
    jobId_ = 0;
    if (buffer) {
        width_ = buffer->width;
        height_ = buffer->height;
        CreateTexture(buffer->allocatedWidth, buffer->allocatedHeight, buffer->Pixels());
    } else {
        // A failed decode still ends as loaded, with the default pattern as its picture, so the
        // file is not decoded again on every request.
        SetDefaultPixels();
    }
    state_ = kLoaded;
}

TextureObject* Image::CreateTexture(int32_t textureWidth, int32_t textureHeight, const void* pixels) {
    textureWidth_ = textureWidth;
    textureHeight_ = textureHeight;
    // When the texture is wider than the picture, the right edge is the centre of the last picture
    // column, so linear filtering does not blend in the margin. A width of 100 in a texture of 128
    // gives 99.5 / 128 = 0.777.
    const float u = width_ < textureWidth ? (static_cast<float>(width_) - 0.5f) / static_cast<float>(textureWidth) : 1.0f;
    const float v =
        height_ < textureHeight ? (static_cast<float>(height_) - 0.5f) / static_cast<float>(textureHeight) : 1.0f;
    texCoords_ = BoundingBox<float>({0.0f, 0.0f}, {u, v});

    TextureObject* texture = nullptr;
    TextureCache* cache = manager_.GetTextureCache();
    const TextureDesc desc{textureWidth, textureHeight, 3, 1, pixels, false};
    if (cache != nullptr && useEvictingCache_) {
        // A texture still cached under this key is kept, and `pixels` then go unused.
        texture = cache->lru.Touch(key_);
        if (texture == nullptr && cache->lru.GetLoader().CanLoad()) {
            if (TextureObject* made = cache->lru.GetLoader().Load(desc)) {
                texture = cache->lru.Insert(key_, made);  // null when it alone exceeds the budget
            }
        }
    } else if (cache != nullptr) {
        texture = cache->fixed.Get(key_, desc);
    }
    // Also set when there is no cache at all. An evicting image is never marked, so its next
    // GetTexture loads again.
    textureRefused_ = texture == nullptr && !useEvictingCache_;
    if (texture == nullptr) {
        Log(kLogError, kLogTagCore,
            StringFormat("Failed to create texture for image %s @ %p", name_, static_cast<const void*>(this)));
    }
    return texture;
}

// The picture fills the texture exactly, so both texture coordinates end at 1.
void Image::SetPixels(int32_t width, int32_t height, const void* pixels) {
    width_ = width;
    height_ = height;
    CreateTexture(width, height, pixels);
}

// Replaces the image's width and height with those of the pattern.
void Image::SetDefaultPixels() {
    const std::vector<uint8_t> pixels = DefaultPattern();
    SetPixels(ImageManager::kBuiltInSize, ImageManager::kBuiltInSize, pixels.data());
}

}  // namespace zavra::render
