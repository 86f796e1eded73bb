/*
 * Places one piece of converted SWF content in the scene and fetches its file. The public
 * constructors pass their object three times to the private one, as entity, asset and geometry,
 * and then fill in the offset. Load turns offset, size and mask into the settings before it sends
 * the request, because OnFile, which receives the answer, hands those settings to the render
 * entity together with the file's path.
 */
#include "viewer/views/SwfView.h"

#include "render/scene/Scene.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/ZObject.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/ImageView.h"

namespace zavra::viewer {

// The comparison is exact, so "a.pdf" passes while "a.PDF" and "a." do not. In "a.pdf/b" the slash
// after the dot shows that the dot belongs to a folder.
bool HasPdfExtension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) {
        return false;
    }
    return fileName.compare(dot + 1, std::string::npos, "pdf") == 0;
}

SwfView::SwfView(std::shared_ptr<render::Scene> scene, ZSwfGraphics& graphics)
    : SwfView(std::move(scene), graphics, graphics, graphics) {
    // Both bounds are needed; with one missing the offset stays at 0, 0.
    if (graphics.swfBoundsLeft && graphics.swfBoundsTop) {
        offsetX_ = static_cast<float>(*graphics.swfBoundsLeft);
        offsetY_ = static_cast<float>(*graphics.swfBoundsTop);
    }
}

SwfView::SwfView(std::shared_ptr<render::Scene> scene, ZPdf& page) : SwfView(std::move(scene), page, page, page) {
    offsetX_ = static_cast<float>(page.pdfBoundsLeft);
    offsetY_ = static_cast<float>(page.pdfBoundsTop);
    isPdf_ = true;
    pageNumber_ = page.pageNumber;
}

SwfView::SwfView(std::shared_ptr<render::Scene> scene, BackgroundSwfGraphics& layer)
    : SwfView(std::move(scene), layer, layer, layer) {
    if (layer.swfBoundsLeft && layer.swfBoundsTop) {
        offsetX_ = static_cast<float>(*layer.swfBoundsLeft);
        offsetY_ = static_cast<float>(*layer.swfBoundsTop);
    }
}

SwfView::SwfView(std::shared_ptr<render::Scene> scene, SceneEntity& entity, const MediaAsset& asset,
                 const TransformedImage& geometry)
    : TypedEntityView(entity),
      scene_(std::move(scene)),
      asset_(asset),
      geometry_(geometry),
      displayRect_(DisplayRectangle(geometry)) {
    render::XVGEntity* xvg = scene_ != nullptr ? scene_->CreateXVGEntity() : nullptr;
    if (xvg != nullptr && geometry.mask) {
        xvg->SetSwfClipRect(*geometry.mask);
    }
    SetRenderEntity(xvg);
    // The callback holds this view's address and Load hands out that of request_, so the view must
    // not move while a request is open.
    request_.callback = [this](const AssetInfo& info, bool ok) { OnFile(info, ok); };
    const auto* object = dynamic_cast<const ZObject*>(&GetSceneEntity());
    if (object != nullptr) request_.owner = "object '" + object->GetId() + "'";
}

Rectangle SwfView::GetLocalBounds() const { return displayRect_; }

void SwfView::Load(AssetManager& assets) {
    const double width = geometry_.width;
    const double height = geometry_.height;
    double originX = offsetX_ + width / 2;
    double originY = offsetY_ + height / 2;
    // A mask moves the origin to its own centre. For content 200 wide at offset 10 the origin is x
    // = 110 and the left edge below 110 - 100 = 10; with a mask at x = 50, 40 wide, they become 70
    // and -30.
    if (geometry_.mask) {
        originX = geometry_.mask->x + geometry_.mask->width / 2;
        originY = geometry_.mask->y + geometry_.mask->height / 2;
    }
    if (render::XVGEntity* xvg = GetXVGEntity()) {
        xvg->SetOrigin(static_cast<float>(originX), static_cast<float>(originY));
    }
    settings_.width = static_cast<float>(width);
    settings_.height = static_cast<float>(height);
    settings_.originX = static_cast<float>(originX - width / 2);
    settings_.originY = static_cast<float>(originY - height / 2);
    settings_.hasOrigin = true;
    // A page is a still picture, whatever its file says about frames.
    settings_.forceStatic = isPdf_ || HasPdfExtension(asset_.assetSourceFilename);
    if (isPdf_) {
        assets.RequestPdfPage(asset_, pageNumber_, &request_);
    } else {
        assets.RequestSwf(asset_, &request_);
    }
}

void SwfView::OnFile(const AssetInfo& info, bool ok) {
    render::XVGEntity* xvg = GetXVGEntity();
    // The entity can be missing, since the constructor makes none without a scene.
    if (!ok || xvg == nullptr) {
        return;
    }
    xvg->Load(info.path, settings_);
    GetSceneEntity().boundsChanged = true;
}

}  // namespace zavra::viewer
