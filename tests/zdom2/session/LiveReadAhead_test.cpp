// A walk in order over a live array of records asks the memory system for
// the elements ahead, level by level, through every shape a record can
// have. It must only read: the values a walk in order gives are compared
// with those of a walk from the last element back, which asks for nothing.

#include "session/DocumentFixture.h"
#include "types/SumTestSupport.h"

#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayRefData.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/IArrayRef.h"
#include "zdom2/types/IArrayToken.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/ZObjectXConstructorData.h"
#include "zdom2/types/Zavra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zdom2 {
namespace live_read_ahead_test {

using namespace session_testing;

// What a scene reads of one canvas object.
struct Read {
    std::string id;
    int tag = -1;
    double x = 0.0;
    std::vector<std::string> classes;
    std::vector<std::string> children;

    bool operator==(const Read&) const = default;
};

Read ReadObject(const ZObject& object)
{
    Read read;
    read.id = object.GetId();
    read.tag = static_cast<int>(object.GetTag());
    read.x = object.GetLocalToWorld().x;
    const shared_ptr<IArrayToken> classes = object.GetStyleClasses();
    for (uint64_t i = 0; i < classes->Size(); ++i)
        read.classes.push_back(classes->Get(i));
    if (const auto* container = dynamic_cast<const IHasChildren*>(&object)) {
        const shared_ptr<IArrayRef> children = container->GetChildren();
        for (uint64_t i = 0; i < children->Size(); ++i)
            read.children.push_back(children->Get(i));
    }
    return read;
}

shared_ptr<ArrayRefData> Ids(int count, int from)
{
    shared_ptr<ArrayRefData> ids = CreateEmptyArrayRefData();
    for (int i = 0; i < count; ++i)
        ids->PushBack("o" + std::to_string(from + i));
    return ids;
}

TEST(LiveReadAheadTest, AWalkInOrderReadsWhatAWalkBackReads)
{
    DocumentFixture fixture;
    // Forty objects, so every distance the walk looks ahead meets each
    // shape: containers with no child, a few and more than a read-ahead
    // asks for, single-value kinds, and generic kinds whose fields are all
    // extension fields.
    const std::vector<std::vector<std::string>> classSets = {{}, {"a"}, {"b", "a"}, {"a", "b", "c", "a"}};
    for (int i = 0; i < 40; ++i) {
        const std::string id = "o" + std::to_string(i);
        const std::vector<std::string>& classes = classSets[static_cast<size_t>(i) % classSets.size()];
        switch (i % 5) {
        case 0: {
            const auto frame = fixture.Add(CreateDefaultZRectangleFrameData(id), classes);
            frame->SetChildren(Ids((i / 5) % 3 == 0 ? 0 : (i / 5) % 3 == 1 ? 3 : 12, i));
            break;
        }
        case 1:
            fixture.Add(CreateDefaultZTextData(id), classes);
            break;
        case 2:
            fixture.Add(ZObjectData::Create(sum_testing::Constructor("zObject", "zSpiral",
                                                                     {{"id", record_testing::Str(id)},
                                                                      {"localToWorld", sum_testing::Xform(i, 0, 1, 0)}}),
                                            NoOpChangeHook),
                        classes);
            break;
        case 3: {
            const auto square = fixture.Add(CreateDefaultZSquareData(id), classes);
            square->SetChildren(Ids(i % 2 == 0 ? 1 : 9, i));
            break;
        }
        default:
            fixture.Add(CreateDefaultZLineData(id), classes);
            break;
        }
    }
    SessionImpl session(*fixture.Build(), Quiet());

    const size_t count = 40;
    std::vector<Read> back(count);
    {
        const shared_ptr<ArrayZObject> objects = session.GetRoot()->GetMutableZObjects();
        ASSERT_EQ(objects->Size(), count);
        for (size_t i = count; i-- > 0;)
            back[i] = ReadObject(*objects->GetMutable(i));
    }
    const shared_ptr<ArrayZObject> objects = session.GetRoot()->GetMutableZObjects();
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(ReadObject(*objects->GetMutable(i)), back[i]) << i;
        EXPECT_EQ(back[i].id, "o" + std::to_string(i));
    }
    // The shapes are what the walk meets: a generic kind among them, and
    // containers with and without children.
    EXPECT_EQ(back[2].tag, static_cast<int>(ZObjectTag::ZObjectXConstructor));
    EXPECT_EQ(back[2].x, 2.0);
    EXPECT_EQ(back[0].children.size(), 0u);
    EXPECT_EQ(back[5].children.size(), 3u);
    EXPECT_EQ(back[10].children.size(), 12u);
    EXPECT_EQ(back[3].classes, (std::vector<std::string>{"a", "b", "c", "a"}));
}

} // namespace live_read_ahead_test
} // namespace zdom2
