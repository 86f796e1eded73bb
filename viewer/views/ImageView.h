#pragma once
// The view of a picture: an image object or a background image layer. It
// attaches an image entity that shows the renderer's default picture, sized
// to the object (cropped to its mask when it has one), asks the asset
// manager for the picture when it is told to load, and shows the file once
// it is there.
//
// Threads: the frame thread only; the asset manager answers there.
// Failures: a failed request leaves the default picture (the asset manager
// logs why). A view destroyed before its answer is never called back: its
// request leaves the asset manager's waiting list when it goes.

#include <memory>

#include "foundation/Rectangle.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/views/EntityView.h"

namespace zavra::render {
class ImageEntity;
class Scene;
}  // namespace zavra::render

namespace zavra::viewer {

class BackgroundImage;
struct MediaAsset;
struct TransformedImage;
class ZImage;

class ImageView : public EntityView {
public:
    ImageView(std::shared_ptr<render::Scene> scene, ZImage& image);
    ImageView(std::shared_ptr<render::Scene> scene, BackgroundImage& layer);

    // The picture's display rectangle: the mask's size (or the picture's)
    // times the image scales, centred on the origin.
    Rectangle GetLocalBounds() const override;
    // Asks for the picture; the answer may come during the call.
    void Load(AssetManager& assets) override;
    void ListFilesToLoad(const AssetManager& assets, std::vector<Path>& files) const override;
    bool HasAssets() const override { return true; }

    render::ImageEntity* GetImageEntity() const { return image_; }

private:
    ImageView(std::shared_ptr<render::Scene> scene, SceneEntity& entity, const MediaAsset& asset,
              const TransformedImage& geometry);
    void OnImage(const AssetInfo& info, bool ok);

    std::shared_ptr<render::Scene> scene_;
    const MediaAsset& asset_;
    render::ImageEntity* image_ = nullptr;
    Rectangle displayRect_;
    AssetRequest request_;
};

// The rectangle a picture or SWF graphic takes: (W x imageScaleX, H x
// imageScaleY) centred on the origin, W and H the mask's size when it has
// one, else the picture's.
Rectangle DisplayRectangle(const TransformedImage& geometry);

}  // namespace zavra::viewer
