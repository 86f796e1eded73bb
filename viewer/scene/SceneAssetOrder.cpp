// The order in which the views ask for their assets once a document is
// open: what the viewer shows first loads first.
#include <algorithm>

#include "viewer/navigation/CameraTransition.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/BackgroundLayer.h"
#include "viewer/scene/ObjectCamera.h"
#include "viewer/scene/Scene.h"
#include "viewer/views/EntityView.h"

namespace zavra::viewer {

namespace {

// The viewport in which the path's cameras are framed for sampling; only
// its shape matters.
constexpr IntRect kSamplingViewport{0, 0, 100, 100};
// A flight is sampled at its start and then every tenth of its duration.
constexpr int kSamplesPerFlight = 11;

}  // namespace

void Scene::AppendEntitiesInView(const Rectangle& view) {
    for (SceneEntity* entity : GetEntitiesInside(view)) {
        if (!loadOrder_.Contains(*entity)) loadOrder_.PushBack(*entity);
    }
}

void Scene::CollectPathEntities(const std::vector<const ZObject*>& stepTargets, bool hasNavigableSteps) {
    if (!hasNavigableSteps || stepTargets.size() < 2) return;
    for (size_t i = 0; i + 1 < stepTargets.size(); ++i) {
        const ZObject* from = stepTargets[i];
        const ZObject* to = stepTargets[i + 1];
        if (from == nullptr || to == nullptr) continue;
        const std::unique_ptr<CameraTransition> flight =
            CreateEagleTransition(GetObjectCamera(*from, kSamplingViewport), GetObjectCamera(*to, kSamplingViewport),
                                  /*freeNavigation=*/false, 1.0f);
        const float duration = flight->GetDuration();
        if (!(duration > 0.0f)) continue;
        // Single-precision steps, as the flight's own clock counts; the count
        // is capped so a step that rounds to nothing cannot loop for ever.
        const float step = duration / 10.0f;
        float t = 0.0f;
        for (int sample = 0; sample < kSamplesPerFlight && t <= duration; ++sample, t += step) {
            AppendEntitiesInView(flight->GetCamera(t).GetBounds());
        }
    }
}

std::vector<SceneEntity*> Scene::GetAssetLoadOrder(const std::vector<const ZObject*>& stepTargets,
                                                   bool hasNavigableSteps) {
    std::vector<SceneEntity*> order;
    for (BackgroundLayer* layer : GetBackgroundLayers()) order.push_back(layer);
    loadOrder_.Clear();
    CollectPathEntities(stepTargets, hasNavigableSteps);
    for (ZObject* object : entities_) {
        if (!loadOrder_.Contains(*object)) loadOrder_.PushBack(*object);
    }
    for (SceneEntity* e = loadOrder_.GetFirst(); e != nullptr; e = SceneEntityList::GetNext(*e)) order.push_back(e);
    loadOrder_.Clear();
    return order;
}

std::vector<SceneEntity*> Scene::GetAssetLoadOrder(const PresentationPath& path) {
    std::vector<const ZObject*> targets;
    targets.reserve(path.GetSteps().size());
    for (const PresentationPathStep& step : path.GetSteps()) targets.push_back(step.GetTarget());
    return GetAssetLoadOrder(targets, path.HasNavigableSteps());
}

void Scene::LoadAssets(const PresentationPath& path, AssetManager& assets) {
    const auto hasAssets = [](const SceneEntity* entity) {
        return entity->view != nullptr && entity->view->HasAssets();
    };
    // The order costs a query of the index at every sample of every flight:
    // not worth it when nothing is to be asked for.
    const std::vector<BackgroundLayer*> layers = GetBackgroundLayers();
    if (std::none_of(entities_.begin(), entities_.end(), hasAssets) &&
        std::none_of(layers.begin(), layers.end(), hasAssets)) {
        return;
    }
    for (SceneEntity* entity : GetAssetLoadOrder(path)) {
        if (hasAssets(entity)) entity->view->Load(assets);
    }
}

}  // namespace zavra::viewer
