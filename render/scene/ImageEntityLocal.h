#pragma once
// The image entity: its own image model of the picture, the model currently
// drawn (the image manager's grey placeholder until a picture is set), the
// size, the crop and the image transform that maps picture units 0..1 to the
// world, plus the uniform record the renderer draws it with.
#include "render/scene/ImageEntity.h"
#include "render/backend/UniformLayouts.h"
#include "render/image/ImageModel.h"

#include <utility>
#include <vector>

namespace zavra::render {

class ImageManager;
class TextureObject;

class ImageEntityLocal final : public ImageEntity {
public:
    ImageEntityLocal(SceneLocal* scene, ImageManager& images);
    ~ImageEntityLocal() override;

    void SetTransform(const Matrix4& transform) override;
    // (-width/2, -height/2)-(width/2, height/2), whatever the crop.
    BoundingBox<float> GetLocalBounds() override;
    // Releases the picture's tiles and geometry.
    void Invalidate() override;

    Path GetImagePath() const override;
    Vector2<int32_t> GetImageSize() const override;
    void SetImage(const Path& path) override;
    void SetSize(float width, float height) override;
    void SetSourceRect(float x, float y, float width, float height) override;

    // Loads the kept picture again; nothing while the placeholder shows.
    void ReloadOwnModel();

    ImageModel* GetCurrentModel() const { return currentModel_; }
    ImageModel& GetOwnModel() { return ownModel_; }
    bool ShowsPlaceholder() const { return currentModel_ != &ownModel_; }
    ImageUniforms& GetMaterial() { return material_; }
    float GetWidth() const { return width_; }
    float GetHeight() const { return height_; }
    const BoundingBox<float>& GetSourceRect() const { return sourceRect_; }
    const Matrix4& GetImageTransform() const { return imageTransform_; }

    // What the renderer's last draw of the entity decided, for a render it
    // keeps to draw again (Renderer::RedrawImageEntity): the render's
    // serial (0: none), the model, the level and the tiles drawn with
    // their textures, in draw order.
    struct DrawnRecord {
        uint64_t render = 0;
        const ImageModel* model = nullptr;
        int32_t level = -1;
        std::vector<std::pair<int32_t, const TextureObject*>> tiles;
    };
    DrawnRecord& GetDrawnRecord() { return drawn_; }
    // Asks for what Renderer::RedrawImageEntity reads, one pointer deeper
    // at each step (see EntityKindRow::prefetchRedraw): the entity, the
    // model and the tiles drawn, the model's records, the tiles' pictures.
    void PrefetchForRedraw(int step) const;

private:
    void UpdateImageTransform();

    ImageManager& images_;
    ImageModel ownModel_;
    ImageModel* currentModel_;
    ImageUniforms material_;
    float width_ = 1.0f;
    float height_ = 1.0f;
    BoundingBox<float> sourceRect_{{0.0f, 0.0f}, {1.0f, 1.0f}};
    Matrix4 imageTransform_;
    DrawnRecord drawn_;
};

}  // namespace zavra::render
