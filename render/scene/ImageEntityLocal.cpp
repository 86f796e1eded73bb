#include "render/scene/ImageEntityLocal.h"

#include <algorithm>

#include "render/image/ImageManager.h"

namespace zavra::render {
namespace {

constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

ImageUniforms InitialMaterial()
{
    ImageUniforms u;
    std::copy(std::begin(kIdentity4), std::end(kIdentity4), u.mvp);
    u.alpha = 0.0f;
    return u;
}

}  // namespace

ImageEntityLocal::ImageEntityLocal(SceneLocal* scene, ImageManager& images)
    : ImageEntity(scene), images_(images), ownModel_(images), currentModel_(images.GetPlaceholderModel()),
      material_(InitialMaterial())
{
    UpdateImageTransform();
}

ImageEntityLocal::~ImageEntityLocal()
{
    ownModel_.Reset();
}

void ImageEntityLocal::SetTransform(const Matrix4& transform)
{
    Entity::SetTransform(transform);
    UpdateImageTransform();
}

BoundingBox<float> ImageEntityLocal::GetLocalBounds()
{
    return {{-width_ / 2, -height_ / 2}, {width_ / 2, height_ / 2}};
}

void ImageEntityLocal::Invalidate()
{
    ownModel_.Reset();
    drawn_.render = 0;
}

Path ImageEntityLocal::GetImagePath() const
{
    return ownModel_.GetPath();
}

Vector2<int32_t> ImageEntityLocal::GetImageSize() const
{
    return {ownModel_.GetWidth(), ownModel_.GetHeight()};
}

void ImageEntityLocal::SetImage(const Path& path)
{
    if (path.IsEmpty()) {
        currentModel_ = images_.GetPlaceholderModel();
        return;
    }
    ownModel_.InitFromFile(path);
    currentModel_ = &ownModel_;
}

void ImageEntityLocal::SetSize(float width, float height)
{
    width_ = width;
    height_ = height;
    UpdateImageTransform();
    UpdateBounds();
}

void ImageEntityLocal::SetSourceRect(float x, float y, float width, float height)
{
    sourceRect_ = {{std::max(x, 0.0f), std::max(y, 0.0f)}, {std::min(x + width, 1.0f), std::min(y + height, 1.0f)}};
    // A crop outside the picture or of negative size is an empty one.
    sourceRect_.max.x = std::max(sourceRect_.max.x, sourceRect_.min.x);
    sourceRect_.max.y = std::max(sourceRect_.max.y, sourceRect_.min.y);
    UpdateImageTransform();
}

void ImageEntityLocal::ReloadOwnModel()
{
    if (currentModel_ == &ownModel_)
        ownModel_.Reload();
}

void ImageEntityLocal::UpdateImageTransform()
{
    const Vector2<float> c = sourceRect_.GetCenter();
    const Vector2<float> size = sourceRect_.GetSize();
    // An empty crop shows nothing: the picture collapses onto the centre
    // instead of being stretched by an infinite (or NaN) scale.
    const bool empty = !(size.x > 0.0f) || !(size.y > 0.0f);
    const double sx = empty ? 0.0 : width_ / size.x;
    const double sy = empty ? 0.0 : height_ / size.y;
    // transform * S(sx, sy, 1) * T(-cx, -cy, 0)
    Matrix4 local;
    local[0] = sx;
    local[5] = sy;
    local[12] = -double(c.x) * sx;
    local[13] = -double(c.y) * sy;
    imageTransform_ = GetTransform() * local;
}

}  // namespace zavra::render
