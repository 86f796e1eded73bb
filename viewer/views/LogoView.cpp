/*
 * Places a logo picture in the lower left of the viewport. The constructor creates the image
 * entity only for a logo with an online URL; otherwise image_ stays null and Load and Layout
 * return at once. Load takes a local file if it exists, or else sends the request whose callback
 * sets the picture. Layout runs after a picture is set and after each viewport change, so either
 * may come first.
 */
#include "viewer/views/LogoView.h"

#include <algorithm>
#include <cmath>

#include "foundation/FileSystem.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Scene.h"
#include "viewer/assets/AssetManager.h"
#include "viewer/scene/Logo.h"

namespace zavra::viewer {

namespace logo_view {

// Pictures beyond either limit are shrunk to fit the smaller box.
constexpr double kLargeWidth = 400.0;
constexpr double kLargeHeight = 160.0;
constexpr double kFitWidth = 250.0;
constexpr double kFitHeight = 100.0;
// Points from the viewport's left and lower borders.
constexpr double kLeftMargin = 10.0;
constexpr double kBottomMargin = 13.0;
constexpr uint32_t kLogoLayer = 1;

}  // namespace logo_view

LogoView::LogoView(const std::shared_ptr<render::Scene>& scene, Logo& logo) : EntityView(logo), logo_(logo) {
    if (logo_.onlineAssetUrl.empty()) {
        return;
    }
    image_ = scene->CreateImageEntity(Path());
    if (image_ == nullptr) {
        return;  // a scene that cannot show pictures
    }
    SetRenderEntity(image_);
    request_.owner = "the logo";
    request_.callback = [this](const AssetInfo& info, bool ok) {
        if (ok && image_ != nullptr) {
            image_->SetImage(info.path);
            Layout();
        }
    };
}

void LogoView::Load(AssetManager& assets) {
    if (image_ == nullptr) {
        return;
    }
    const Path local = assets.GetImagePath(logo_);
    if (!local.IsEmpty() && GetFileSystem().Exists(local)) {
        image_->SetImage(local);
        Layout();
    } else if (!logo_.onlineAssetUrl.empty()) {
        assets.RequestImage(logo_, &request_);
    }
}

void LogoView::Update() {
    render::Entity* entity = GetRenderEntity();
    if (entity != nullptr && !(logo_.alpha == entity->GetAlpha())) {
        entity->SetAlpha(logo_.alpha);
    }
}

// Layout divides by both scales, so neither may be zero.
void LogoView::SetViewport(int width, int height, float scaleX, float scaleY) {
    viewportWidth_ = width;
    viewportHeight_ = height;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    Layout();
}

void LogoView::Layout() {
    if (image_ == nullptr) {
        return;
    }
    const Vector2<int32_t> pixels = image_->GetImageSize();
    const double iw = pixels.x;
    const double ih = pixels.y;
    // Without a picture size there is nothing to fit, and the divisions below would be by zero.
    if (!(iw > 0.0) || !(ih > 0.0)) {
        return;
    }
    double k = 1.0;
    if (iw > logo_view::kLargeWidth || ih > logo_view::kLargeHeight) {
        // The inner mins keep each ratio at 1 or less, and the smaller ratio keeps the
        // proportions. A 500 x 100 picture gets min(0.5, 1) = 0.5 and becomes 250 x 50, while one
        // of exactly 400 x 160 keeps its size.
        k = std::min(std::min(iw, logo_view::kFitWidth) / iw, std::min(ih, logo_view::kFitHeight) / ih);
    }
    const double width = std::floor(iw * k + 0.5);
    const double height = std::floor(ih * k + 0.5);
    image_->SetSize(static_cast<float>(width / scaleX_), static_cast<float>(height / scaleY_));

    // The screen view's origin is the viewport's centre, y down.
    const BoundingBox<float> bounds = image_->GetLocalBounds();
    // The bounds are read after SetSize because the position depends on the final size. At scale
    // 1, in an 800 x 600 viewport, bounds of 250 x 50 give the position (-265, 262), which puts
    // the left edge at -390 and the lower edge at 287.
    const double bw = bounds.max.x - bounds.min.x;
    const double bh = bounds.max.y - bounds.min.y;
    image_->SetPosition(logo_view::kLeftMargin / scaleX_ - (viewportWidth_ - bw) / 2.0,
                        (viewportHeight_ - bh) / 2.0 - logo_view::kBottomMargin / scaleY_, 0.0);
    image_->SetLayer(logo_view::kLogoLayer);
}

}  // namespace zavra::viewer
