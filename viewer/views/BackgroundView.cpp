/*
 * Sorts the background's layers by depth once, at construction, and derives from neighbouring
 * layers the windows in which each fades in or is cut off. Fade compares those windows with the
 * camera, stores the resulting alpha in the scene's layer and the stencil options on its render
 * entity, then has the view update. Both steps rely on layers_ staying sorted shallowest first. A
 * layer that got no view keeps its place in the list, but Fade passes over it.
 */
#include "viewer/views/BackgroundView.h"

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "render/scene/Entity.h"
#include "render/scene/ViewDef.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/SceneBackground.h"

namespace zavra::viewer {

namespace background_view {

// The stencil value the shallowest layer marks in "all layers full alpha".
constexpr int32_t kStencilMark = 255;
// An entity of alpha 0 is not drawn, and the stencil writer must be.
constexpr float kWriterMinimumAlpha = 0.001f;
// 1 / ln 2, which turns Fade's natural logarithm into one of base 2.
constexpr double kInverseLn2 = 1.44269504089;

// Gives null when the kind does not match the layer's real type or when no maker is set for it;
// the constructor keeps such a layer without a view.
std::unique_ptr<EntityView> MakeView(const std::shared_ptr<render::Scene>& scene, BackgroundLayer& layer,
                                     const BackgroundView::LayerViewMakers& makers) {
    switch (layer.GetLayerKind()) {
        case BackgroundLayer::kSwfGraphicsLayer:
            if (auto* swf = dynamic_cast<BackgroundSwfGraphics*>(&layer); swf != nullptr && makers.swf) {
                return makers.swf(scene, *swf);
            }
            return nullptr;
        case BackgroundLayer::kImageLayer:
            if (auto* image = dynamic_cast<BackgroundImage*>(&layer); image != nullptr && makers.image) {
                return makers.image(scene, *image);
            }
            return nullptr;
        case 0:
            Log(kLogWarn, kLogTagCore, "BackgroundView::Update: unsupported background type");
            return nullptr;
        default:
            return nullptr;
    }
}

}  // namespace background_view

BackgroundView::BackgroundView(const std::shared_ptr<render::Scene>& scene,
                               const std::vector<BackgroundLayer*>& layers, int layerMode,
                               const LayerViewMakers& makers)
    : layerMode_(layerMode) {
    for (BackgroundLayer* layer : layers) {
        Layer record;
        record.layer = layer;
        record.depth = layer->GetLayerDepth();
        record.next = record.depth + 1.0 / layer->GetFadeScale();
        maxDepth_ = std::max(maxDepth_, record.depth);
        layers_.push_back(std::move(record));
    }
    // Stable, so layers of equal depth keep the caller's order; the reverse walk below makes the
    // first of them last, which puts it on top.
    std::stable_sort(layers_.begin(), layers_.end(),
                     [](const Layer& a, const Layer& b) { return a.depth < b.depth; });

    // Deepest first: the render scene draws entities of one draw key in the
    // order they were made, so shallower layers lie on top.
    for (auto record = layers_.rbegin(); record != layers_.rend(); ++record) {
        record->view = background_view::MakeView(scene, *record->layer, makers);
        render::Entity* entity = record->view ? record->view->GetRenderEntity() : nullptr;
        if (entity == nullptr) continue;
        const render::Vector4d position = entity->GetPosition();
        entity->SetPosition(position.x, position.y, record->depth);
        render::EntityRenderOptions options = entity->GetRenderOptions();
        options.projected = true;
        entity->SetRenderOptions(options);
    }

    auto hasEntity = [](const Layer& record) { return record.view && record.view->GetRenderEntity() != nullptr; };
    if (layerMode_ != SceneBackground::kOpaque) {
        // The deepest layer gets no fade, as nothing lies behind it to show through. Comparing i +
        // 1 keeps an empty list from wrapping size() - 1.
        for (size_t i = 0; i + 1 < layers_.size(); ++i) {
            Layer& record = layers_[i];
            if (!hasEntity(record)) continue;
            // Depth 2 with a fade scale of 0.5 gives next = 4 and a window from 3 to 4, crossed
            // while the eye moves from 1 to 2.
            record.fadeStart = (record.depth + record.next) / 2.0;
            record.fadeEnd = record.next;
            record.alphaBelow = 0.0f;
            record.alphaAbove = 1.0f;
            record.hasFade = true;
        }
    }
    if (layerMode_ == SceneBackground::kAllLayersFullAlpha) {
        for (size_t i = 1; i < layers_.size(); ++i) {
            Layer& record = layers_[i];
            if (!hasEntity(record)) continue;
            const Layer& previous = layers_[i - 1];
            record.visibleFrom = 0.0;
            // Equals this depth plus 1 / the previous layer's fade scale, so the layer is cut off
            // just after the previous one's fade ends. If that one has depth 2 and next 4, a layer
            // at depth 5 shows up to 7: an eye of 2 for both.
            record.visibleTo = (record.depth - previous.depth) + previous.next;
            record.hasVisibleWindow = true;
        }
    }
}

BackgroundView::~BackgroundView() {
    // A vector does not promise the order in which it destroys its elements, so the views are
    // released by hand.
    for (Layer& record : layers_) record.view.reset();
}

void BackgroundView::Fade(const render::ViewDef& view) {
    // The eye's distance in front of the canvas plane: it grows with the
    // camera's height, so zooming out moves every layer along its window.
    const double eye = view.view[14];
    bool writerChosen = false;
    for (Layer& record : layers_) {
        if (!record.view) continue;
        const double t = record.depth + eye;
        double alpha = 1.0;
        if (record.hasFade) {
            if (t < record.fadeStart) {
                // An empty window would divide by zero; it switches straight to alphaAbove
                // instead.
                alpha = record.alphaBelow;
            } else if (t <= record.fadeEnd && record.fadeEnd > record.fadeStart) {
                // From 0 at the window's start to 1 at its end.
                const double through = (record.fadeEnd - t) / (record.fadeEnd - record.fadeStart);
                // Halfway, through is 0.5 and alpha is log2(1.5), about 0.585: the rise is quick
                // at first and flattens towards 1.
                alpha = std::log(2.0 - through) * background_view::kInverseLn2;
            } else {
                alpha = record.alphaAbove;
            }
        }
        if (record.hasVisibleWindow && (t < record.visibleFrom || t > record.visibleTo)) {
            alpha = 0.0;
        }
        record.layer->alpha = static_cast<float>(alpha);

        if (render::Entity* entity = record.view->GetRenderEntity()) {
            render::EntityRenderOptions options = entity->GetRenderOptions();
            // Outside "all layers full alpha" no writer is chosen, so this branch turns the
            // stencil test off for each entity.
            if (!writerChosen) {
                options.stencilTest = 0;
                options.stencilRef = 0;
            } else {
                options.stencilTest = 1;
                options.stencilRef = background_view::kStencilMark;
            }
            if (layerMode_ == SceneBackground::kAllLayersFullAlpha && !writerChosen) {
                // The shallowest layer marks where the deeper ones may show.
                record.layer->alpha =
                    std::max(static_cast<float>(record.layer->alpha), background_view::kWriterMinimumAlpha);
                options.stencilWrite = background_view::kStencilMark;
                writerChosen = true;
            }
            entity->SetRenderOptions(options);
        }
        // Comes after the alpha is stored, because the base Update copies it from the layer to the
        // render entity.
        record.view->Update();
    }
}

}  // namespace zavra::viewer
