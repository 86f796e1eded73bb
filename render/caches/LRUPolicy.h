#pragma once
// A cache of GPU objects by 64-bit id that evicts the least recently inserted
// or used entries once the bytes it holds exceed its capacity.
//
// An object evicted while a frame is being built may still be referenced by
// that frame's draw commands, so eviction only retires it: the loader
// destroys retired objects in ReleaseEvicted, which the renderer calls once
// the frame's commands have been issued. Objects removed explicitly are the
// caller's to unload.
//
// Recency is kept as a queue of (slot, use stamp) records, one appended at
// every insertion or use; an entry remembers the stamp of its last use, so
// a record whose stamp is no longer its entry's is stale and skipped. The
// oldest live record is then the least recently used entry. A use costs the
// table lookup and an append at the queue's end, with no list to relink
// (a frame uses tens of thousands of entries). The queue is one array read
// from a moving head; when it fills up, the live records (one per entry)
// are moved to its start in place, and it grows only when they take more
// than a third of it, so it neither allocates at every use nor holds more
// than about three and a half records per entry.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "render/caches/CacheEntryBytes.h"

namespace zavra::render {

template <typename Loader>
class LRUPolicy {
    // Entries live in slots of one array, found by id through the table; a
    // freed slot is reused. Records name slots, so telling a live record
    // from a stale one reads the array, not the table.
    struct Slot {
        typename Loader::Object* object;
        uint64_t id;
        uint64_t size;     // as counted at insertion
        uint64_t lastUse;  // stamp of the entry's live record; 0 when free
    };
    struct Record {
        uint32_t slot;
        uint64_t stamp;
    };

public:
    using Object = typename Loader::Object;
    // Bytes counted per entry on top of the object's size: the table's node
    // and bucket slots, the entry's slot (with the array's room to grow),
    // and the records of the recency queue (at most about three and a half
    // per entry). AssetCaches_test measures what entries really
    // take from the heap against it.
    static constexpr uint64_t kEntryOverhead =
        HashNodeBytes<uint64_t, uint32_t>() + kBucketBytesPerEntry + 2 * sizeof(Slot) + 4 * sizeof(Record);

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

    // Contains for a caller that kept where the entry was (see Find(id,
    // slot)); the slot is only read.
    bool Contains(uint64_t id, uint32_t slot) {
        if (!HoldsAt(id, slot)) return Contains(id);
        ++requests_;
        ++hits_;
        return true;
    }

    // Uncounted presence test that leaves the order alone.
    bool Holds(uint64_t id) const { return entries_.count(id) != 0; }

    // Find for a caller that kept where the entry was: `slot` names the
    // entry's slot from an earlier call (any value will do; a wrong one only
    // costs the table lookup) and receives the right one.
    Object* Find(uint64_t id, uint32_t& slot) {
        if (slot < slots_.size() && slots_[slot].id == id && slots_[slot].lastUse != 0) {
            ++requests_;
            Use(slot);
            if (slots_[slot].object == nullptr) return nullptr;
            ++hits_;
            return slots_[slot].object;
        }
        auto found = entries_.find(id);
        if (found != entries_.end()) slot = found->second;
        return Find(id);
    }

    // Contains(id, slot) for `count` entries each known to be in its slot.
    void CountHeld(int32_t count) {
        requests_ += count;
        hits_ += count;
    }

    // The slot of the id's entry, or ~0u when it holds none; uncounted, the
    // order left alone.
    uint32_t SlotOf(uint64_t id) const {
        const auto found = entries_.find(id);
        return found != entries_.end() ? found->second : ~0u;
    }

    // True when the entry of the id is in the slot.
    bool HoldsAt(uint64_t id, uint32_t slot) const {
        return slot < slots_.size() && slots_[slot].id == id && slots_[slot].lastUse != 0;
    }
    // HoldsAt, with an object (what Find would find).
    bool HoldsObjectAt(uint64_t id, uint32_t slot) const {
        return HoldsAt(id, slot) && slots_[slot].object != nullptr;
    }
    // Counts the entries that have left the cache (evicted, removed,
    // replaced, cleared): while it stays, every entry is in the slot it was
    // in, with the same object.
    uint64_t GetRemovals() const { return removals_; }
    // Find(id, slot) for the entries in these slots, in order, each found
    // where it was: valid only while GetRemovals() is what it was when
    // their slots were found.
    // (A frame finds thousands at once: the queue's room is checked once
    // per stretch that fits, not once per entry; the records and stamps are
    // those Use would append one at a time.)
    void FindSlots(std::span<const uint32_t> slots) {
        requests_ += static_cast<int32_t>(slots.size());
        int32_t hits = 0;
        uint64_t clock = clock_;
        for (size_t next = 0; next < slots.size();) {
            if (records_.size() == records_.capacity()) {
                clock_ = clock;
                MakeRoom();
            }
            const size_t at = records_.size();
            const size_t count = std::min(slots.size() - next, records_.capacity() - at);
            records_.resize(at + count);
            Record* out = records_.data() + at;
            for (size_t k = 0; k < count; ++k) {
                const uint32_t slot = slots[next + k];
                Slot& entry = slots_[slot];
                entry.lastUse = ++clock;
                out[k] = Record{slot, clock};
                hits += entry.object != nullptr ? 1 : 0;
            }
            next += count;
        }
        clock_ = clock;
        hits_ += hits;
    }

    // Asks for the line of a slot that Find(id, slot) will read soon.
    void Prefetch(uint32_t slot) const {
        if (slot < slots_.size()) __builtin_prefetch(&slots_[slot]);
    }

    // Uncounted lookup that makes a present id the most recently used.
    Object* Touch(uint64_t id) {
        auto found = entries_.find(id);
        if (found == entries_.end()) return nullptr;
        Use(found->second);
        return slots_[found->second].object;
    }

    // Adds the object as the most recently used entry and evicts from the
    // front until the total is within the capacity. Returns the object, or
    // null when the object alone exceeds the capacity and was evicted too. An
    // id already held is replaced and its old object retired.
    Object* Insert(uint64_t id, Object* object) {
        if (entries_.count(id) != 0) Retire(Remove(id));
        // The size as counted now is what leaving takes off again, whatever
        // the object holds by then.
        const uint64_t size = loader_.GetSize(object) + kEntryOverhead;
        const uint32_t slot = TakeSlot();
        slots_[slot] = Slot{object, id, size, 0};
        entries_.emplace(id, slot);
        Use(slot);
        used_ += size;
        while (capacity_ < used_ && !entries_.empty()) EvictOldest();
        return entries_.count(id) != 0 ? object : nullptr;
    }

    // Retires the least recently inserted or used entry.
    void EvictOldest() {
        while (head_ < records_.size()) {
            const Record oldest = records_[head_++];
            if (IsLive(oldest)) {
                Retire(Remove(slots_[oldest.slot].id));
                return;
            }
        }
    }

    // Forgets the entry and hands its object to the caller, who unloads it.
    // Its records go stale.
    Object* Remove(uint64_t id) {
        auto found = entries_.find(id);
        if (found == entries_.end()) return nullptr;
        Slot& slot = slots_[found->second];
        Object* object = slot.object;
        ++removals_;
        used_ -= slot.size;
        slot = Slot{nullptr, 0, 0, 0};
        freeSlots_.push_back(found->second);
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
        std::vector<Record>().swap(records_);
        head_ = 0;
        slots_.clear();
        freeSlots_.clear();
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
    std::vector<uint64_t> GetOrder() const {
        std::vector<uint64_t> order;
        for (size_t i = head_; i < records_.size(); ++i) {
            if (IsLive(records_[i])) order.push_back(slots_[records_[i].slot].id);
        }
        return order;
    }
    Loader& GetLoader() { return loader_; }

private:
    uint32_t TakeSlot() {
        if (!freeSlots_.empty()) {
            const uint32_t slot = freeSlots_.back();
            freeSlots_.pop_back();
            return slot;
        }
        slots_.push_back(Slot{nullptr, 0, 0, 0});
        return static_cast<uint32_t>(slots_.size() - 1);
    }

    // Stamps are never reused, so a record of a freed or reused slot never
    // matches.
    bool IsLive(const Record& record) const { return slots_[record.slot].lastUse == record.stamp; }

    void Use(uint32_t slot) {
        slots_[slot].lastUse = ++clock_;
        if (records_.size() == records_.capacity()) MakeRoom();
        records_.push_back(Record{slot, clock_});
    }

    // Keeps the live records, in order, at the start of the array; grows it
    // when they fill more than a third of it.
    void MakeRoom() {
        size_t live = 0;
        for (size_t i = head_; i < records_.size(); ++i) {
            if (IsLive(records_[i])) records_[live++] = records_[i];
        }
        records_.resize(live);
        head_ = 0;
        if (3 * live + kSlackRecords > records_.capacity()) {
            records_.reserve(3 * live + live / 2 + kSlackRecords + 1);
        }
    }

    void Retire(Object* object) {
        if (object != nullptr) retired_.push_back(object);
    }

    // Small caches drop stale records only now and then.
    static constexpr size_t kSlackRecords = 64;

    Loader loader_;
    std::unordered_map<uint64_t, uint32_t> entries_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> freeSlots_;
    std::vector<Record> records_;
    size_t head_ = 0;  // records before it were taken by evictions
    std::vector<Object*> retired_;
    uint64_t capacity_;
    uint64_t used_ = 0;
    uint64_t clock_ = 0;
    uint64_t removals_ = 0;
    int32_t requests_ = 0;
    int32_t hits_ = 0;
};

}  // namespace zavra::render
