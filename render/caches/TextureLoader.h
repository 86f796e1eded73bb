#pragma once
// Creates and destroys textures for the texture caches through the back end.
// Without a back end (no renderer) nothing is created and sizes are 0.

#include <cstdint>

namespace zavra::render {

class RenderBackend;
class TextureObject;

struct TextureDesc {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 3;  // TextureFormat code
    int32_t linear = 1;  // 1 linear filtering, 0 nearest
    const void* pixels = nullptr;  // tightly packed rows, or null
    bool zeroFill = false;
};

class TextureLoader {
public:
    using Object = TextureObject;
    using Desc = TextureDesc;
    // A picture that could not be made yet (no renderer) is tried again.
    static constexpr bool kRetryFailedLoads = true;

    explicit TextureLoader(RenderBackend* backend = nullptr) : backend_(backend) {}
    void SetBackend(RenderBackend* backend) { backend_ = backend; }
    bool CanLoad() const { return backend_ != nullptr; }

    TextureObject* Load(const TextureDesc& desc) const;
    void Unload(TextureObject* texture) const;
    uint64_t GetSize(const TextureObject* texture) const;

private:
    RenderBackend* backend_;
};

}  // namespace zavra::render
