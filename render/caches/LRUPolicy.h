#pragma once
// A cache of GPU objects by 64-bit id that evicts the least recently inserted
// or used entries once the bytes it holds exceed its capacity.
//
// An object evicted while a frame is being built may still be referenced by
// that frame's draw commands, so eviction only retires it: the loader
// destroys retired objects in ReleaseEvicted, which the renderer calls once
// the frame's commands have been issued. Objects removed explicitly are the
// caller's to unload.

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace zavra::render {

template <typename Loader>
class LRUPolicy {
public:
    using Object = typename Loader::Object;
    static constexpr uint64_t kEntryOverhead = 32;

    explicit LRUPolicy(uint64_t capacity, Loader loader = Loader()) : loader_(loader), capacity_(capacity) {
        entries_.max_load_factor(1.0f);
    }
    ~LRUPolicy() {
        Clear();
    }

    LRUPolicy(const LRUPolicy&) = delete;
    LRUPolicy& operator=(const LRUPolicy&) = delete;

    // Counted lookup: the id becomes the most recently used; null for an
    // absent id or a null object.
    Object* Find(uint64_t id) {
        ++requests_;
        Object* object = Touch(id);
        if (object != nullptr) ++hits_;
        return object;
    }

    // Counted presence test that leaves the order alone.
    bool Contains(uint64_t id) {
        ++requests_;
        if (entries_.count(id) == 0) return false;
        ++hits_;
        return true;
    }

    // Uncounted lookup that makes a present id the most recently used.
    Object* Touch(uint64_t id) {
        auto found = entries_.find(id);
        if (found == entries_.end()) return nullptr;
        order_.splice(order_.end(), order_, found->second.position);
        return found->second.object;
    }

    // Adds the object as the most recently used entry and evicts from the
    // front until the total is within the capacity. Returns the object, or
    // null when the object alone exceeds the capacity and was evicted too. An
    // id already held is replaced and its old object retired.
    Object* Insert(uint64_t id, Object* object) {
        if (entries_.count(id) != 0) Retire(Remove(id));
        order_.push_back(id);
        // The size as counted now is what leaving takes off again, whatever
        // the object holds by then.
        const uint64_t size = loader_.GetSize(object) + kEntryOverhead;
        entries_[id] = Entry{object, std::prev(order_.end()), size};
        used_ += size;
        while (capacity_ < used_ && !order_.empty()) EvictOldest();
        return entries_.count(id) != 0 ? object : nullptr;
    }

    // Retires the least recently inserted or used entry.
    void EvictOldest() {
        if (order_.empty()) return;
        const uint64_t id = order_.front();
        if (entries_.count(id) != 0) Retire(Remove(id));
    }

    // Forgets the entry and hands its object to the caller, who unloads it.
    Object* Remove(uint64_t id) {
        auto found = entries_.find(id);
        if (found == entries_.end()) return nullptr;
        Object* object = found->second.object;
        used_ -= found->second.size;
        order_.erase(found->second.position);
        entries_.erase(found);
        return object;
    }

    // Destroys the objects evicted since the last call.
    void ReleaseEvicted() {
        std::vector<Object*> retired;
        retired.swap(retired_);
        for (Object* object : retired) loader_.Unload(object);
    }

    // Removes and unloads every entry and every retired object, and resets
    // the hit statistics.
    void Clear() {
        while (!entries_.empty()) {
            Object* object = Remove(entries_.begin()->first);
            if (object != nullptr) loader_.Unload(object);
        }
        order_.clear();
        ReleaseEvicted();
        requests_ = 0;
        hits_ = 0;
    }

    uint64_t GetCapacity() const { return capacity_; }
    uint64_t GetUsed() const { return used_; }
    size_t GetCount() const { return entries_.size(); }
    size_t GetRetiredCount() const { return retired_.size(); }
    int32_t GetRequests() const { return requests_; }
    int32_t GetHits() const { return hits_; }
    // Ids from least to most recently used.
    const std::list<uint64_t>& GetOrder() const { return order_; }
    Loader& GetLoader() { return loader_; }

private:
    struct Entry {
        Object* object;
        typename std::list<uint64_t>::iterator position;
        uint64_t size;
    };

    void Retire(Object* object) {
        if (object != nullptr) retired_.push_back(object);
    }

    Loader loader_;
    std::unordered_map<uint64_t, Entry> entries_;
    std::list<uint64_t> order_;
    std::vector<Object*> retired_;
    uint64_t capacity_;
    uint64_t used_ = 0;
    int32_t requests_ = 0;
    int32_t hits_ = 0;
};

}  // namespace zavra::render
