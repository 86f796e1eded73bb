// A session that only reads: mirroring a document into it must refuse
// exactly what mirroring it into a session being built refuses, with the
// same first message, and keep nothing. The oracle is the full mirror of
// the same document into an ordinary session. Documents: seeded random
// documents of every kind (the writer tests' generator) and the default
// document, each as read and with faults put into its data behind the
// reader's back: a circle whose radius is an array (a property read through a
// getter that refuses), an overview held as a number, a generic value
// nested deeper than the mirror allows, and two faults at once (the first
// one met is named, so the order of reading is the mirror's).

#include "xml/XmlTestSupport.h"
#include "xml/RandomDocument.h"
#include "runtime/SessionTestSupport.h"
#include "zdom2/defaults/DefaultDocumentData.h"
#include "zdom2/defaults/DefaultZObjectData.h"
#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/mirror/MirrorZavra.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/ArrayZObjectData.h"
#include "zdom2/types/ZCircleData.h"
#include "zdom2/types/ZObjectData.h"
#include "zdom2/types/ZavraData.h"
#include "zdom2/xml/XmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace mirror_reading_only_test {

using test_support::ErrorOf;

shared_ptr<XTypeData> Held(XTypeData* value) { return shared_ptr<XTypeData>(value); }

void NoChange() {}

// A circle whose radius is an array.
void AddCircleWithArrayRadius(ZavraData& document)
{
    const shared_ptr<ZCircleData> circle = CreateDefaultZCircleData("odd-circle");
    auto& value = dynamic_cast<XConstructorData&>(*circle->GetXTypeData());
    value.fields->Set("radius", Held(new XArrayData({})));
    value.phantomFields->values.erase("radius");
    // A getter's view has no hook; a writable one over the same value.
    const shared_ptr<IArrayZObject> objects = document.GetZObjects();
    const auto* view = dynamic_cast<const ArrayZObjectData*>(objects.get());
    ASSERT_NE(view, nullptr);
    ArrayZObjectData(view->GetXTypeData(), NoChange).PushBack(circle);
}

// Extension fields of the root; replaces what it stated.
void SetRootExtension(ZavraData& document, const std::string& name, const shared_ptr<XTypeData>& value)
{
    XFieldsData fields;
    fields.Set(name, value);
    document.SetXFields(fields);
}

shared_ptr<XTypeData> NestedArrays(int depth)
{
    shared_ptr<XTypeData> value = Held(new XIntData(1));
    for (int i = 0; i < depth; ++i)
        value = Held(new XArrayData({value}));
    return value;
}

TEST(MirrorReadingOnlyTest, RefusesWhatTheFullMirrorRefusesAndKeepsNothing)
{
    std::vector<std::pair<std::string, std::function<shared_ptr<ZavraData>()>>> documents = {
        {"the default document",
         [] { return zdom2::make_shared<ZavraData>(CreateDefaultZavraData()->GetXTypeData(), NoChange); }},
    };
    // Each over its value with a hook, so that the faults can be set.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        documents.emplace_back("random document " + std::to_string(seed), [seed] {
            const shared_ptr<ZavraData> read = XmlReader::LoadFromString(xmltest::RandomDocument(seed).Text());
            return zdom2::make_shared<ZavraData>(read->GetXTypeData(), NoChange);
        });
    }
    struct Fault {
        const char* what;
        std::function<void(ZavraData&)> apply;
        bool refused;
    };
    const std::vector<Fault> faults = {
        {"as read", [](ZavraData&) {}, false},
        {"a circle whose radius is an array", [](ZavraData& d) { AddCircleWithArrayRadius(d); }, true},
        {"an overview held as a number",
         [](ZavraData& d) { SetRootExtension(d, "overview", Held(new XIntData(7))); }, true},
        {"a generic value nested too deep",
         [](ZavraData& d) { SetRootExtension(d, "extDeep", NestedArrays(kMaxMirrorDepth + 4)); }, true},
        {"a generic value nested as deep as allowed",
         [](ZavraData& d) { SetRootExtension(d, "extDeep", NestedArrays(kMaxMirrorDepth - 2)); }, false},
        {"two faults, the circle and the overview",
         [](ZavraData& d) {
             AddCircleWithArrayRadius(d);
             SetRootExtension(d, "overview", Held(new XIntData(7)));
         },
         true},
    };
    for (const auto& [name, make] : documents) {
        for (const Fault& fault : faults) {
            SCOPED_TRACE(name + ", " + fault.what);
            const shared_ptr<ZavraData> document = make();
            fault.apply(*document);

            SessionImpl built;
            shared_ptr<XTypeRecord> mirrored;
            const std::string expected = ErrorOf([&] { mirrored = MirrorZavra(built, Time(0), *document); });
            EXPECT_EQ(!expected.empty(), fault.refused) << expected;

            SessionImpl reader{SessionImpl::ReadingOnly{}};
            shared_ptr<XTypeRecord> kept = zdom2::make_shared<XIntRecord>(0);
            EXPECT_EQ(ErrorOf([&] { kept = MirrorZavra(reader, Time(0), *document); }), expected);
            if (expected.empty()) {
                EXPECT_TRUE(mirrored);
                EXPECT_FALSE(kept) << "no record";
            }
            EXPECT_EQ(reader.NextZdomId(), 0) << "no id drawn";
        }
    }
}

} // namespace mirror_reading_only_test
} // namespace zdom2
