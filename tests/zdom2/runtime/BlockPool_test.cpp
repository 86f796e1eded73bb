#include "zdom2/runtime/BlockPool.h"
#include "zdom2/runtime/BlockPoolWarming.h"

#include "xml/XmlTestSupport.h"
#include "zdom2/xml/XmlReader.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zdom2 {
namespace block_pool_test {

// Random allocations and frees of every size the pool takes: each live block
// is filled with a byte of its own and must still hold it when it is freed
// (two blocks that overlap, or a freed block handed out while still listed
// as free, would overwrite each other), and every block is aligned.
void CheckLiveBlocks(BlockPool& pool)
{
    struct Live {
        unsigned char* block;
        size_t bytes;
        unsigned char mark;
    };
    std::vector<Live> live;
    std::mt19937 random(54);
    for (int step = 0; step < 100000; ++step) {
        if (live.empty() || random() % 5 < 3) {
            const size_t bytes = 1 + random() % BlockPool::kLargest;
            auto* block = static_cast<unsigned char*>(pool.Allocate(bytes));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % BlockPool::kAlignment, 0u);
            const auto mark = static_cast<unsigned char>(random());
            std::memset(block, mark, bytes);
            live.push_back({block, bytes, mark});
        } else {
            const size_t at = random() % live.size();
            const Live freed = live[at];
            for (size_t i = 0; i < freed.bytes; ++i)
                ASSERT_EQ(freed.block[i], freed.mark) << "step " << step << ", byte " << i;
            pool.Free(freed.block, freed.bytes);
            live[at] = live.back();
            live.pop_back();
        }
    }
    for (const Live& left : live) {
        for (size_t i = 0; i < left.bytes; ++i)
            ASSERT_EQ(left.block[i], left.mark);
        pool.Free(left.block, left.bytes);
    }
    EXPECT_THROW(pool.Allocate(0), std::bad_alloc);
    EXPECT_THROW(pool.Allocate(BlockPool::kLargest + 1), std::bad_alloc);
}

TEST(BlockPoolTest, LiveBlocksNeverOverlapAndAreAligned)
{
    BlockPoolOwner owner;
    CheckLiveBlocks(owner.Get());
}

// The same with the pool's chunks taken ahead and mapped on the helper
// thread (some hundred chunks): the helper leaves their bytes alone while
// the pool writes them (under ThreadSanitizer, any access of its to them
// would also be a race), and the chunks taken ahead and never handed out
// are freed with the warming (under AddressSanitizer, a leak otherwise).
TEST(BlockPoolTest, LiveBlocksStayWholeWhileChunksAreWarmed)
{
    BlockPoolOwner owner;
    BlockPoolWarming warming(owner.Get());
    CheckLiveBlocks(owner.Get());
}

// Whether the page at address is mapped (resident), as the kernel tells.
bool PageIsMapped(const void* address)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    unsigned char resident = 0;
    void* const start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
    return mincore(start, page, &resident) == 0 && (resident & 1) != 0;
}

// With warming, a growing pool's chunks have their pages mapped by the
// helper, not by the pool's first writes: the pages amid the chunks of a
// pool whose blocks nobody writes all come mapped (the heap hands out most
// of them fresh, unmapped until something maps them). The helper runs on
// its own, so each page is awaited a while. Chunks are told by the count of
// blocks cut from each (one chunk may follow another without a gap).
TEST(BlockPoolTest, WarmingMapsThePagesOfChunksAhead)
{
    BlockPoolOwner owner;
    BlockPool& pool = owner.Get();
    BlockPoolWarming warming(pool);
    static_assert(BlockPool::kChunkBytes % BlockPool::kLargest == 0);
    constexpr size_t kBlocksPerChunk = BlockPool::kChunkBytes / BlockPool::kLargest;
    std::vector<const char*> chunkStarts;
    std::vector<void*> blocks;
    while (chunkStarts.size() < 48) {
        void* allocated = pool.Allocate(BlockPool::kLargest);
        if (blocks.size() % kBlocksPerChunk == 0)
            chunkStarts.push_back(static_cast<const char*>(allocated));
        else
            EXPECT_EQ(static_cast<const void*>(allocated),
                      static_cast<const void*>(static_cast<const char*>(blocks.back()) + BlockPool::kLargest));
        blocks.push_back(allocated);
    }
    // The first few chunks come before the helper starts.
    const size_t warmedFrom = 8;
    const auto unmapped = [&] {
        size_t count = 0;
        for (size_t i = warmedFrom; i < chunkStarts.size(); ++i)
            count += PageIsMapped(chunkStarts[i] + BlockPool::kChunkBytes / 2) ? 0 : 1;
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (unmapped() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(unmapped(), 0u) << "of " << chunkStarts.size() - warmedFrom << " chunks";
    for (void* block : blocks)
        pool.Free(block, BlockPool::kLargest);
}

struct Counted {
    explicit Counted(int* destroyed, std::string text) : destroyed(destroyed), text(std::move(text)) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
    std::string text;
};

// Objects made in a pool outlive the pool's owner: they keep their values,
// are destroyed once each when their last share goes, and a pool whose
// owner went first ends with its last object (run under AddressSanitizer,
// an early end would be a use after free, a missing one a leak).
TEST(BlockPoolTest, ObjectsOutliveTheOwnerOfTheirPool)
{
    int destroyed = 0;
    std::vector<shared_ptr<Counted>> kept;
    {
        BlockPoolOwner owner;
        for (int i = 0; i < 5000; ++i) {
            auto object = zdom2::make_shared_in<Counted>(owner.Get(), &destroyed, "object " + std::to_string(i));
            if (i % 2 == 0)
                kept.push_back(object);
        }
        EXPECT_EQ(destroyed, 2500);
    }
    ASSERT_EQ(kept.size(), 2500u);
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i]->text, "object " + std::to_string(2 * i));
    const shared_ptr<Counted> shared = kept.front();
    kept.clear();
    EXPECT_EQ(destroyed, 4999);
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(shared->text, "object 0");
}

// An object whose constructor throws gives its block back and leaves the
// pool usable; an object too large for the pool is made on the heap.
TEST(BlockPoolTest, AFailedConstructionGivesItsBlockBack)
{
    struct Throws {
        Throws() { throw std::runtime_error("no"); }
    };
    struct Large {
        char bytes[BlockPool::kLargest * 2] = {};
    };
    BlockPoolOwner owner;
    EXPECT_THROW(zdom2::make_shared_in<Throws>(owner.Get()), std::runtime_error);
    int destroyed = 0;
    const auto object = zdom2::make_shared_in<Counted>(owner.Get(), &destroyed, "after");
    EXPECT_EQ(object->text, "after");
    const auto large = zdom2::make_shared_in<Large>(owner.Get());
    EXPECT_EQ(large->bytes[BlockPool::kLargest], 0);
}

// A short description of a session record and everything under it, read
// at Time::NOW: names, kinds and the values of the common leaves.
std::string Describe(const shared_ptr<XTypeRecord>& record);

std::string DescribeFields(const XFieldsRecord& fields)
{
    std::string text = "{";
    for (const auto& [name, timeline] : fields)
        text += name + "=" + Describe(timeline->Get(Time::NOW)) + ";";
    return text + "}";
}

std::string DescribeExtension(const NonVanillaFieldsTimeline& extension)
{
    const shared_ptr<NonVanillaFields> atNow = extension.Get(Time::NOW);
    return "present" + DescribeFields(*atNow->present) + "phantom" + DescribeFields(*atNow->phantom);
}

std::string Describe(const shared_ptr<XTypeRecord>& record)
{
    if (!record)
        return "null";
    switch (record->GetTag()) {
    case XTypeTag::RECORD: {
        const auto& product = static_cast<const XProductRecord&>(*record);
        return product.name + DescribeFields(*product.fields) + DescribeExtension(*product.nonVanillaFields);
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructorRecord&>(*record);
        return constructor.name + "." + constructor.constructorName + DescribeFields(*constructor.fields) +
               DescribeExtension(*constructor.nonVanillaFields);
    }
    case XTypeTag::ARRAY: {
        std::string text = "[";
        for (const auto& element : *static_cast<const XArrayRecord&>(*record).elements)
            text += Describe(element->Get(Time::NOW)) + ",";
        return text + "]";
    }
    case XTypeTag::MAYBE: {
        const auto& maybe = static_cast<const XMaybeRecord&>(*record);
        return maybe.element ? "just " + Describe(maybe.element->Get(Time::NOW)) : "nothing";
    }
    case XTypeTag::ENUM:
        return static_cast<const XEnumRecord&>(*record).name + ":" + static_cast<const XEnumRecord&>(*record).value;
    case XTypeTag::BOOL:
        return static_cast<const XBoolRecord&>(*record).value ? "true" : "false";
    case XTypeTag::DOUBLE:
        return std::to_string(static_cast<const XDoubleRecord&>(*record).value);
    case XTypeTag::INT:
        return std::to_string(static_cast<const XIntRecord&>(*record).value);
    case XTypeTag::STRING:
        return "'" + static_cast<const XStringRecord&>(*record).value + "'";
    default:
        return "leaf" + std::to_string(static_cast<int>(record->GetTag()));
    }
}

// The records of a mirrored document stay whole after their session has
// gone: described once their session is closed, a document of a few kinds
// reads as its mirror in a session still open.
TEST(BlockPoolTest, ARecordOutlivesTheSessionThatMirroredIt)
{
    using namespace xmltest;
    const auto document = XmlReader::LoadFromString(
        Objects(Kind("zShape", "s", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>")) +
                Kind("zGroup", "g", Prop("children", Array({Ref("s"), Ref("t")}))) +
                Kind("zImage", "t", Prop("offlineAssetId", Str("img")) + Prop("width", Dbl("120"))) + Kind("zCircleFrame", "c")));
    shared_ptr<XTypeRecord> orphan;
    {
        SessionImpl closed;
        orphan = MirrorZavra(closed, Time(0), *document);
    }
    SessionImpl open;
    const shared_ptr<XTypeRecord> reference = MirrorZavra(open, Time(0), *document);
    const std::string described = Describe(orphan);
    EXPECT_EQ(described, Describe(reference));
    EXPECT_GT(described.size(), 1000u);
}

} // namespace block_pool_test
} // namespace zdom2
