#include "viewer/scene/Scene.h"

#include <algorithm>

namespace zavra::viewer {

namespace {

constexpr int kFirstDrawOrder = 1000;

// Closed rectangles: touching edges meet.
bool Meet(const Rectangle& a, const Rectangle& b) {
    return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

}  // namespace

Scene::Scene() { listeners_.max_load_factor(1.0f); }

Scene::~Scene() = default;

SceneEntity* Scene::FindById(const std::string& id) const { return store_.Find(id); }

std::vector<SceneEntity*> Scene::GetObjectsAt(const Vector2d& point) const {
    return GetObjectsInRect(Rectangle(point, 1.0, 1.0));
}

std::vector<SceneEntity*> Scene::GetViewerObjectsAt(const Vector2d& point) const {
    std::vector<SceneEntity*> found = GetObjectsAt(point);
    std::erase_if(found, [](const SceneEntity* e) { return e->GetKind() != SceneEntity::kViewerObject; });
    return found;
}

std::vector<SceneEntity*> Scene::GetObjectsInRect(const Rectangle& rect) const {
    std::vector<SceneEntity*> found;
    for (SceneEntity* entity : AllEntities()) {
        if (Meet(entity->GetWorldBounds(), rect)) {
            found.push_back(entity);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const SceneEntity* a, const SceneEntity* b) { return a->drawOrder > b->drawOrder; });
    return found;
}

SceneEntity* Scene::AddObject(std::unique_ptr<SceneEntity> object, const std::string& id) {
    SceneEntity* added = store_.Add(std::move(object), id);
    if (added != nullptr) {
        added->drawOrder = kFirstDrawOrder + static_cast<int>(entities_.size());
        entities_.push_back(added);
    }
    return added;
}

void Scene::SetBackground(std::unique_ptr<SceneBackground> background) { background_ = std::move(background); }

void Scene::Clear() {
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

std::vector<SceneEntity*> Scene::AllEntities() const {
    std::vector<SceneEntity*> all = entities_;
    if (background_ != nullptr) {
        for (const auto& layer : background_->layers) {
            all.push_back(layer.get());
        }
    }
    return all;
}

}  // namespace zavra::viewer
