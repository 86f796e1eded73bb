/*
 * Makes a texture through the back end, fills it when pixels are given, and reports its byte size
 * for the caches' budgets.
 */
#include "render/caches/TextureLoader.h"

#include "foundation/Log.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/TextureObject.h"

namespace zavra::render {

TextureObject* TextureLoader::Load(const TextureDesc& desc) const {
    if (backend_ == nullptr) return nullptr;
    TextureObject* texture =
        backend_->CreateTexture(desc.width, desc.height, desc.format, desc.linear, desc.zeroFill);
    if (texture == nullptr) {
        Log(kLogError, kLogTagCore, "Could not generate texture object");
        return nullptr;
    }
    // The new texture is still bound from its creation.
    if (desc.pixels != nullptr) texture->Upload(desc.pixels);
    return texture;
}

void TextureLoader::Unload(TextureObject* texture) const {
    if (backend_ != nullptr) backend_->DestroyTexture(texture);
}

uint64_t TextureLoader::GetSize(const TextureObject* texture) const {
    if (backend_ == nullptr || texture == nullptr) return 0;
    const int32_t size = texture->GetSizeInBytes();
    // The size arrives signed; a negative value cast straight to uint64_t would become huge and
    // swamp a cache's budget, so it counts as 0.
    return size > 0 ? static_cast<uint64_t>(size) : 0;
}

}  // namespace zavra::render
