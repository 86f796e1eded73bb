#include "zdom2/types/LiveSum.h"

#include "types/RandomFieldMaps.h"
#include "xml/RandomDocument.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/session/Session.h"
#include "zdom2/runtime/XFieldsImpl.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayZObject.h"
#include "zdom2/types/ZObject.h"
#include "zdom2/types/IArrayZObject.h"
#include "zdom2/types/IZavra.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XTypeRecord.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace live_sum_test {

// Whether a constructor value holds a kind, against a lookup per name in
// the declared, present and phantom fields (the model's own field lookup):
// random field maps and name sets over a small alphabet of names (shared
// prefixes, upper case, the empty name, a byte above 127).
TEST(LiveSumTest, HoldsKindAgreesWithALookupPerName)
{
    std::mt19937 random(54);
    int held = 0;
    for (int run = 0; run < 3000; ++run) {
        int id = 0;
        const random_fields::FieldMaps maps = random_fields::RandomFieldMaps(random, 8, id);
        const auto& fields = maps.declared;
        const auto& extension = maps.extension;
        RecordNameSets names;
        for (const std::string& name : random_fields::kAlphabet) {
            if (random() % 8 == 0)
                names.property.insert(name);
            if (random() % 3 == 0)
                names.schema.insert(name);
        }
        const RecordTimeline timeline(
            Time(0), shared_ptr<XTypeRecord>(new XConstructorRecord("zObject", "zShape", fields, extension)), ++id);
        bool expected = true;
        for (const std::string& name : names.property)
            expected = expected && fields->count(name) != 0;
        for (const std::string& name : names.schema)
            expected = expected && ImplHelper::FindFieldTimeline(Time::NOW, *fields, *extension, name) != nullptr;
        held += expected ? 1 : 0;
        ASSERT_EQ(LiveSum::HoldsKind(Time::NOW, timeline, LiveSum::KindNameLists(names)), expected) << "run " << run;
    }
    // Both answers occur often enough to matter.
    EXPECT_GT(held, 300);
    EXPECT_LT(held, 2700);
}

// The kinds of a document's canvas objects, as its data gives them.
std::vector<ZObjectTag> DataKinds(const IZavra& document)
{
    std::vector<ZObjectTag> kinds;
    const shared_ptr<IArrayZObject> objects = document.GetZObjects();
    for (uint64_t i = 0; i < objects->Size(); ++i)
        kinds.push_back(objects->Get(i)->GetTag());
    return kinds;
}

std::vector<ZObjectTag> LiveKinds(const ArrayZObject& objects)
{
    std::vector<ZObjectTag> kinds;
    for (uint64_t i = 0; i < objects.Size(); ++i)
        kinds.push_back(objects.GetMutable(i)->GetTag());
    return kinds;
}

// The kinds of the canvas objects as the walk over their fields finds
// them: each object's record copied as one no mirror made.
std::vector<ZObjectTag> WalkedKinds(const ArrayZObject& objects, SessionImpl& session)
{
    std::vector<ZObjectTag> kinds;
    const auto& list = static_cast<const XArrayRecord&>(*objects.GetFields()->timeline->Get(Time::NOW));
    int id = 0;
    for (const shared_ptr<RecordTimeline>& object : *list.elements) {
        const auto& record = static_cast<const XConstructorRecord&>(*object->Get(Time::NOW));
        const auto copy = make_shared<RecordTimeline>(
            Time::NOW - 1,
            shared_ptr<XTypeRecord>(
                new XConstructorRecord(record.name, record.constructorName, record.fields, record.nonVanillaFields)),
            --id);
        kinds.push_back(ZObject::Create(Time::NOW, make_shared<ImplFields<ZObjectPatch>>(copy, &session))->GetTag());
    }
    return kinds;
}

// Every canvas object of an opened document is the same kind live as in the
// data it was opened from (whose kind check reads the data's own fields) and
// as the walk over its fields finds it: random documents of every kind,
// generic values among them. Then each object loses its first extension
// field (a new frame of its extension fields; a field of its kind among
// them turns it generic), and the live kinds stay those the walk finds.
TEST(LiveSumTest, OpenedObjectsAreTheKindsTheirDataAndTheirFieldsAre)
{
    int named = 0;
    int generics = 0;
    int turned = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("random " + std::to_string(seed));
        shared_ptr<IZavra> data;
        ASSERT_EQ(LoadFromXml(xmltest::RandomDocument(seed, 40).Text(), data).code, 0);
        const shared_ptr<Session> session = CreateSession(*data, [](Session&) {});
        auto& sessionImpl = static_cast<SessionImpl&>(*session);
        const shared_ptr<ArrayZObject> live = session->GetRoot()->GetMutableZObjects();
        const std::vector<ZObjectTag> opened = DataKinds(*data);
        ASSERT_EQ(LiveKinds(*live), opened);
        ASSERT_EQ(WalkedKinds(*live, sessionImpl), opened);
        for (const ZObjectTag kind : opened)
            (kind == ZObjectTag::ZObjectXConstructor ? generics : named) += 1;

        const auto& list = static_cast<const XArrayRecord&>(*live->GetFields()->timeline->Get(Time::NOW));
        for (const shared_ptr<RecordTimeline>& object : *list.elements) {
            const auto& record = static_cast<const XConstructorRecord&>(*object->Get(Time::NOW));
            XFieldsImpl fields(Time::NOW, record.nonVanillaFields, record.fields, &sessionImpl, false, {});
            const std::vector<std::string> names = fields.GetNonVanillaFieldNames();
            if (!names.empty())
                fields.RemoveField(names.front(), nullptr, {});
        }
        const std::vector<ZObjectTag> changed = WalkedKinds(*live, sessionImpl);
        EXPECT_EQ(LiveKinds(*live), changed);
        for (size_t i = 0; i < opened.size(); ++i)
            turned += opened[i] != changed[i] ? 1 : 0;
    }
    EXPECT_GT(named, 200);
    EXPECT_GT(generics, 20);
    EXPECT_GT(turned, 10);
}

} // namespace live_sum_test
} // namespace zdom2
