/*
 * Sets up background layers from the document and works out their extents. The image and SWF
 * constructors hand one document object to both bases: the first keeps picture size, scales and
 * mask, the second placement, depth and fade. GetBounds recomputes its rectangle from the picture
 * fields on each call, without applying localToWorld.
 */
#include "viewer/scene/BackgroundLayer.h"

#include "zdom2/types/BackgroundImage.h"
#include "zdom2/types/BackgroundSwfGraphics.h"
#include "zdom2/types/IBackgroundLayer.h"

namespace zavra::viewer {

namespace {

Rectangle CentredOn0(double width, double height) { return {-width / 2, -height / 2, width, height}; }

}  // namespace

BackgroundLayer::BackgroundLayer(const zdom2::IBackgroundLayer& document, LayerKind layerKind)
    : SceneEntity(kBackgroundLayer),
      MediaAsset(document),
      Transformed{document.GetLocalToWorld(), true},
      layerKind_(layerKind),
      layerDepth_(document.GetDepth()),
      fadeScale_(document.GetFadeScale()) {}

BackgroundLayer::BackgroundLayer(LayerKind layerKind, const MediaAsset& asset, const Transform2D& localToWorld_,
                                 double depth, double fadeScale)
    : SceneEntity(kBackgroundLayer),
      MediaAsset(asset),
      Transformed{localToWorld_, true},
      layerKind_(layerKind),
      layerDepth_(depth),
      fadeScale_(fadeScale) {}

BackgroundImage::BackgroundImage(const zdom2::shared_ptr<zdom2::BackgroundImage>& document)
    : Image(*document), BackgroundLayer(*document, kImageLayer) {}

Rectangle BackgroundImage::GetBounds() const {
    // A 400 by 300 image with a 200 by 100 mask and scales of 2 gives {-200, -100, 400, 200}.
    const double w = mask ? mask->width : width;
    const double h = mask ? mask->height : height;
    return CentredOn0(w * imageScaleX, h * imageScaleY);
}

BackgroundSwfGraphics::BackgroundSwfGraphics(const zdom2::shared_ptr<zdom2::BackgroundSwfGraphics>& document)
    : SwfGraphics(*document), BackgroundLayer(*document, kSwfGraphicsLayer) {}

Rectangle BackgroundSwfGraphics::GetBounds() const {
    // The scales are skipped here: a 200 by 100 mask gives {-100, -50, 200, 100} whatever they
    // are.
    if (mask) return CentredOn0(mask->width, mask->height);
    return CentredOn0(width * imageScaleX, height * imageScaleY);
}

}  // namespace zavra::viewer
