/*
 * Folds an image entity's placement, size and crop into one matrix that carries picture units to
 * the world, and chooses between its own model and the placeholder. The setters of those three
 * values store them first and then rebuild the matrix, so readers find it ready made. The record
 * of the last draw tells PrefetchForRedraw which memory to warm before a redraw.
 */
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
    // Without this the matrix would stay the identity, with a corner of the picture at the origin;
    // the default 1 x 1 size and full crop shift it by -0.5 each way.
    UpdateImageTransform();
}

ImageEntityLocal::~ImageEntityLocal()
{
    ownModel_.Reset();
}

void ImageEntityLocal::SetTransform(const Matrix4& transform)
{
    // The base class goes first, because the rebuild reads the placement back through
    // GetTransform.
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
    // Serial 0 marks the record as belonging to no render, now that its tiles are released.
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
    // x 0.75 with width 0.5 keeps 0.75 to 1. x 1.5 with that width ends at 1, before its start,
    // and is raised to 1.5 below, leaving no width.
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
    // Width 200 with a crop from 0.25 to 0.75 gives a scale of 400 and, below, a shift of -200, so
    // the crop's edges land on -100 and 100.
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

void ImageEntityLocal::PrefetchForRedraw(int step) const {
    if (step == 0) {
        // The entity's kind, alpha, transform and options, and the fields
        // of this class from the model on.
        __builtin_prefetch(this);
        const char* transform = reinterpret_cast<const char*>(&GetTransform());
        for (size_t offset = 0; offset < sizeof(Matrix4); offset += 64) __builtin_prefetch(transform + offset);
        __builtin_prefetch(transform + sizeof(Matrix4) - 1);
        __builtin_prefetch(&GetRenderOptions());
        // Relies on the declaration order: a member moved out of the run from currentModel_ to
        // drawn_ is no longer fetched here.
        const char* first = reinterpret_cast<const char*>(&currentModel_);
        const char* end = reinterpret_cast<const char*>(&drawn_ + 1);
        for (const char* at = first; at < end; at += 64) __builtin_prefetch(at);
        __builtin_prefetch(end - 1);
        return;
    }
    const ImageModel* model = drawn_.model;
    // The pointers are compared before the model is read, so a record of a model no longer shown
    // ends here.
    if (model == nullptr || model != currentModel_) return;
    if (step == 1) {
        __builtin_prefetch(model);
        __builtin_prefetch(drawn_.tiles.data());
    } else if (step == 2) {
        __builtin_prefetch(model->GetLevels().data());
        __builtin_prefetch(model->GetTiles().data());
        for (const auto& [index, texture] : drawn_.tiles) {
            // A recorded index can outlast the tile table it came from; a negative one becomes a
            // huge size_t and fails too.
            if (size_t(index) < model->GetTiles().size()) __builtin_prefetch(&model->GetTiles()[size_t(index)]);
        }
    } else if (step == 3) {
        for (const auto& [index, texture] : drawn_.tiles) {
            if (const Image* image = model->GetTileImage(index)) __builtin_prefetch(image);
        }
    }
}

}  // namespace zavra::render
