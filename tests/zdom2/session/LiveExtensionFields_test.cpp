// The extension fields that the live views of a session report, held to the
// data values the session was opened over (the XML reader's result, an
// independent path to the same document): every view lists the fields its
// data value holds, with equal values, and none of the defaults the data
// value only reads. The kinds whose data classes report schema fields as
// extension fields (zoom areas, shapes, fade-out and zoom-to actions, chain
// structures, plain-text narratives) are the ones that matter here; a copy
// or a save made from a live view reads what these lists give.

#include "tests/TestPaths.h"
#include "compare/DocumentVariants.h"
#include "runtime/SessionTestSupport.h"

#include "zdom2/compare/DeepEqual.h"
#include "zdom2/copy/CopyWithNewIds.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/types/IHasChildren.h"
#include "zdom2/types/IZZoomArea.h"
#include "zdom2/types/IZShape.h"
#include "zdom2/types/ZZoomArea.h"
#include "zdom2/types/ZZoomAreaData.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/xml/XmlReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zdom2 {
namespace live_extension_fields_test {

using compare_testing::ReadFile;

std::string CopyDocumentText()
{
    return ReadFile(std::string(::zavra::test::SourceDir()) + "/tests/zdom2/copy/copy_document.xml");
}

// The names of a field set, "-" for none.
std::string Names(const shared_ptr<const XFields>& fields)
{
    std::string out;
    for (const std::string& name : fields ? fields->GetFieldNames() : std::vector<std::string>{})
        out += (out.empty() ? "" : ",") + name;
    return out.empty() ? "-" : out;
}

struct Opened {
    shared_ptr<ZavraData> data;
    shared_ptr<Session> session;
    shared_ptr<Zavra> live;
};

Opened Open(const std::string& text)
{
    Opened o;
    o.data = XmlReader::LoadFromString(text);
    o.session = CreateSession(*o.data, [](Session&) {});
    o.live = o.session->GetRoot();
    return o;
}

// One value reached the same way from the live root and from the data root.
struct Pair {
    std::string where;
    shared_ptr<const XFields> live;
    shared_ptr<const XFields> data;
};

// Every canvas object, smart structure, path step, action and narrative of
// the two roots, side by side.
class PairWalk {
public:
    std::vector<Pair> pairs;

    void Root(const IZavra& live, const IZavra& data)
    {
        Add("root", live, data);
        const auto liveObjects = live.GetZObjects();
        const auto dataObjects = data.GetZObjects();
        for (uint64_t i = 0; i < dataObjects->Size(); ++i) {
            const auto a = liveObjects->Get(i);
            const auto b = dataObjects->Get(i);
            Add("zObject " + b->GetId(), *a, *b);
            const auto* childrenA = dynamic_cast<const IHasChildren*>(a.get());
            const auto* childrenB = dynamic_cast<const IHasChildren*>(b.get());
            if (childrenA && childrenB)
                Structure("structure of " + b->GetId(), *childrenA->GetSmartStructure(),
                          *childrenB->GetSmartStructure());
        }
        Structure("overview structure", *live.GetOverview()->GetSmartStructure(),
                  *data.GetOverview()->GetSmartStructure());
        const auto livePath = live.GetPath();
        const auto dataPath = data.GetPath();
        for (uint64_t i = 0; i < dataPath->Size(); ++i) {
            const std::string step = "step " + std::to_string(i);
            Add(step, *livePath->Get(i), *dataPath->Get(i));
            Narrative(step + " narrative", *livePath->Get(i)->GetNarrative(), *dataPath->Get(i)->GetNarrative());
            const auto liveActions = livePath->Get(i)->GetActions();
            const auto dataActions = dataPath->Get(i)->GetActions();
            for (uint64_t j = 0; j < dataActions->Size(); ++j) {
                const std::string action = step + " action " + std::to_string(j);
                Add(action, *liveActions->Get(j), *dataActions->Get(j));
                Narrative(action + " narrative", *liveActions->Get(j)->GetNarrative(),
                          *dataActions->Get(j)->GetNarrative());
            }
        }
    }

private:
    template <typename I>
    void Add(const std::string& where, const I& live, const I& data)
    {
        pairs.push_back({where, live.GetXFields(), data.GetXFields()});
    }

    void Structure(const std::string& where, const IMaybeSmartStructure& live, const IMaybeSmartStructure& data)
    {
        ASSERT_EQ(live.IsJust(), data.IsJust()) << where;
        if (data.IsJust())
            Add(where, *live.FromJust(), *data.FromJust());
    }

    void Narrative(const std::string& where, const IMaybeNarrative& live, const IMaybeNarrative& data)
    {
        ASSERT_EQ(live.IsJust(), data.IsJust()) << where;
        if (data.IsJust())
            Add(where, *live.FromJust(), *data.FromJust());
    }
};

// A document of the kinds whose data values report schema fields as
// extension fields, some of their defaultable fields stated and some not,
// with a plain-text narrative, and a shape in the generic form that the
// writer gives it (its shape type named as the document names it).
const char* const kSchemaFieldKinds = R"(<?xml version="1.0" encoding="UTF-8"?>
<zavra>
  <path>
    <array>
      <flyToObject>
        <target><ref value="za"/></target>
        <actions>
          <array>
            <fadeOutObject><target><ref value="sh"/></target></fadeOutObject>
            <zoomToObject>
              <target><ref value="za"/></target>
              <xFields><xField name="narrative"><xJust><xConstructor type="narrative" name="plainTextNarrative"><xField name="text"><xString value="Look"/></xField></xConstructor></xJust></xField></xFields>
            </zoomToObject>
            <zoomToOverview/>
          </array>
        </actions>
      </flyToObject>
    </array>
  </path>
  <zObjects>
    <array>
      <zZoomArea><id><string value="za"/></id><height><double value="16"/></height><styleClasses><array><token value="wide"/></array></styleClasses></zZoomArea>
      <xConstructor type="zObject" name="zShape"><xField name="id"><xString value="sh"/></xField><xField name="localToWorld"><xTransform2D x="1" y="2" scale="3" rotation="0"/></xField><xField name="shapeType"><xEnum type="shapeType" value="oval"/></xField></xConstructor>
      <zRectangleFrame>
        <id><string value="rf"/></id>
        <xFields><xField name="smartStructure"><xJust><xConstructor type="smartStructure" name="chainSmartStructure"><xField name="id"><xString value="rf"/></xField></xConstructor></xJust></xField></xFields>
      </zRectangleFrame>
    </array>
  </zObjects>
</zavra>
)";

TEST(LiveExtensionFieldsTest, LiveViewsListTheFieldsTheirDataHolds)
{
    for (const std::string& text : {CopyDocumentText(), std::string(kSchemaFieldKinds)}) {
        const Opened opened = Open(text);
        PairWalk walk;
        walk.Root(*opened.live, *opened.data);
        ASSERT_GT(walk.pairs.size(), 6u);
        for (const Pair& pair : walk.pairs) {
            EXPECT_EQ(Names(pair.live), Names(pair.data)) << pair.where;
            EXPECT_TRUE(DeepEqual(pair.live, pair.data)) << pair.where;
        }
        EXPECT_TRUE(DeepEqual(*opened.live, *opened.data));
        EXPECT_TRUE(DeepEqual(*opened.data, *opened.live));
    }
}

TEST(LiveExtensionFieldsTest, TheFieldsHeldAreTheStatedOnes)
{
    // Written out from the document: a zoom area lists its id and what it
    // states, never the defaults of what it does not.
    const Opened opened = Open(kSchemaFieldKinds);
    const auto objects = opened.live->GetZObjects();
    EXPECT_EQ(Names(objects->Get(0)->GetXFields()), "height,id,styleClasses");
    EXPECT_EQ(Names(objects->Get(1)->GetXFields()), "id,localToWorld,shapeType");
    // The shape type keeps the enumeration name the document gave it (the
    // typed mirror's own is "ShapeType").
    const auto shapeFields = objects->Get(1)->GetXFields();
    const auto shapeType = shapeFields->GetField("shapeType");
    ASSERT_NE(shapeType, nullptr);
    ASSERT_EQ(shapeType->GetTag(), XTypeTag::ENUM);
    EXPECT_EQ(static_cast<const XEnum&>(*shapeType).GetEnumName(), "shapeType");
    EXPECT_EQ(static_cast<const XEnum&>(*shapeType).GetValue(), "oval");
    const auto frameObject = objects->Get(2);
    const auto* frame = dynamic_cast<const IHasChildren*>(frameObject.get());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Names(frame->GetSmartStructure()->FromJust()->GetXFields()), "id");
    const auto actions = opened.live->GetPath()->Get(0)->GetActions();
    EXPECT_EQ(Names(actions->Get(0)->GetXFields()), "target");
    EXPECT_EQ(Names(actions->Get(1)->GetXFields()), "narrative,target");
    EXPECT_EQ(Names(actions->Get(1)->GetNarrative()->FromJust()->GetXFields()), "text");
    EXPECT_EQ(Names(actions->Get(2)->GetXFields()), "-");
    // The defaults still read through the getters.
    const auto object = objects->Get(0);
    const auto* area = dynamic_cast<const IZZoomArea*>(object.get());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetHeight(), 16.0);
    EXPECT_EQ(area->GetWidth(), 0.0);
    EXPECT_EQ(area->GetLocalToWorld().scale, 1.0);
}

TEST(LiveExtensionFieldsTest, AWrittenDefaultBecomesHeldOnBothSides)
{
    const Opened opened = Open(kSchemaFieldKinds);
    const auto liveObject = opened.live->GetMutableZObjects()->GetMutable(0);
    const auto dataObject = opened.data->GetZObjects()->Get(0);
    auto* live = dynamic_cast<ZZoomArea*>(liveObject.get());
    const auto* read = dynamic_cast<const ZZoomAreaData*>(dataObject.get());
    ASSERT_TRUE(live && read);
    // The reader's value under a data object that accepts changes.
    ZZoomAreaData data(read->GetXTypeData(), [] {});
    EXPECT_EQ(live->GetWidth(), 0.0);
    live->SetWidth(9.5);
    data.SetWidth(9.5);
    EXPECT_EQ(Names(live->GetXFields()), "height,id,styleClasses,width");
    EXPECT_EQ(Names(live->GetXFields()), Names(data.GetXFields()));
    EXPECT_TRUE(DeepEqual(*live, data));
}

TEST(LiveExtensionFieldsTest, ACopyOfALiveObjectKeepsWhatItHolds)
{
    const Opened opened = Open(CopyDocumentText());
    const auto liveObjects = opened.live->GetZObjects();
    const auto dataObjects = opened.data->GetZObjects();
    for (uint64_t i = 0; i < dataObjects->Size(); ++i) {
        const auto copy = CopyZObjectWithNewIds(*liveObjects->Get(i), nullptr);
        EXPECT_TRUE(DeepEqual(copy->AsIZObject(), *dataObjects->Get(i))) << dataObjects->Get(i)->GetId();
    }
    // The zoom area's size in particular (the fixture states width 15,
    // height 16).
    const auto copy = CopyZObjectWithNewIds(*liveObjects->Get(5), nullptr);
    const auto* area = dynamic_cast<const IZZoomArea*>(&copy->AsIZObject());
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->GetWidth(), 15.0);
    EXPECT_EQ(area->GetHeight(), 16.0);
}

}  // namespace live_extension_fields_test
} // namespace zdom2
