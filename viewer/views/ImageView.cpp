/*
 * Shows one picture through an image entity and keeps the rectangle it takes up. Both public
 * constructors lead to the private one, which creates the entity, sizes or crops it, and fills in
 * the request that Load later hands to the asset manager. The answer comes back through OnImage,
 * which puts the file into that same entity. When there is no scene, or it creates no entity,
 * image_ stays null and the bounds still work.
 */
#include "viewer/views/ImageView.h"

#include <algorithm>
#include <utility>

#include "foundation/Path.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Scene.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/ZObject.h"
#include "viewer/scene/ZMediaObjects.h"

namespace zavra::viewer {

namespace image_view_detail {

// 1 / side, or 0 for a side that is not positive (nothing can be shown of
// a picture without area).
double Reciprocal(double side) { return side > 0 ? 1.0 / side : 0.0; }

// Crops the entity to the part of the picture (0, 0)-(width, height) that
// the mask box covers. A mask beside the picture leaves an empty part at
// the picture's nearest edge.
void CropToMask(render::ImageEntity& image, const TransformedImage& geometry) {
    // With a 200 x 100 picture and a mask at (150, 0) of 100 x 100, x0 is 150 and x1 is 200: the
    // entity becomes 50 x 100 and its source rectangle, in fractions of the picture, is (0.75, 0,
    // 0.25, 1).
    const Rectangle& mask = *geometry.mask;
    // The inner max keeps the upper limit from dropping below 0, as std::clamp needs limits in
    // order.
    const double x0 = std::clamp(mask.x, 0.0, std::max(0.0, geometry.width));
    const double y0 = std::clamp(mask.y, 0.0, std::max(0.0, geometry.height));
    const double x1 = std::min(geometry.width, mask.x + mask.width);
    const double y1 = std::min(geometry.height, mask.y + mask.height);
    const double width = std::max(0.0, x1 - x0);
    const double height = std::max(0.0, y1 - y0);
    image.SetSize(static_cast<float>(width), static_cast<float>(height));
    const double sx = Reciprocal(geometry.width);
    const double sy = Reciprocal(geometry.height);
    image.SetSourceRect(static_cast<float>(x0 * sx), static_cast<float>(y0 * sy), static_cast<float>(width * sx),
                        static_cast<float>(height * sy));
}

}  // namespace image_view_detail

// A 50 x 40 mask with image scales 2 and 1 gives (-50, -20, 100, 40).
Rectangle DisplayRectangle(const TransformedImage& geometry) {
    const double w = geometry.mask ? geometry.mask->width : geometry.width;
    const double h = geometry.mask ? geometry.mask->height : geometry.height;
    const double width = w * geometry.imageScaleX;
    const double height = h * geometry.imageScaleY;
    return Rectangle(width * -0.5, -0.5 * height, width, height);
}

// One object is passed as entity, asset and geometry alike. The view keeps a reference to its
// asset part, so the object must outlive the view.
ImageView::ImageView(std::shared_ptr<render::Scene> scene, ZImage& image)
    : ImageView(std::move(scene), image, image, image) {}

ImageView::ImageView(std::shared_ptr<render::Scene> scene, BackgroundImage& layer)
    : ImageView(std::move(scene), layer, layer, layer) {}

ImageView::ImageView(std::shared_ptr<render::Scene> scene, SceneEntity& entity, const MediaAsset& asset,
                     const TransformedImage& geometry)
    : EntityView(entity), scene_(std::move(scene)), asset_(asset), displayRect_(DisplayRectangle(geometry)) {
    image_ = scene_ != nullptr ? scene_->CreateImageEntity(Path()) : nullptr;
    if (image_ != nullptr) {
        image_->SetSize(static_cast<float>(geometry.width), static_cast<float>(geometry.height));
        if (geometry.mask) {
            image_view_detail::CropToMask(*image_, geometry);
        }
    }
    SetRenderEntity(image_);
    request_.callback = [this](const AssetInfo& info, bool ok) { OnImage(info, ok); };
    // The owner text names the object by its id; an entity that is not a ZObject counts as the
    // background.
    const auto* object = dynamic_cast<const ZObject*>(&entity);
    request_.owner = object != nullptr ? "object '" + object->GetId() + "'" : "the background";
}

Rectangle ImageView::GetLocalBounds() const { return displayRect_; }

void ImageView::Load(AssetManager& assets) { assets.RequestImage(asset_, &request_); }

// The file RequestImage looks for and OnImage then reads: none without an
// address to ask by.
void ImageView::ListFilesToLoad(const AssetManager& assets, std::vector<Path>& files) const {
    Path path = assets.GetFolders().GetImageFileToLoad(asset_);
    if (!path.IsEmpty()) files.push_back(std::move(path));
}

// The display rectangle is not worked out again here, since it depends on the scene's geometry and
// not on the file.
void ImageView::OnImage(const AssetInfo& info, bool ok) {
    if (!ok || image_ == nullptr) {
        return;
    }
    image_->SetImage(info.path);
    GetSceneEntity().boundsChanged = true;
}

}  // namespace zavra::viewer
