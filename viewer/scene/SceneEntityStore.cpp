#include "viewer/scene/SceneEntityStore.h"

#include "foundation/Log.h"

namespace zavra::viewer {

SceneEntityStore::SceneEntityStore() { byId_.max_load_factor(1.0f); }

SceneEntityStore::~SceneEntityStore() { Clear(); }

void SceneEntityStore::Reserve(size_t count) {
    objects_.reserve(count);
    byId_.reserve(count);
}

SceneEntity* SceneEntityStore::Add(std::unique_ptr<SceneEntity> object, const std::string& id) {
    SceneEntity* raw = object.get();
    if (raw == nullptr) {
        return nullptr;
    }
    objects_.push_back(std::move(object));
    if (!id.empty() && !byId_.emplace(id, raw).second) {
        Log(kLogWarn, kLogTagCore, StringFormat("Duplicate entity id \"%s\" in SceneEntityStore", id));
    }
    return raw;
}

SceneEntity* SceneEntityStore::Find(const std::string& id) const {
    const auto it = byId_.find(id);
    return it != byId_.end() ? it->second : nullptr;
}

std::vector<SceneEntity*> SceneEntityStore::GetAll() const {
    std::vector<SceneEntity*> all;
    all.reserve(objects_.size());
    for (const auto& object : objects_) {
        all.push_back(object.get());
    }
    return all;
}

void SceneEntityStore::Clear() {
    byId_.clear();
    while (!objects_.empty()) {
        objects_.pop_back();
    }
}

}  // namespace zavra::viewer
