// The movie drawer's videos: each video character's player decodes the
// frame a placement's ratio numbers, and its picture, premultiplied, is
// uploaded to the texture that stands as the character's bitmap.

#include "entities/MovieDrawer.h"

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/backend/RenderBackend.h"
#include "render/backend/TextureObject.h"

namespace zavra::render {

namespace {

std::vector<uint8_t> Premultiplied(const VideoPicture& picture) {
    std::vector<uint8_t> rows(picture.rgba);
    for (size_t i = 0; i + 3 < rows.size(); i += 4) {
        const unsigned alpha = rows[i + 3];
        if (alpha == 255) continue;
        for (size_t c = 0; c < 3; ++c) rows[i + c] = static_cast<uint8_t>((rows[i + c] * alpha + 127) / 255);
    }
    return rows;
}

}  // namespace

bool MovieShapeCache::ShowVideo(const ::xvg::player::Character& video, uint16_t ratio,
                                const ::xvg::player::MovieDefinition& definition) {
    RenderBackend* backend = Renderer::GetBackend();
    if (!video.video || backend == nullptr) return false;
    std::unique_ptr<::xvg::player::VideoStreamPlayer>& player = videos_[video.id];
    if (!player) player = std::make_unique<::xvg::player::VideoStreamPlayer>(video.video, definition.GetFileName());
    bool changed = false;
    const VideoPicture* picture = player->Show(ratio, changed);
    Bitmap& bitmap = bitmaps_[video.id];
    if (picture == nullptr) return bitmap.texture != nullptr;
    if (!changed && bitmap.texture != nullptr) return true;
    const BackendCaps* caps = backend->GetCaps();
    const int32_t limit = caps != nullptr && caps->maxTextureSize > 0 ? caps->maxTextureSize : 4096;
    if (picture->width > limit || picture->height > limit) {
        if (bitmap.texture == nullptr) {
            Log(kLogWarn, kLogTagCore,
                StringFormat("SWF movie %s: video %d has pictures beyond the texture size; it is not drawn",
                             definition.GetFileName(), video.id));
        }
        return false;
    }
    if (bitmap.texture != nullptr &&
        (bitmap.texture->GetWidth() != picture->width || bitmap.texture->GetHeight() != picture->height)) {
        backend->DestroyTexture(bitmap.texture);
        bitmap.texture = nullptr;
    }
    if (bitmap.texture == nullptr) {
        bitmap.texture = backend->CreateTexture(picture->width, picture->height, TextureFormat::RGBA, 1, false);
        if (bitmap.texture == nullptr) return false;
    }
    // The picture is stretched over the size the stream declares, which its
    // rectangle has (the size is never 0 there: such a stream has no
    // rectangle to draw).
    bitmap.width = video.video->width > 0 ? video.video->width : picture->width;
    bitmap.height = video.video->height > 0 ? video.video->height : picture->height;
    bitmap.texture->Upload(Premultiplied(*picture).data());
    return true;
}

}  // namespace zavra::render
