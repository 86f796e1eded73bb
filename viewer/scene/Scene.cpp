#include "viewer/scene/Scene.h"

namespace zavra::viewer {

namespace {

constexpr int kFirstDrawOrder = 1000;

}  // namespace

Scene::Scene() { listeners_.max_load_factor(1.0f); }

Scene::~Scene() = default;

SceneEntity* Scene::FindById(const std::string& id) const { return store_.Find(id); }

SceneEntity* Scene::AddObject(std::unique_ptr<SceneEntity> object, const std::string& id) {
    SceneEntity* added = store_.Add(std::move(object), id);
    if (added != nullptr) {
        added->drawOrder = kFirstDrawOrder + static_cast<int>(entities_.size());
        entities_.push_back(added);
        MarkBoundsStale();
    }
    return added;
}

void Scene::SetBackground(std::unique_ptr<SceneBackground> background) { background_ = std::move(background); }

void Scene::Clear() {
    index_.reset();
    MarkBoundsStale();
    loadOrder_.Clear();
    background_.reset();
    entities_.clear();
    store_.Clear();
    overview_.reset();
    document_ = nullptr;
}

void Scene::Update() {
    std::vector<SceneEntity*> changed;
    for (SceneEntity* entity : store_.GetAll()) {
        if (entity->boundsChanged) {
            UpdateEntityInIndex(*entity);
            entity->boundsChanged = false;
            changed.push_back(entity);
        }
    }
    if (changed.empty()) {
        return;
    }
    // By id, so a listener may add or remove listeners while it runs.
    std::vector<int> ids;
    for (const auto& [id, listener] : listeners_) {
        ids.push_back(id);
    }
    for (int id : ids) {
        const auto it = listeners_.find(id);
        if (it != listeners_.end()) {
            const EntitiesChangedListener listener = it->second;
            listener(changed);
        }
    }
}

int Scene::AddEntitiesChangedListener(EntitiesChangedListener listener) {
    const int id = ++lastListenerId_;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void Scene::RemoveEntitiesChangedListener(int id) { listeners_.erase(id); }

}  // namespace zavra::viewer
