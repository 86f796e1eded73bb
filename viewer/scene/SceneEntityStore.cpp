/*
 * Owns entities in creation order and finds them by id through an open-addressed hash table.
 * Objects and keys share one index, and a slot stores that index plus one. Add grows the table
 * before probing, since Probe needs a table that is not empty and has a free slot; Find checks the
 * registered count for the same reason.
 */
#include "viewer/scene/SceneEntityStore.h"

#include <algorithm>
#include <bit>
#include <functional>

#include "foundation/Log.h"

namespace zavra::viewer {

namespace {

constexpr size_t kMinimumSlots = 16;

uint64_t HashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

// The probe starts from the hash's low bits, so the high half adds information that entries
// crowding the same slots do not already share.
uint32_t TagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

}  // namespace

SceneEntityStore::SceneEntityStore() = default;

SceneEntityStore::~SceneEntityStore() { Clear(); }

void SceneEntityStore::Reserve(size_t count) {
    objects_.reserve(count);
    keys_.reserve(count);
    Grow(count);
}

void SceneEntityStore::Grow(size_t count) {
    // Nine ids ask for 18 slots and get 32, while eight fit in the minimum of 16. The table never
    // shrinks here.
    const size_t wanted = std::bit_ceil(std::max(kMinimumSlots, count * 2));
    if (wanted <= slots_.size()) return;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(wanted, Slot{});
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        const std::string& key = keys_[slot.place - 1];
        // Only the position depends on the table size; place and tag are copied unchanged.
        slots_[Probe(key, HashOf(key))] = slot;
    }
}

// Linear probing over a power-of-two table that is never more than half
// full, so every probe ends at a free slot.
size_t SceneEntityStore::Probe(std::string_view id, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    const uint32_t tag = TagOf(hash);
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.place == 0 || (slot.tag == tag && keys_[slot.place - 1] == id)) return i;
    }
}

SceneEntity* SceneEntityStore::Add(std::unique_ptr<SceneEntity> object, std::string_view id) {
    SceneEntity* raw = object.get();
    if (raw == nullptr) {
        return nullptr;
    }
    objects_.push_back(std::move(object));
    keys_.emplace_back();
    if (id.empty()) return raw;
    Grow(registered_ + 1);
    const uint64_t hash = HashOf(id);
    Slot& slot = slots_[Probe(id, hash)];
    if (slot.place != 0) {
        Log(kLogWarn, kLogTagCore, StringFormat("Duplicate entity id \"%s\" in SceneEntityStore", std::string(id)));
        return raw;
    }
    keys_.back().assign(id);
    // The object is already appended, so the size is its index plus one, which is the place.
    slot = Slot{static_cast<uint32_t>(objects_.size()), TagOf(hash)};
    ++registered_;
    return raw;
}

SceneEntity* SceneEntityStore::Find(std::string_view id) const {
    if (id.empty() || registered_ == 0) return nullptr;
    const Slot& slot = slots_[Probe(id, HashOf(id))];
    return slot.place != 0 ? objects_[slot.place - 1].get() : nullptr;
}

void SceneEntityStore::Prefetch(std::string_view id) const {
    if (slots_.empty()) return;
    __builtin_prefetch(&slots_[static_cast<size_t>(HashOf(id)) & (slots_.size() - 1)]);
}

std::vector<SceneEntity*> SceneEntityStore::GetAll() const {
    std::vector<SceneEntity*> all;
    all.reserve(objects_.size());
    for (const auto& object : objects_) {
        all.push_back(object.get());
    }
    return all;
}

// The table and the count go first, so a Find made from a dying object's destructor returns null
// rather than reaching an object half destroyed.
void SceneEntityStore::Clear() {
    slots_.clear();
    keys_.clear();
    registered_ = 0;
    while (!objects_.empty()) {
        objects_.pop_back();
    }
}

}  // namespace zavra::viewer
