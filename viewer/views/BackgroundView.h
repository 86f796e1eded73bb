#pragma once
// Draws the presentation's background: its image and SWF layers, each at
// its own depth behind the canvas in a render scene of their own, seen
// through a perspective view so that deeper layers move less than shallower
// ones. Depending on the background's layer mode the layers fade in one
// after the other as the camera zooms out ("fade between transparent
// layers"), are clipped to the shallowest one ("all layers full alpha"), or
// simply stack ("opaque").
//
// Owned by the view set and rebuilt with it; it owns its layers' views.
// The layers themselves belong to the scene, which outlives the view.
// Threads: the frame thread only.

#include <functional>
#include <memory>
#include <vector>

#include "viewer/views/EntityView.h"

namespace zavra::render {
class Scene;
struct ViewDef;
}  // namespace zavra::render

namespace zavra::viewer {

class BackgroundImage;
class BackgroundLayer;
class BackgroundSwfGraphics;

class BackgroundView {
public:
    // How a layer of each kind gets its view (the image and SWF views);
    // either may return null for no view.
    struct LayerViewMakers {
        std::function<std::unique_ptr<EntityView>(const std::shared_ptr<render::Scene>&, BackgroundImage&)> image;
        std::function<std::unique_ptr<EntityView>(const std::shared_ptr<render::Scene>&, BackgroundSwfGraphics&)>
            swf;
    };

    // One layer as the view keeps it, in depth order.
    struct Layer {
        BackgroundLayer* layer = nullptr;
        std::unique_ptr<EntityView> view;
        // The depth window across which the layer fades in, and its alpha
        // before and after it.
        double fadeStart = 0.0;
        double fadeEnd = 0.0;
        float alphaBelow = 0.0f;
        float alphaAbove = 0.0f;
        // Outside this depth window the layer is not drawn.
        double visibleFrom = 0.0;
        double visibleTo = 0.0;
        bool hasVisibleWindow = false;
        bool hasFade = false;
        double depth = 0.0;
        // Where the next layer takes over: depth + 1 / fade scale.
        double next = 0.0;
    };

    // `layers` in the background's order; `layerMode` is the background's
    // SceneBackground::LayerMode. Creates the layers' views in `scene`,
    // deepest first.
    BackgroundView(const std::shared_ptr<render::Scene>& scene, const std::vector<BackgroundLayer*>& layers,
                   int layerMode, const LayerViewMakers& makers);
    BackgroundView(const BackgroundView&) = delete;
    BackgroundView& operator=(const BackgroundView&) = delete;
    // The layer views go, shallowest first.
    ~BackgroundView();

    // Once per frame before the background scene is drawn with `view` (the
    // background view definition): sets each layer's alpha and stencil use
    // for the current zoom and updates its view.
    void Fade(const render::ViewDef& view);

    // The largest layer depth, at least 0.
    double GetMaxDepth() const { return maxDepth_; }
    const std::vector<Layer>& GetLayers() const { return layers_; }

private:
    int layerMode_;
    double maxDepth_ = 0.0;
    std::vector<Layer> layers_;
};

}  // namespace zavra::viewer
