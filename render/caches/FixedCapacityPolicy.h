#pragma once
// A cache of GPU objects by 64-bit id that never evicts: once the bytes it
// holds exceed its capacity it refuses to load new ids. The loader creates,
// destroys and measures the objects; the policy only keeps plain pointers and
// unloads what it removes when it is cleared or destroyed.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "render/caches/CacheEntryBytes.h"

namespace zavra::render {

// Caches use 95 % of a nominal budget, computed in single precision and
// truncated.
constexpr uint64_t CacheCapacity(float budgetBytes) { return static_cast<uint64_t>(0.95f * budgetBytes); }

template <typename Loader>
class FixedCapacityPolicy {
public:
    using Object = typename Loader::Object;
    using Desc = typename Loader::Desc;
    // Bytes counted per entry on top of the object's size: the table's node
    // and bucket slots.
private:
    // An object with the bytes counted for it when it came: an object may
    // grow or shrink after (a buffer whose store is filled later), and
    // removing it must take back what was counted, or the count drifts.
    struct Entry {
        Object* object = nullptr;
        uint64_t counted = 0;
    };

public:
    static constexpr uint64_t kEntryOverhead = HashNodeBytes<uint64_t, Entry>() + kBucketBytesPerEntry;

    explicit FixedCapacityPolicy(uint64_t capacity, Loader loader = Loader()) : loader_(loader), capacity_(capacity) {
        entries_.max_load_factor(1.0f);
    }
    virtual ~FixedCapacityPolicy() { Clear(); }

    FixedCapacityPolicy(const FixedCapacityPolicy&) = delete;
    FixedCapacityPolicy& operator=(const FixedCapacityPolicy&) = delete;

    // The object under the id, loading it from the description when the id
    // is new. Null when the cache is over its capacity (try again later) or
    // the load failed. A failed load is tried again by the next Get unless
    // the loader says retrying cannot help.
    Object* Get(uint64_t id, const Desc& desc) {
        auto found = entries_.find(id);
        if (found != entries_.end()) {
            if (found->second.object != nullptr) return found->second.object;
            if (!Loader::kRetryFailedLoads) return nullptr;
        }
        // Without a back end nothing can be made yet; remember nothing.
        if (!loader_.CanLoad()) return nullptr;
        // Soft limit: one object may take the total past the capacity.
        if (capacity_ < used_) return nullptr;
        Object* object = loader_.Load(desc);
        const uint64_t counted = loader_.GetSize(object) + kEntryOverhead;
        entries_[id] = Entry{object, counted};
        used_ += counted;
        return object;
    }

    // Plain lookup without side effects.
    Object* Find(uint64_t id) const {
        auto found = entries_.find(id);
        return found == entries_.end() ? nullptr : found->second.object;
    }

    bool Holds(uint64_t id) const { return entries_.count(id) != 0; }

    // Forgets the entry and hands its object to the caller, who unloads it.
    Object* Remove(uint64_t id) {
        auto found = entries_.find(id);
        if (found == entries_.end()) return nullptr;
        Object* object = found->second.object;
        used_ -= found->second.counted;
        entries_.erase(found);
        return object;
    }

    // Removes and unloads every entry.
    void Clear() {
        while (!entries_.empty()) {
            const uint64_t id = entries_.begin()->first;
            Object* object = Remove(id);
            if (object != nullptr) loader_.Unload(object);
        }
    }

    uint64_t GetCapacity() const { return capacity_; }
    uint64_t GetUsed() const { return used_; }
    size_t GetCount() const { return entries_.size(); }
    Loader& GetLoader() { return loader_; }

private:
    Loader loader_;
    std::unordered_map<uint64_t, Entry> entries_;
    uint64_t capacity_;
    uint64_t used_ = 0;
};

// The unbounded pool of long-lived textures (glyph atlas levels).
template <typename Loader>
class AssetPolicy : public FixedCapacityPolicy<Loader> {
public:
    using FixedCapacityPolicy<Loader>::FixedCapacityPolicy;
};

}  // namespace zavra::render
