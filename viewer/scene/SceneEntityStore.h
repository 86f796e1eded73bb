#pragma once
// Owns the viewer objects of a scene in creation order and finds them by
// document id. The scene adds each object as it builds itself from the
// document; lookups by id serve the path, covers and smart structures.
//
// Threads: the frame thread only.
// Failures: a second object with an id already present is kept and owned
// like any other, but the id keeps naming the first; the store logs a
// warning. An object with an empty id is owned and never registered.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/scene/SceneEntity.h"

namespace zavra::viewer {

class SceneEntityStore {
public:
    SceneEntityStore();
    SceneEntityStore(const SceneEntityStore&) = delete;
    SceneEntityStore& operator=(const SceneEntityStore&) = delete;
    // As Clear: the last created object dies first.
    ~SceneEntityStore();

    // Room for `count` objects in all, so that adding them moves nothing.
    void Reserve(size_t count);
    // Takes the object and registers it under `id`; returns it.
    SceneEntity* Add(std::unique_ptr<SceneEntity> object, const std::string& id);
    // The object registered under the id, or null.
    SceneEntity* Find(const std::string& id) const;
    // Every owned object in creation order.
    std::vector<SceneEntity*> GetAll() const;
    size_t GetCount() const { return objects_.size(); }
    // Empties the id map, then destroys the objects from the last created to
    // the first.
    void Clear();

private:
    std::vector<std::unique_ptr<SceneEntity>> objects_;
    std::unordered_map<std::string, SceneEntity*> byId_;
};

}  // namespace zavra::viewer
