#include "render/shapes/SharedFill.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "render/caches/CacheEntryBytes.h"

namespace zavra::render {

namespace {

uint64_t Mix(uint64_t hash, uint64_t value)
{
    hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2);
    return hash;
}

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

// By the bits of everything FillStyle::operator== compares: a batch gets a
// copy of exactly its style (a zero keeps its sign, a NaN is found again).
struct ValueHash {
    size_t operator()(const FillStyle* fill) const
    {
        uint64_t hash = Mix(uint64_t(fill->spread), uint64_t(fill->units));
        for (double v : {fill->x0, fill->y0, fill->x1, fill->y1, fill->radius})
            hash = Mix(hash, Bits(v));
        for (float v : fill->inverseMatrix)
            hash = Mix(hash, Bits(v));
        for (const ColorStop& stop : fill->stops) {
            hash = Mix(hash, Bits(stop.offset));
            for (float v : {stop.color.r, stop.color.g, stop.color.b, stop.color.a})
                hash = Mix(hash, Bits(v));
        }
        return size_t(hash);
    }
};

struct ValueEqual {
    bool operator()(const FillStyle* a, const FillStyle* b) const
    {
        if (a->spread != b->spread || a->units != b->units || a->stops.size() != b->stops.size())
            return false;
        const double scalars[2][5] = {{a->x0, a->y0, a->x1, a->y1, a->radius},
                                      {b->x0, b->y0, b->x1, b->y1, b->radius}};
        if (std::memcmp(scalars[0], scalars[1], sizeof(scalars[0])) != 0 ||
            std::memcmp(a->inverseMatrix, b->inverseMatrix, sizeof(a->inverseMatrix)) != 0)
            return false;
        for (size_t i = 0; i < a->stops.size(); ++i) {
            const ColorStop& x = a->stops[i];
            const ColorStop& y = b->stops[i];
            const float channels[2][4] = {{x.color.r, x.color.g, x.color.b, x.color.a},
                                          {y.color.r, y.color.g, y.color.b, y.color.a}};
            if (Bits(x.offset) != Bits(y.offset) || std::memcmp(channels[0], channels[1], sizeof(channels[0])) != 0)
                return false;
        }
        return true;
    }
};

// Keyed by the style each entry points to. A style whose last handle is
// going may still be found here until its deleter takes the lock; its weak
// reference has expired by then, so the finder makes a new copy in its
// place, and the deleter removes only an entry that still names its style.
struct Table {
    using Styles = std::unordered_map<const FillStyle*, std::weak_ptr<const FillStyle>, ValueHash, ValueEqual>;
    std::mutex lock;
    Styles styles;
    uint64_t bytes = 0;
    // The copy and the table node of the last style to go, kept for the
    // next new one: a style that comes and goes with one shape's batches (a
    // shape tessellated and dropped) would otherwise pay a copy, its stops
    // and a node from the heap every time.
    std::unique_ptr<FillStyle> spareStyle;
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
    // The style, its stops, the shared record (two counts, the deleter and
    // the pointer) and the table's node.
    return HeapBlockBytes(sizeof(FillStyle)) + (fill.stops.empty() ? 0 : HeapBlockBytes(fill.stops.capacity() *
                                                                                         sizeof(ColorStop))) +
           HeapBlockBytes(4 * sizeof(void*)) +
           HashNodeBytes<const FillStyle*, std::weak_ptr<const FillStyle>>() + kBucketBytesPerEntry;
}

void Release(const FillStyle* style)
{
    Table& table = TheTable();
    {
        std::lock_guard<std::mutex> hold(table.lock);
        const auto found = table.styles.find(style);
        if (found != table.styles.end() && found->first == style) {
            Table::Styles::node_type node = table.styles.extract(found);
            node.mapped().reset();
            if (!table.spareNode)
                table.spareNode = std::move(node);
        }
        table.bytes -= EntryBytes(*style);
        if (!table.spareStyle) {
            table.spareStyle.reset(const_cast<FillStyle*>(style)); // made non-const by InternLocked
            return;
        }
    }
    delete style;
}

// The style this thread was last handed, held weakly so that it still goes
// with its last handle. A live style is always its table entry (an entry is
// replaced only once it has expired), so finding it here without the lock
// gives the same copy the table would: consecutive batches of one colour
// skip the lock and the hash.
thread_local std::weak_ptr<const FillStyle> lastHanded;

std::shared_ptr<const FillStyle> InternLocked(const FillStyle& fill)
{
    Table& table = TheTable();
    std::lock_guard<std::mutex> hold(table.lock);
    const auto found = table.styles.find(&fill);
    if (found != table.styles.end()) {
        if (std::shared_ptr<const FillStyle> held = found->second.lock())
            return held;
        table.styles.erase(found); // going: its deleter waits for the lock
    }
    FillStyle* copy = table.spareStyle.release();
    if (copy)
        *copy = fill; // keeps the spare's stop block when it is large enough
    else
        copy = new FillStyle(fill);
    std::shared_ptr<const FillStyle> held(copy, &Release);
    if (table.spareNode) {
        table.spareNode.key() = copy;
        table.spareNode.mapped() = held;
        table.styles.insert(std::move(table.spareNode));
    } else {
        table.styles.emplace(copy, held);
    }
    table.bytes += EntryBytes(*copy);
    return held;
}

std::shared_ptr<const FillStyle> Intern(const FillStyle& fill)
{
    if (std::shared_ptr<const FillStyle> last = lastHanded.lock(); last && ValueEqual()(last.get(), &fill))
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
