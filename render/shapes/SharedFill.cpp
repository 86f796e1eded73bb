#include "render/shapes/SharedFill.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "render/caches/CacheEntryBytes.h"

namespace zavra::render {

namespace {

uint64_t Bits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint64_t Pair(float low, float high) { return Bits(low) | Bits(high) << 32; }

// By the bits of everything FillStyle::operator== compares: a batch gets a
// copy of exactly its style (a zero keeps its sign, a NaN is found again).
// The words are multiplied by distinct odd constants and summed, so the
// products overlap instead of waiting on each other; the sum is then mixed.
uint64_t HashOf(const FillStyle& fill)
{
    constexpr uint64_t k[] = {0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full, 0x165667b19e3779f9ull,
                              0xd6e8feb86659fd93ull, 0xff51afd7ed558ccdull, 0xc4ceb9fe1a85ec53ull,
                              0x94d049bb133111ebull, 0xbf58476d1ce4e5b9ull, 0x87c37b91114253d5ull,
                              0x4cf5ad432745937full, 0x2127599bf4325c37ull, 0x880355f21e6d1965ull};
    const float* m = fill.inverseMatrix;
    uint64_t hash = Bits(fill.x0) * k[0] + Bits(fill.y0) * k[1] + Bits(fill.x1) * k[2] + Bits(fill.y1) * k[3] +
                    Bits(fill.radius) * k[4] + Pair(m[0], m[1]) * k[5] + Pair(m[2], m[3]) * k[6] +
                    Pair(m[4], m[5]) * k[7] + Pair(m[6], m[7]) * k[8] + Bits(m[8]) * k[9] +
                    (uint64_t(uint32_t(fill.spread)) | uint64_t(uint32_t(fill.units)) << 32) * k[10];
    for (const ColorStop& stop : fill.stops) {
        const Color& c = stop.color;
        hash = (hash ^ (Pair(c.r, c.g) * k[0] + Pair(c.b, c.a) * k[1] + Bits(stop.offset) * k[2])) * k[11];
    }
    hash ^= hash >> 33;
    hash *= k[4];
    hash ^= hash >> 33;
    return hash;
}

bool SameBits(const FillStyle& a, const FillStyle& b)
{
    if (a.spread != b.spread || a.units != b.units || a.stops.size() != b.stops.size())
        return false;
    const double scalars[2][5] = {{a.x0, a.y0, a.x1, a.y1, a.radius}, {b.x0, b.y0, b.x1, b.y1, b.radius}};
    if (std::memcmp(scalars[0], scalars[1], sizeof(scalars[0])) != 0 ||
        std::memcmp(a.inverseMatrix, b.inverseMatrix, sizeof(a.inverseMatrix)) != 0)
        return false;
    for (size_t i = 0; i < a.stops.size(); ++i) {
        const ColorStop& x = a.stops[i];
        const ColorStop& y = b.stops[i];
        const float channels[2][4] = {{x.color.r, x.color.g, x.color.b, x.color.a},
                                      {y.color.r, y.color.g, y.color.b, y.color.a}};
        if (Bits(x.offset) != Bits(y.offset) || std::memcmp(channels[0], channels[1], sizeof(channels[0])) != 0)
            return false;
    }
    return true;
}

// A style and its hash, computed once: when it is found, inserted and
// taken out again.
struct Key {
    const FillStyle* style;
    uint64_t hash;
};

struct KeyHash {
    size_t operator()(const Key& key) const { return size_t(key.hash); }
};

struct KeyEqual {
    bool operator()(const Key& a, const Key& b) const
    {
        return a.style == b.style || (a.hash == b.hash && SameBits(*a.style, *b.style));
    }
};

// The table's copy of a style. It lives in one heap block with its shared
// record (std::allocate_shared) and leaves the table when its last handle
// goes (the destructor).
struct Entry {
    Entry(const FillStyle& fill, std::vector<ColorStop>&& spareStops, uint64_t hash_);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    FillStyle style;
    uint64_t hash;
};

// Blocks of entries whose last weak reference has gone, kept on the thread
// that let them go for its next new style: a style that comes and goes with
// one shape's batches would otherwise take a block from the heap and give it
// back every time. Plain data, so that it can still be used while the thread
// exits: once SpareBlocksAtExit has freed the blocks, later ones go straight
// back to the heap.
struct SpareBlocks {
    static constexpr int kCapacity = 4;
    void* blocks[kCapacity];
    size_t blockBytes; // of every kept block
    int count;
    bool exited;
};
thread_local SpareBlocks spareBlocks{};

struct SpareBlocksAtExit {
    bool armed = false;
    ~SpareBlocksAtExit()
    {
        spareBlocks.exited = true;
        while (spareBlocks.count > 0)
            ::operator delete(spareBlocks.blocks[--spareBlocks.count]);
    }
};
thread_local SpareBlocksAtExit spareBlocksAtExit;

// The allocator of an entry's block (only ever blocks of one type, one at a
// time). Blocks move freely between threads: each is an ordinary heap block.
template <typename T>
struct EntryAllocator {
    using value_type = T;
    EntryAllocator() = default;
    template <typename U>
    EntryAllocator(const EntryAllocator<U>&)
    {
    }

    T* allocate(size_t n)
    {
        if (spareBlocks.count > 0 && n * sizeof(T) == spareBlocks.blockBytes)
            return static_cast<T*>(spareBlocks.blocks[--spareBlocks.count]);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }

    void deallocate(T* block, size_t n)
    {
        const size_t bytes = n * sizeof(T);
        if (!spareBlocks.exited && spareBlocks.count < SpareBlocks::kCapacity &&
            (spareBlocks.count == 0 || bytes == spareBlocks.blockBytes)) {
            if (spareBlocks.count == 0)
                spareBlocksAtExit.armed = true; // its destructor frees the kept blocks when the thread ends
            spareBlocks.blockBytes = bytes;
            spareBlocks.blocks[spareBlocks.count++] = block;
            return;
        }
        ::operator delete(block);
    }

    template <typename U>
    bool operator==(const EntryAllocator<U>&) const
    {
        return true;
    }
};

// Keyed by the style each entry holds. A style whose last handle is going
// may still be found here until its destructor takes the lock; its weak
// reference has expired by then, so the finder makes a new copy in its
// place, and the destructor removes only an entry that still names its style.
struct Table {
    using Styles = std::unordered_map<Key, std::weak_ptr<const FillStyle>, KeyHash, KeyEqual>;
    std::mutex lock;
    Styles styles;
    uint64_t bytes = 0;
    // The stop list and the table node of the last style to go, kept for
    // the next new one (see SpareBlocks).
    std::vector<ColorStop> spareStops;
    Styles::node_type spareNode;
};

// Never destroyed: handles may outlive every static.
Table& TheTable()
{
    static Table* table = new Table();
    return *table;
}

uint64_t EntryBytes(const FillStyle& fill)
{
    // The entry's block (the entry after the shared record's table pointer
    // and two counts), its stops and the table's node.
    return HeapBlockBytes(sizeof(void*) + 2 * sizeof(int32_t) + sizeof(Entry)) +
           (fill.stops.empty() ? 0 : HeapBlockBytes(fill.stops.capacity() * sizeof(ColorStop))) +
           HashNodeBytes<Key, std::weak_ptr<const FillStyle>>() + kBucketBytesPerEntry;
}

Entry::Entry(const FillStyle& fill, std::vector<ColorStop>&& spareStops, uint64_t hash_) : hash(hash_)
{
    style.stops = std::move(spareStops);
    style = fill; // keeps the spare's stop block when it is large enough
}

Entry::~Entry()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.styles.find(Key{&style, hash});
    if (found != table.styles.end() && found->first.style == &style) {
        Table::Styles::node_type node = table.styles.extract(found);
        node.mapped().reset();
        if (!table.spareNode)
            table.spareNode = std::move(node);
    }
    table.bytes -= EntryBytes(style);
    if (table.spareStops.capacity() < style.stops.capacity())
        table.spareStops = std::move(style.stops);
}

// The style this thread was last handed, held weakly so that it still goes
// with its last handle. A live style is always its table entry (an entry is
// replaced only once it has expired), so finding it here without the lock
// gives the same copy the table would: consecutive batches of one colour
// skip the lock and the hash.
thread_local std::weak_ptr<const FillStyle> lastHanded;

std::shared_ptr<const FillStyle> InternLocked(const FillStyle& fill)
{
    const uint64_t hash = HashOf(fill);
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.styles.find(Key{&fill, hash});
    if (found != table.styles.end()) {
        if (std::shared_ptr<const FillStyle> held = found->second.lock())
            return held;
        table.styles.erase(found); // going: its destructor waits for the lock
    }
    std::shared_ptr<Entry> entry =
        std::allocate_shared<Entry>(EntryAllocator<Entry>(), fill, std::move(table.spareStops), hash);
    const FillStyle* style = &entry->style;
    std::shared_ptr<const FillStyle> held(std::move(entry), style); // moved: no count to raise and drop
    const Key key{style, hash};
    if (table.spareNode) {
        table.spareNode.key() = key;
        table.spareNode.mapped() = held;
        table.styles.insert(std::move(table.spareNode));
    } else {
        table.styles.emplace(key, held);
    }
    table.bytes += EntryBytes(*style);
    return held;
}

std::shared_ptr<const FillStyle> Intern(const FillStyle& fill)
{
    if (std::shared_ptr<const FillStyle> last = lastHanded.lock(); last && SameBits(*last, fill))
        return last;
    std::shared_ptr<const FillStyle> held = InternLocked(fill);
    lastHanded = held;
    return held;
}

} // namespace

SharedFill::SharedFill()
{
    static const SharedFill* black = new SharedFill(FillStyle(Color(0.0f, 0.0f, 0.0f, 1.0f)));
    style_ = black->style_;
}

SharedFill::SharedFill(const FillStyle& fill) : style_(Intern(fill)) {}

size_t SharedFill::GetTableCount()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.styles.size();
}

uint64_t SharedFill::GetTableBytes()
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.bytes;
}

} // namespace zavra::render
