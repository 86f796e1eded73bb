#pragma once
// The document background as the scene keeps it: its style classes, the
// fill its resolved style gives, how its layers blend, and its layers in
// document order. The scene builds one at the end of every load and owns
// it; the background view reads the fill and the layer mode and draws the
// layers.
//
// Layers of kinds the viewer does not draw are left out without a gap, and
// so is a layer whose document values the model refuses (logged with its
// place in the document); the other layers keep their order.
//
// Threads: the frame thread only.

#include <memory>
#include <string>
#include <vector>

#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ZObject.h"
#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class Background;
}

namespace zavra::viewer {

struct SceneBackground {
    // How the background view blends the layers.
    enum LayerMode : int {
        kUnknownLayerMode = 0,
        kOpaque = 1,
        kFadeBetweenTransparentLayers = 2,
        kAllLayersFullAlpha = 3,
    };

    // An empty background: no classes, the fill of an untouched style, mode
    // 0, no layers.
    SceneBackground();
    // Reads the live document background and makes its layers.
    explicit SceneBackground(const zdom2::shared_ptr<zdom2::Background>& document);
    SceneBackground(const SceneBackground&) = delete;
    SceneBackground& operator=(const SceneBackground&) = delete;
    // The layers die from the last to the first.
    ~SceneBackground();

    std::vector<std::string> styleClasses;
    HasFill fill;
    int layerMode = kUnknownLayerMode;
    std::vector<std::unique_ptr<BackgroundLayer>> layers;
};

}  // namespace zavra::viewer
