#pragma once
// Owns the viewer objects of a scene in creation order and finds them by
// document id. The scene adds each object as it builds itself from the
// document; lookups by id serve the path, covers and smart structures.
//
// The ids sit in one open-addressed table of small slots (the object's
// place and part of the id's hash), so adding and finding an id costs one
// hash and, nearly always, one id comparison, with no allocation per id.
//
// Threads: the frame thread only.
// Failures: a second object with an id already present is kept and owned
// like any other, but the id keeps naming the first; the store logs a
// warning. An object with an empty id is owned and never registered.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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
    SceneEntity* Add(std::unique_ptr<SceneEntity> object, std::string_view id);
    // The object registered under the id, or null.
    SceneEntity* Find(std::string_view id) const;
    // Asks the memory system for the slot where a lookup of the id starts;
    // only a hint, for an Add or Find of the id a little later.
    void Prefetch(std::string_view id) const;
    // Every owned object in creation order.
    std::vector<SceneEntity*> GetAll() const;
    size_t GetCount() const { return objects_.size(); }
    // Empties the id map, then destroys the objects from the last created to
    // the first.
    void Clear();

private:
    // A registered id: the place of its object and key in objects_ and
    // keys_ plus one (0 marks a free slot), and the hash's high half, which
    // settles nearly every mismatch without reading the id.
    struct Slot {
        uint32_t place = 0;
        uint32_t tag = 0;
    };

    // The slot that holds the id, or the free slot where it would go.
    size_t Probe(std::string_view id, uint64_t hash) const;
    // Grows the table to hold `count` ids at most half full.
    void Grow(size_t count);

    std::vector<std::unique_ptr<SceneEntity>> objects_;
    // The id of each owned object ("" when it has none or is a duplicate).
    std::vector<std::string> keys_;
    std::vector<Slot> slots_;
    size_t registered_ = 0;
};

}  // namespace zavra::viewer
