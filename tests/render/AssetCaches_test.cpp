// The fixed-capacity and least-recently-used cache policies, first over a
// recording loader (exact byte accounting, order and unloading), then over
// the real back end (textures, shaders and vertex buffers).

#include "GLTestContext.h"

#include "render/caches/FixedCapacityPolicy.h"
#include "render/caches/LRUPolicy.h"
#include "render/caches/ShaderLoader.h"
#include "render/backend/ShaderObject.h"
#include "render/backend/ShaderProgramDef.h"
#include "render/caches/TextureCache.h"
#include "render/backend/TextureObject.h"
#include "render/caches/VertexBufferCache.h"
#include "render/backend/VertexBufferObject.h"
#include "render/backend/VertexBufferObjectGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <list>
#include <malloc.h>
#include <random>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zavra::render::test {
namespace asset_caches_test {

// ---- a recording loader ----------------------------------------------------

struct FakeObject {
    // Also the key under which the object lives in LoaderRecord::alive, so two live objects of one
    // test must not share a name: loading the second would overwrite the map entry and free the
    // first.
    std::string name;
    // What GetSize reports. It stays writable so that a test can change it after a cache has
    // counted the object.
    uint64_t size;
};

struct FakeDesc {
    std::string name;
    uint64_t size = 0;
    // Makes Load return null after it has noted the attempt, so a failed load still shows up in
    // the record.
    bool fails = false;
};

// Outlives the caches that write to it: loaders keep a bare pointer here, and a cache unloads what
// it still holds when it is destroyed. That is why the tests declare the record before the cache.
struct LoaderRecord {
    // One name per call of Load, failures included, so its size is the number of attempts and not
    // of objects made.
    std::vector<std::string> loaded;
    std::vector<std::string> unloaded;
    // Owns the fake objects. Erasing an entry destroys the object, so pointers handed out earlier
    // dangle after Unload, and an empty map means that nothing was left behind.
    std::map<std::string, std::unique_ptr<FakeObject>> alive;
};

// Stands in for a real loader and holds nothing but a pointer, so copies of it share one record. A
// test can therefore unload by hand through a temporary loader and see the result beside the
// cache's own unloads.
template <bool Retry>
class FakeLoader {
public:
    using Object = FakeObject;
    using Desc = FakeDesc;
    // Decides what a policy does with an id whose load gave null: with true the next Get calls
    // Load again, with false the null is remembered and handed out without a new attempt.
    static constexpr bool kRetryFailedLoads = Retry;

    // Without a record the loader plays a missing back end: CanLoad is false. Load and Unload use
    // the pointer unchecked, so they may be called only when it is set.
    explicit FakeLoader(LoaderRecord* record = nullptr) : record_(record) {}
    bool CanLoad() const { return record_ != nullptr; }
    FakeObject* Load(const FakeDesc& desc) const {
        // Noted before the failure test below, so that the retry tests can count attempts that
        // gave nothing.
        record_->loaded.push_back(desc.name);
        if (desc.fails) return nullptr;
        auto object = std::make_unique<FakeObject>(FakeObject{desc.name, desc.size});
        // Taken before the move, which leaves the unique_ptr empty.
        FakeObject* raw = object.get();
        record_->alive[desc.name] = std::move(object);
        return raw;
    }
    void Unload(FakeObject* object) const {
        // The name has to be copied before the erase below, which destroys the object that holds
        // it.
        record_->unloaded.push_back(object->name);
        record_->alive.erase(object->name);
    }
    // Null counts as 0 bytes, so an entry without an object costs a cache just its overhead.
    uint64_t GetSize(const FakeObject* object) const { return object ? object->size : 0; }

private:
    LoaderRecord* record_;
};

using Fixed = FixedCapacityPolicy<FakeLoader<true>>;
using FixedNoRetry = FixedCapacityPolicy<FakeLoader<false>>;
using LRU = LRUPolicy<FakeLoader<true>>;

// Makes an object outside any cache, for the LRU policy, whose Insert takes finished objects where
// the fixed policy's Get loads them itself. Ownership stays in the record, so the cache's own
// unloading finds the object there.
FakeObject* Make(LoaderRecord& record, const std::string& name, uint64_t size) {
    return FakeLoader<true>(&record).Load({name, size});
}

// As a float, 0.95 is 15938355 / 2^24, a little less than 0.95. A budget of 2^27 thus gives 8 *
// 15938355 = 127506840, where exact arithmetic would give 127506841; 2^20 gives 996147.1875, cut
// to 996147.
TEST(AssetCacheCapacities, AreNinetyFivePercentOfTheBudgetInSinglePrecision) {
    EXPECT_EQ(kShaderCacheCapacity, 996147u);
    // 15938355 * 2^40, which is 2^64 times the float 0.95 and still fits into 64 bits.
    EXPECT_EQ(kTextureAssetCapacity, 17524406650121748480u);
    EXPECT_EQ(kTextureFixedCapacity, 127506840u);
    EXPECT_EQ(kTextureLRUCapacity, 127506840u);
    EXPECT_EQ(kVertexBufferFixedCapacity, 63753420u);
    EXPECT_EQ(kVertexBufferLRUCapacity, 63753420u);
}

// The policy compares what is already used with the capacity and does not look at the size of the
// newcomer. The total may therefore end above the capacity by one object, and loading stops from
// then on.
TEST(FixedCapacityPolicyTest, AdmitsOneObjectPastTheCapacityThenRefuses) {
    struct Case {
        const char* what;
        uint64_t firstSize;  // fills `used` to firstSize plus the entry's overhead
        bool loadsNext;
    };
    // The sizes below are unsigned differences, so the overhead must not exceed 100 or 100 -
    // kOverhead would wrap around.
    constexpr uint64_t kOverhead = Fixed::kEntryOverhead;
    const Case cases[] = {
        {"used 100 of 100 still loads", 100 - kOverhead, true},
        {"used 101 of 100 refuses", 101 - kOverhead, false},
        {"only the entry's overhead used: an object far past the capacity loads", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderRecord record;
        Fixed cache(100, FakeLoader<true>(&record));
        FakeObject* first = cache.Get(1, {"first", c.firstSize});
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(cache.GetUsed(), c.firstSize + kOverhead);
        // 500 bytes are five times the capacity, so a check that included the new object's size
        // would refuse it in all three cases.
        FakeObject* next = cache.Get(2, {"next", 500});
        EXPECT_EQ(next != nullptr, c.loadsNext);
        // A refused id leaves no entry behind, unlike a failed load, which keeps one.
        EXPECT_EQ(cache.Holds(2), c.loadsNext);
        // What it holds is still handed out, without loading again.
        const size_t loads = record.loaded.size();
        // Holds in the second case too, where 101 of 100 are used: being full stops new loads, not
        // lookups.
        EXPECT_NE(cache.Get(1, {"first", c.firstSize}), nullptr);
        EXPECT_EQ(record.loaded.size(), loads);
    }
}

TEST(FixedCapacityPolicyTest, RemoveHandsTheObjectBackAndDestructionUnloadsTheRest) {
    LoaderRecord record;
    {
        Fixed cache(1000, FakeLoader<true>(&record));
        cache.Get(1, {"a", 10});
        cache.Get(2, {"b", 20});
        cache.Get(3, {"c", 30});
        EXPECT_EQ(cache.GetUsed(), 60u + 3 * Fixed::kEntryOverhead);
        // Takes b's 20 bytes and one overhead off the total. The object now belongs to the caller,
        // and the cache will not unload it.
        FakeObject* b = cache.Remove(2);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->name, "b");
        EXPECT_EQ(cache.GetUsed(), 40u + 2 * Fixed::kEntryOverhead);
        EXPECT_TRUE(record.unloaded.empty()) << "removal leaves unloading to the caller";
        EXPECT_EQ(cache.Remove(2), nullptr);
        EXPECT_EQ(cache.Find(2), nullptr);
        EXPECT_EQ(cache.Find(3)->name, "c");
        // Without this the destructor's two unloads would be the whole count, and b would stay in
        // the record.
        FakeLoader<true>(&record).Unload(b);
    }
    // b was unloaded by hand above, a and c by the cache's destructor at the end of the inner
    // block.
    EXPECT_EQ(record.unloaded.size(), 3u);
    EXPECT_TRUE(record.alive.empty());
}

TEST(FixedCapacityPolicyTest, RemovingAnObjectThatChangedSizeTakesBackWhatWasCounted) {
    // A buffer's store may be filled after the cache made it: its size then
    // differs from the one counted when it came.
    for (const uint64_t grownTo : {uint64_t(0), uint64_t(5), uint64_t(4096)}) {
        SCOPED_TRACE(grownTo);
        LoaderRecord record;
        Fixed cache(1000, FakeLoader<true>(&record));
        cache.Get(1, {"a", 10});
        FakeObject* b = cache.Get(2, {"b", 20});
        ASSERT_NE(b, nullptr);
        // The cache counted 20 for this object. Had Remove subtracted the present size, 4096 would
        // push the unsigned total below zero and wrap it to a huge number.
        b->size = grownTo;
        FakeLoader<true>(&record).Unload(cache.Remove(2));
        EXPECT_EQ(cache.GetUsed(), 10u + Fixed::kEntryOverhead);
        FakeLoader<true>(&record).Unload(cache.Remove(1));
        EXPECT_EQ(cache.GetUsed(), 0u);
        // A wrapped total would be far above 1000, and the policy would refuse to load for good;
        // this Get would then return null.
        EXPECT_NE(cache.Get(3, {"c", 30}), nullptr) << "the cache still loads";
    }
}

TEST(FixedCapacityPolicyTest, FailedLoadsAreRetriedOnlyWhenRetryingCanHelp) {
    {
        LoaderRecord record;
        Fixed cache(1000, FakeLoader<true>(&record));
        EXPECT_EQ(cache.Get(7, {"x", 10, true}), nullptr);
        // The entry's cost is counted although there is no object, since the id is now held.
        EXPECT_EQ(cache.GetUsed(), Fixed::kEntryOverhead) << "a failed load counts its entry";
        EXPECT_TRUE(cache.Holds(7));
        // Same id, but this time the description does not fail: the null entry is filled by a
        // second call of Load.
        EXPECT_NE(cache.Get(7, {"x", 10, false}), nullptr) << "the next Get tries again";
        EXPECT_EQ(record.loaded.size(), 2u);
    }
    {
        LoaderRecord record;
        FixedNoRetry cache(1000, FakeLoader<false>(&record));
        // Id 7 is held with a null object after the first pass, and the other four passes are
        // answered from that entry.
        for (int frame = 0; frame < 5; ++frame) EXPECT_EQ(cache.Get(7, {"x", 10, true}), nullptr);
        EXPECT_EQ(record.loaded.size(), 1u) << "loaded once, not every frame";
    }
    {
        // Without a back end nothing is made and nothing is remembered.
        Fixed cache(1000, FakeLoader<true>(nullptr));
        EXPECT_EQ(cache.Get(7, {"x", 10}), nullptr);
        EXPECT_FALSE(cache.Holds(7));
    }
}

// The ids in recency order, least recent first.
std::vector<uint64_t> Order(const LRU& cache) { return cache.GetOrder(); }

TEST(LRUPolicyTest, EvictsFromTheLeastRecentlyUsedEnd) {
    struct Case {
        const char* what;
        // Id looked up between inserting B and C. A lookup that finds its entry moves it to the
        // most recent end.
        uint64_t touchBeforeC;  // 0: none
        std::string evicted;
        std::vector<uint64_t> order;
    };
    const Case cases[] = {
        {"untouched: A goes", 0, "A", {2, 3}},
        {"B found: A is still the oldest", 2, "A", {2, 3}},
        {"A found: B goes instead", 1, "B", {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoaderRecord record;
        // Room for two of the three objects with their entries.
        LRU cache(2 * (400 + LRU::kEntryOverhead) + 100, FakeLoader<true>(&record));
        cache.Insert(1, Make(record, "A", 400));
        cache.Insert(2, Make(record, "B", 400));
        if (c.touchBeforeC != 0) {
            // With id 1 the order goes from 1, 2 to 2, 1, so inserting C pushes out B and leaves
            // 1, 3.
            EXPECT_NE(cache.Find(c.touchBeforeC), nullptr);
        }
        // The capacity leaves 100 bytes spare after A and B, too little for C's 400, and evicting
        // one entry is enough. The policy evicts after the newcomer is counted and from the old
        // end.
        EXPECT_NE(cache.Insert(3, Make(record, "C", 400)), nullptr);
        EXPECT_EQ(cache.GetUsed(), 2 * (400 + LRU::kEntryOverhead));
        EXPECT_EQ(cache.GetCount(), 2u);
        EXPECT_EQ(Order(cache), c.order);
        ASSERT_EQ(cache.GetRetiredCount(), 1u);
        EXPECT_TRUE(record.unloaded.empty()) << "evicted objects live until the frame is over";
        // Eviction only retires an object. This call is what unloads it, so pointers to evicted
        // objects are good up to here and no further.
        cache.ReleaseEvicted();
        EXPECT_EQ(record.unloaded, std::vector<std::string>{c.evicted});
    }
}

TEST(LRUPolicyTest, LookupsCountRequestsAndHits) {
    LoaderRecord record;
    LRU cache(1000, FakeLoader<true>(&record));
    cache.Insert(1, Make(record, "A", 10));
    // An entry may hold null: it takes a place in the order and costs its overhead, but finding it
    // is not a hit.
    cache.Insert(2, nullptr);
    cache.Insert(3, Make(record, "C", 10));
    EXPECT_NE(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(2), nullptr) << "a null object is no hit";
    EXPECT_EQ(cache.Find(9), nullptr);
    EXPECT_TRUE(cache.Contains(3));
    EXPECT_FALSE(cache.Contains(9));
    // Three Finds and two Contains make five requests. The hits are Find(1) and Contains(3);
    // inserting counts as neither.
    EXPECT_EQ(cache.GetRequests(), 5);
    EXPECT_EQ(cache.GetHits(), 2);
    // Find moves ids to the back (also the null entry); Contains does not.
    EXPECT_EQ(Order(cache), (std::vector<uint64_t>{3, 1, 2}));
    EXPECT_EQ(cache.GetUsed(), 20u + 3 * LRU::kEntryOverhead);
    // Unloads at once, with no ReleaseEvicted needed, and sets both statistics back to 0.
    cache.Clear();
    EXPECT_EQ(cache.GetRequests(), 0);
    EXPECT_EQ(cache.GetHits(), 0);
    EXPECT_EQ(cache.GetUsed(), 0u);
    EXPECT_TRUE(record.alive.empty());
}

TEST(LRUPolicyTest, AnObjectLargerThanTheCapacityIsNotHandedBack) {
    LoaderRecord record;
    LRU cache(1000, FakeLoader<true>(&record));
    cache.Insert(1, Make(record, "A", 100));
    // Eviction runs from the old end until the total fits. A goes first, which does not help, then
    // the new entry itself, so the cache ends up empty. The caller must take the null as the
    // answer and drop the pointer it passed in.
    EXPECT_EQ(cache.Insert(2, Make(record, "huge", 5000)), nullptr);
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.GetUsed(), 0u);
    cache.ReleaseEvicted();
    EXPECT_EQ(record.unloaded, (std::vector<std::string>{"A", "huge"}));
}

TEST(LRUPolicyTest, ReinsertingAnIdReplacesAndRetiresTheOldObject) {
    LoaderRecord record;
    LRU cache(1000, FakeLoader<true>(&record));
    cache.Insert(1, Make(record, "old", 100));
    cache.Insert(2, Make(record, "B", 100));
    EXPECT_EQ(cache.Insert(1, Make(record, "new", 50))->name, "new");
    EXPECT_EQ(cache.GetUsed(), 150u + 2 * LRU::kEntryOverhead);
    // Inserting an id again makes it the most recent one, so 1 moves behind 2.
    EXPECT_EQ(Order(cache), (std::vector<uint64_t>{2, 1}));
    cache.ReleaseEvicted();
    EXPECT_EQ(record.unloaded, std::vector<std::string>{"old"});
}

TEST(LRUPolicyTest, RemoveAndEvictOldestOnEdges) {
    LoaderRecord record;
    LRU cache(1000, FakeLoader<true>(&record));
    cache.EvictOldest();  // empty: nothing
    EXPECT_EQ(cache.Remove(4), nullptr);
    cache.Insert(1, Make(record, "A", 10));
    cache.Insert(2, Make(record, "B", 10));
    FakeObject* a = cache.Remove(1);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(Order(cache), std::vector<uint64_t>{2});
    cache.EvictOldest();
    EXPECT_EQ(cache.GetCount(), 0u);
    // Just B is retired. A was removed, which passes it to the caller without putting it on the
    // retired list.
    EXPECT_EQ(cache.GetRetiredCount(), 1u);
    FakeLoader<true>(&record).Unload(a);
}

// ---- what an entry really takes ---------------------------------------------

// Hands out elements of a pool made beforehand, so that the heap only sees
// what the policy itself allocates.
class PoolLoader {
public:
    using Object = int;
    using Desc = size_t;
    static constexpr bool kRetryFailedLoads = true;

    explicit PoolLoader(std::vector<int>* pool = nullptr) : pool_(pool) {}
    bool CanLoad() const { return pool_ != nullptr; }
    // Points into the pool, so the vector must not be resized while a policy holds its elements.
    int* Load(size_t index) const { return &(*pool_)[index]; }
    void Unload(int*) const {}
    // With sizes of 0 a policy's total consists of entry overheads alone, and a capacity of 2^40
    // is never reached in these tests.
    uint64_t GetSize(const int*) const { return 0; }

private:
    std::vector<int>* pool_;
};

// Heap bytes in use, from the allocator's own count (large blocks are
// mapped on their own and counted apart).
int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Signed, so that a later reading can be subtracted from an earlier one without wrapping.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The bytes a policy counts per entry against what its entries take from the
// heap, many entries after many uses in a shuffled order: the count must
// cover the real cost (or a budget would not bound memory) without making
// it much larger than it is.
TEST(CacheEntryOverhead, CoversWhatEntriesTakeFromTheHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator takes the place of the one whose counts are compared here";
#endif
    constexpr size_t kEntries = 20000;
    // The pool and the ids are allocated before the first reading, so they do not enter the
    // difference.
    std::vector<int> pool(kEntries);
    std::vector<uint64_t> ids(kEntries);
    for (size_t i = 0; i < kEntries; ++i) ids[i] = 1000 + 7 * i;
    std::mt19937 random(36);
    {
        const int64_t before = HeapInUse();
        auto lru = std::make_unique<LRUPolicy<PoolLoader>>(uint64_t(1) << 40, PoolLoader(&pool));
        for (size_t i = 0; i < kEntries; ++i) lru->Insert(ids[i], &pool[i]);
        // Allocated after the first reading and still alive at the second, so its 4 bytes per
        // entry are part of the measured cost. The start value ~0u matches no entry.
        std::vector<uint32_t> slots(kEntries, ~0u);
        for (int round = 0; round < 5; ++round) {
            // Shuffles the ids but not the slots. From the second round on, a slot mostly belongs
            // to another id, and Find has to cope with a stale hint and correct it.
            std::shuffle(ids.begin(), ids.end(), random);
            for (size_t i = 0; i < kEntries; ++i) ASSERT_NE(lru->Find(ids[i], slots[i]), nullptr);
        }
        // The policy object itself was allocated after the first reading too, so its size is taken
        // off before dividing by the number of entries.
        const double measured = double(HeapInUse() - before - int64_t(sizeof(*lru))) / kEntries;
        SCOPED_TRACE(testing::Message() << "LRU entry: " << measured << " bytes measured, "
                                        << LRUPolicy<PoolLoader>::kEntryOverhead << " counted");
        EXPECT_LE(measured, double(LRUPolicy<PoolLoader>::kEntryOverhead));
        // Bounds the overhead from above: with 50 bytes measured, anything from 50 to 80 would
        // pass.
        EXPECT_LE(double(LRUPolicy<PoolLoader>::kEntryOverhead), 1.6 * measured);
    }
    {
        const int64_t before = HeapInUse();
        auto fixed = std::make_unique<FixedCapacityPolicy<PoolLoader>>(uint64_t(1) << 40, PoolLoader(&pool));
        // The ids are in shuffled order by now but still distinct, so each Get makes a new entry.
        for (size_t i = 0; i < kEntries; ++i) ASSERT_NE(fixed->Get(ids[i], i), nullptr);
        const double measured = double(HeapInUse() - before - int64_t(sizeof(*fixed))) / kEntries;
        SCOPED_TRACE(testing::Message() << "fixed entry: " << measured << " bytes measured, "
                                        << FixedCapacityPolicy<PoolLoader>::kEntryOverhead << " counted");
        EXPECT_LE(measured, double(FixedCapacityPolicy<PoolLoader>::kEntryOverhead));
        EXPECT_LE(double(FixedCapacityPolicy<PoolLoader>::kEntryOverhead), 1.6 * measured);
    }
}

// The recency order against a plain list kept alongside (the oracle): ids
// inserted, found or tested for with and without a kept slot (right, stale
// or made up), removed and evicted at random; the order, the evictions,
// every answer and the counts of lookups and hits must agree.
TEST(LRUPolicyTest, AgreesWithAPlainRecencyListUnderRandomUse) {
    // Ids run from 1 to 48 and index the pool directly, so the expected object of an id is the
    // element with that number.
    std::vector<int> pool(64);
    LRUPolicy<PoolLoader> lru(uint64_t(1) << 40, PoolLoader(&pool));
    std::list<uint64_t> oracle;  // least recent first
    std::map<uint64_t, uint32_t> slots;
    std::mt19937 random(7);
    int requests = 0, hits = 0;
    // Moves an id to the most recent end, or adds it there when it is absent, since removing an
    // absent value does nothing.
    const auto use = [&](uint64_t id) {
        oracle.remove(id);
        oracle.push_back(id);
    };
    for (int step = 0; step < 20000; ++step) {
        const uint64_t id = 1 + random() % 48;
        // Read before the operation, because the cases below change the oracle.
        const bool held = std::find(oracle.begin(), oracle.end(), id) != oracle.end();
        switch (random() % 5) {
            case 0:
                lru.Insert(id, &pool[id]);
                use(id);
                break;
            case 1: {
                // Starts at 0 for a new id and is not touched by removal or eviction, so it also
                // goes stale by itself.
                uint32_t& slot = slots[id];
                if (random() % 4 == 0) slot = static_cast<uint32_t>(random() % 80);  // a wrong hint
                if (random() % 3 == 0) {
                    // A presence test leaves the order and the hint alone.
                    ASSERT_EQ(lru.Contains(id, slot), held) << "step " << step;
                } else {
                    ASSERT_EQ(lru.Find(id, slot), held ? &pool[id] : nullptr) << "step " << step;
                    if (held) use(id);
                }
                // Find and Contains both count as a request, and as a hit when the id is held.
                ++requests;
                hits += held ? 1 : 0;
                break;
            }
            case 2:
                ASSERT_EQ(lru.Find(id), held ? &pool[id] : nullptr) << "step " << step;
                if (held) use(id);
                ++requests;
                hits += held ? 1 : 0;
                break;
            case 3:
                ASSERT_EQ(lru.Remove(id), held ? &pool[id] : nullptr) << "step " << step;
                oracle.remove(id);
                break;
            default:
                if (random() % 8 == 0 && !oracle.empty()) {
                    lru.EvictOldest();
                    oracle.pop_front();
                }
                break;
        }
        ASSERT_EQ(lru.GetCount(), oracle.size()) << "step " << step;
        // Copying out the whole order is slow, so it is compared at every 97th step, while the
        // count is checked at each one.
        if (step % 97 == 0) {
            ASSERT_EQ(lru.GetOrder(), std::vector<uint64_t>(oracle.begin(), oracle.end())) << "step " << step;
        }
    }
    EXPECT_EQ(lru.GetOrder(), std::vector<uint64_t>(oracle.begin(), oracle.end()));
    EXPECT_EQ(lru.GetRequests(), requests);
    EXPECT_EQ(lru.GetHits(), hits);
}

// Entries found by their slots in bulk, many at a time (more than the
// recency queue has room for, with repeats, null objects among them, and
// slots freed and taken again between batches), against a plain recency
// list: the order, the evictions and the counts are those of using each
// entry in turn.
TEST(LRUPolicyTest, FindingSlotsInBulkUsesEachEntryInTurn) {
    std::vector<int> pool(64);
    LRUPolicy<PoolLoader> lru(uint64_t(1) << 40, PoolLoader(&pool));
    std::list<uint64_t> oracle;  // least recent first
    std::map<uint64_t, uint32_t> slots;
    int requests = 0, hits = 0;
    // Multiples of 7 have null objects. They take part in the recency order but add no hits.
    const auto objectOf = [&](uint64_t id) { return id % 7 == 0 ? nullptr : &pool[id]; };
    const auto insert = [&](uint64_t id) {
        lru.Insert(id, objectOf(id));
        uint32_t slot = ~0u;
        // Besides returning the object, Find writes the entry's slot into its second argument. The
        // id is already the most recent one, so the order does not change, but one request is
        // counted.
        lru.Find(id, slot);
        ASSERT_TRUE(lru.HoldsAt(id, slot));
        slots[id] = slot;
        ++requests;
        hits += objectOf(id) != nullptr ? 1 : 0;
        oracle.remove(id);
        oracle.push_back(id);
    };
    for (uint64_t id = 1; id <= 40; ++id) insert(id);
    std::mt19937 random(11);
    std::vector<uint32_t> batch;
    for (int round = 0; round < 200; ++round) {
        batch.clear();
        const size_t size = random() % 300;
        for (size_t n = 0; n < size; ++n) {
            const uint64_t id = 1 + random() % 40;
            // A batch consists of slots without ids, so a slot must be the current one of its id.
            // The insert helper refreshes it after each removal.
            batch.push_back(slots.at(id));
            // The oracle is moved once per occurrence: for a batch of 1, 2, 1 the order ends in 2,
            // 1, and three requests are counted.
            oracle.remove(id);
            oracle.push_back(id);
            hits += objectOf(id) != nullptr ? 1 : 0;
        }
        requests += static_cast<int>(size);
        lru.FindSlots(batch);
        ASSERT_EQ(lru.GetOrder(), std::vector<uint64_t>(oracle.begin(), oracle.end())) << "round " << round;
        if (round % 3 == 0) {
            const uint64_t id = 1 + random() % 40;
            lru.Remove(id);
            oracle.remove(id);
            // Puts the id back so that slots.at stays valid in the next batch, possibly in another
            // slot than before.
            insert(id);
        }
    }
    EXPECT_EQ(lru.GetRequests(), requests);
    EXPECT_EQ(lru.GetHits(), hits);
    // Evicted from the least recently used end, one at a time.
    while (!oracle.empty()) {
        lru.EvictOldest();
        oracle.pop_front();
        ASSERT_EQ(lru.GetOrder(), std::vector<uint64_t>(oracle.begin(), oracle.end()));
    }
    EXPECT_EQ(lru.GetCount(), 0u);
}

// ---- over the real back end ---------------------------------------------

using AssetCachesGLTest = GLTest;

TEST_F(AssetCachesGLTest, TextureCacheClearKeepsTheAtlasPoolAndResetsStatistics) {
    TextureCache cache;
    cache.SetBackend(backend.get());
    const uint8_t pixels[4 * 4 * 4] = {};
    ASSERT_NE(cache.assets.Get(100, {8, 8, TextureFormat::Luminance, 1, nullptr, true}), nullptr);
    ASSERT_NE(cache.fixed.Get(1, {4, 4, TextureFormat::RGBA, 1, pixels, false}), nullptr);
    TextureObject* picture = backend->CreateTexture(4, 4, TextureFormat::RGBA, 1, false);
    ASSERT_NE(cache.lru.Insert(2, picture), nullptr);
    EXPECT_EQ(cache.fixed.GetUsed(), 4u * 4 * 4 + decltype(cache.fixed)::kEntryOverhead);
    EXPECT_EQ(cache.lru.GetUsed(), 4u * 4 * 4 + decltype(cache.lru)::kEntryOverhead);
    EXPECT_EQ(cache.assets.GetUsed(), 8u * 8 + decltype(cache.assets)::kEntryOverhead);
    // One hit and one miss, so that the statistics are not 0 before Clear resets them.
    cache.lru.Find(2);
    cache.lru.Find(3);
    EXPECT_EQ(backend->GetTextureCount(), 3u);

    // Empties the fixed and the LRU cache, which destroys two of the three textures. The asset
    // cache has to be cleared by its own call.
    cache.Clear();
    EXPECT_EQ(backend->GetTextureCount(), 1u);
    EXPECT_NE(cache.assets.Find(100), nullptr);
    EXPECT_EQ(cache.lru.GetRequests(), 0);
    EXPECT_EQ(cache.lru.GetHits(), 0);
    EXPECT_EQ(cache.fixed.GetCount(), 0u);
    EXPECT_EQ(cache.lru.GetCount(), 0u);

    cache.assets.Clear();
    EXPECT_EQ(backend->GetTextureCount(), 0u);
}

TEST_F(AssetCachesGLTest, EvictedTexturesStayValidUntilTheFrameIsOver) {
    // A 64 KiB texture fits; the second evicts it while a draw of the
    // current frame may still use it.
    LRUPolicy<TextureLoader> lru(100000, TextureLoader(backend.get()));
    TextureObject* first = backend->CreateTexture(128, 128, TextureFormat::RGBA, 1, false);
    lru.Insert(1, first);
    TextureObject* second = backend->CreateTexture(128, 128, TextureFormat::RGBA, 1, false);
    // Each texture takes 128 * 128 * 4 = 65536 bytes. Two make 131072, more than the 100000
    // allowed, so the first is evicted although it still exists.
    lru.Insert(2, second);
    EXPECT_EQ(lru.Find(1), nullptr);
    EXPECT_EQ(backend->GetTextureCount(), 2u) << "the evicted texture still exists";
    first->Bind();  // still a live object
    // Destroys the first texture; the pointer to it must not be used after this.
    lru.ReleaseEvicted();
    EXPECT_EQ(backend->GetTextureCount(), 1u);
    EXPECT_EQ(lru.Find(2), second);
}

TEST_F(AssetCachesGLTest, TextureLoaderUploadsThePixels) {
    TextureCache cache;
    cache.SetBackend(backend.get());
    const uint8_t pixels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    TextureObject* texture = cache.fixed.Get(5, {2, 2, TextureFormat::RGBA, 0, pixels, false});
    ASSERT_NE(texture, nullptr);
    // glGetTexImage reads from the texture that is bound. A row is 2 * 4 = 8 bytes, a multiple of
    // the default pack alignment of 4, so the rows come back without padding.
    texture->Bind();
    uint8_t readBack[16] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, readBack);
    EXPECT_TRUE(std::equal(std::begin(pixels), std::end(pixels), std::begin(readBack)));
    cache.Clear();
}

TEST_F(AssetCachesGLTest, AFailingProgramIsCompiledAndReportedOnce) {
    ShaderCache shaders(kShaderCacheCapacity, ShaderLoader(backend.get()));
    const ShaderProgramDef broken = {"Broken GLSL 1.20", "void main() { gl_Position = vec4(0.0); }",
                                     "void main() { gl_FragColor = nonsense; }", 8};
    zavra::test::MessageCapture log;
    // The first Get fails and leaves a null entry under 42, an id that none of the real programs
    // below uses; the other nine passes do not compile again.
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(shaders.Get(42, broken), nullptr);
    EXPECT_EQ(CountMessages(log, "Broken GLSL 1.20 Shader failure (dumping logs)"), 1u);
    EXPECT_EQ(log.messages().size(), 2u) << "the failure line and the compiler's log";
    EXPECT_EQ(backend->GetShaderCount(), 0u) << "the failed program is destroyed";

    // The real programs load under their row numbers, each with its entry.
    const ShaderProgramDef* table = backend->GetShaderTable();
    for (int id = 1; id < ProgramId::Count; ++id) {
        ShaderObject* shader = shaders.Get(static_cast<uint64_t>(id), table[id]);
        ASSERT_NE(shader, nullptr) << table[id].name;
        EXPECT_EQ(shaders.Get(static_cast<uint64_t>(id), table[id]), shader);
    }
    // Nine programs and the failed one, which still has its entry. Shaders count no bytes of their
    // own.
    EXPECT_EQ(shaders.GetUsed(), 10u * ShaderCache::kEntryOverhead);
    EXPECT_EQ(backend->GetShaderCount(), 9u);
    shaders.Clear();
    EXPECT_EQ(backend->GetShaderCount(), 0u);
}

TEST_F(AssetCachesGLTest, VertexBufferCacheLoadsMeshesAndCountsTheirBytes) {
    VertexBufferCache cache;
    cache.SetBackend(backend.get());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexBufferData quad{MakeQuadMesh(identity), kVertexKindP};
    VertexBufferObject* buffer = cache.Load(7, quad);
    ASSERT_NE(buffer, nullptr);
    // Four vertices of two floats make 32 bytes, six 16-bit indices 12.
    EXPECT_EQ(buffer->GetVertexBytes(), 32);
    EXPECT_EQ(buffer->GetIndexBytes(), 12);
    // The stores' 44 bytes, the driver's record of each of the two GL
    // buffers, and the object itself.
    EXPECT_GE(buffer->GetHeldBytes(), 44u + 2 * kDriverBytesPerGLBuffer + sizeof(VertexBufferObject));
    EXPECT_LT(buffer->GetHeldBytes(), 44u + 2 * kDriverBytesPerGLBuffer + 512);
    EXPECT_EQ(cache.lru.GetUsed(), buffer->GetHeldBytes() + decltype(cache.lru)::kEntryOverhead);
    EXPECT_EQ(cache.Load(7, quad), buffer) << "a held id is not created again";
    EXPECT_EQ(cache.lru.GetRequests(), 0) << "Load does not count";
    EXPECT_EQ(cache.Find(7), buffer);
    EXPECT_EQ(backend->GetVertexBufferCount(), 1u);

    VertexBufferData textured{MakeTexturedQuadMesh(identity), kVertexKindPT};
    VertexBufferObject* fixed = cache.fixed.Get(1, textured);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(cache.fixed.GetUsed(), fixed->GetHeldBytes() + decltype(cache.fixed)::kEntryOverhead);
    EXPECT_GE(fixed->GetHeldBytes(), 64u + 12 + 2 * kDriverBytesPerGLBuffer);

    // Retires the LRU entries: lookups fail at once, but the buffer exists until ReleaseEvicted.
    // The fixed cache is not affected, so its buffer lasts until Clear.
    cache.Evict();
    EXPECT_EQ(cache.Find(7), nullptr);
    EXPECT_EQ(backend->GetVertexBufferCount(), 2u);
    cache.ReleaseEvicted();
    EXPECT_EQ(backend->GetVertexBufferCount(), 1u);
    cache.Clear();
    EXPECT_EQ(backend->GetVertexBufferCount(), 0u);
}

TEST_F(AssetCachesGLTest, AMeshKeptForMergedDrawsCountsItsMemoryAndItsGPUStoresOnceMade) {
    VertexBufferCache cache;
    cache.SetBackend(backend.get());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        bool upload;
        uint64_t recordBytes;
    };
    const Case cases[] = {{"kept only", false, 0}, {"kept and uploaded", true, 0}, {"with its records", false, 300}};
    uint64_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VertexBufferData quad{MakeQuadMesh(identity), kVertexKindP};
        quad.keepMesh = true;
        quad.upload = c.upload;
        quad.recordBytes = c.recordBytes;
        VertexBufferObject* buffer = cache.Load(id, quad);
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(buffer->GetKeptMesh(), nullptr);
        EXPECT_EQ(buffer->GetKeptMesh()->vertexBytes, quad.mesh.vertexBytes);
        EXPECT_EQ(buffer->GetKeptMesh()->indexBytes, quad.mesh.indexBytes);
        const uint64_t gpu = c.upload ? 44u + 2 * kDriverBytesPerGLBuffer : 0u;
        // The kept mesh's 44 bytes in three heap blocks, the object, the records.
        EXPECT_GE(buffer->GetHeldBytes(), gpu + 44 + c.recordBytes + sizeof(MeshData) + sizeof(VertexBufferObject));
        EXPECT_LT(buffer->GetHeldBytes(), gpu + 44 + c.recordBytes + 512);
        // Read before the draw, which may make the object grow; it is what the cache will take off
        // again.
        const uint64_t counted = cache.lru.GetUsed();
        constexpr uint64_t kOverhead = decltype(cache.lru)::kEntryOverhead;
        EXPECT_EQ(counted, buffer->GetHeldBytes() + kOverhead);
        // Drawn on its own, a buffer without stores makes them from its mesh.
        buffer->Draw(0, 0, 6, Primitive::Triangles);
        EXPECT_EQ(buffer->GetVertexBytes(), 32);
        // A buffer kept without upload grows by its 44 bytes of stores and the two driver records.
        // One uploaded at loading already had them and stays the same.
        EXPECT_EQ(buffer->GetHeldBytes(), counted - kOverhead + (c.upload ? 0 : 44u + 2 * kDriverBytesPerGLBuffer));
        // The cache takes off what it counted, whatever the object grew to.
        cache.lru.Remove(id);
        EXPECT_EQ(cache.lru.GetUsed(), 0u);
        // Removing the entry handed the buffer back without destroying it, so that is left to the
        // test.
        backend->DestroyVertexBuffer(buffer);
        ++id;
    }
}

}  // namespace asset_caches_test
}  // namespace zavra::render::test
