#pragma once
// The layers of the document's background as scene entities (kind 2): an
// image or SWF graphics placed by its own transform at a depth behind the
// canvas, with the scale at which it fades. The scene's background owns them
// (SceneBackground.h) and the background view draws them; they are in
// neither the scene's store nor its spatial index.
//
// Each layer reads its document layer once, when the scene builds the
// background; a getter the model refuses throws out of the constructor.
//
// Threads: the frame thread only.

#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "viewer/scene/MediaAsset.h"
#include "viewer/scene/SceneEntity.h"
#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class BackgroundImage;
class BackgroundSwfGraphics;
class IBackgroundLayer;
}  // namespace zdom2

namespace zavra::viewer {

class BackgroundLayer : public SceneEntity, public MediaAsset, public Transformed {
public:
    enum LayerKind : int {
        kImageLayer = 1,
        kSwfGraphicsLayer = 2,
    };

    bool IsTransformed() const override { return true; }
    Transformed* GetTransformed() override { return this; }
    const Transformed* GetTransformed() const override { return this; }
    const Transform2D& GetTransform() const override { return localToWorld; }
    // A layer is never drawn mirrored, whatever its image says.
    bool IsFlipped() const override { return false; }

    int GetLayerKind() const { return layerKind_; }
    // How far behind the canvas the layer lies (0 on the canvas plane).
    double GetLayerDepth() const { return layerDepth_; }
    double GetFadeScale() const { return fadeScale_; }

protected:
    // Reads the asset strings, the placement, the depth and the fade scale.
    BackgroundLayer(const zdom2::IBackgroundLayer& document, LayerKind layerKind);
    // A layer from values already read.
    BackgroundLayer(LayerKind layerKind, const MediaAsset& asset, const Transform2D& localToWorld, double depth,
                    double fadeScale);

private:
    int layerKind_;
    double layerDepth_;
    double fadeScale_;
};

// An image layer. Its bounds are the image (or the mask's part of it) times
// the image scales, centred on the layer's origin.
class BackgroundImage : public Image, public BackgroundLayer {
public:
    explicit BackgroundImage(const zdom2::shared_ptr<zdom2::BackgroundImage>& document);
    Rectangle GetBounds() const override;
};

// A SWF-graphics layer. Its bounds are the mask's size as it stands, or the
// movie's size times the image scales, centred on the layer's origin.
class BackgroundSwfGraphics : public SwfGraphics, public BackgroundLayer {
public:
    explicit BackgroundSwfGraphics(const zdom2::shared_ptr<zdom2::BackgroundSwfGraphics>& document);
    Rectangle GetBounds() const override;
};

}  // namespace zavra::viewer
