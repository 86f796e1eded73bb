// The object graph of documents: the full check the session's Sync runs,
// the narrower check every loaded document passes, and the kind casts.
// Expectations are the check texts and orders, written out by hand.

#include "document/DocumentTestSupport.h"
#include "runtime/SessionTestSupport.h"
#include "xml/XmlTestSupport.h"
#include "zdom2/document/DocumentEntryPoints.h"
#include "zdom2/document/ObjectGraph.h"
#include "zdom2/types/Zavra.h"
#include "zdom2/xml/XmlReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace zdom2 {
namespace object_graph_test {

using namespace document_testing;
using test_support::ErrorOf;

std::string Duplicated(const std::string& id) { return "Object ID '" + id + "' is duplicated"; }
std::string Loop(const std::string& id) { return "Object with ID '" + id + "' contains itself as a descendant"; }
std::string Deep(const std::string& id)
{
    return "Object with ID '" + id + "' begins a chain of more than 10000 nested objects";
}
std::string TwoParents(const std::string& id) { return "Object with ID '" + id + "' has multiple parents"; }

// The document read from text, with notes taken of each object as the
// reader builds it.
shared_ptr<ZavraData> ReadTakingNotes(const std::string& text, LoadedObjectNotes& notes)
{
    XmlReader::ReadFacts facts;
    return XmlReader::LoadFromString(text, facts, [&notes](const shared_ptr<XTypeData>& object, bool namedKind) {
        notes.Add(object, namedKind);
    });
}

struct GraphCase {
    const char* what;
    std::vector<ObjectSpec> objects;
    std::vector<StepSpec> path;
    // Any one of these texts ("" for none); several where the loop may be
    // named by any object on it.
    std::set<std::string> validate;
    std::set<std::string> load;
};

TEST(ObjectGraphTest, EachDefectIsReportedByTheChecksThatLookForIt)
{
    const std::vector<GraphCase> cases = {
        {"empty document", {}, {}, {""}, {""}},
        {"a forest with every step kind",
         {{"group", "a", {"b", "c"}}, {"line", "b", {}}, {"square", "c", {"d"}}, {"line", "d", {}}},
         {"a", "", "d"},
         {""},
         {""}},
        // Repeated ids load (the loop check follows the first object of an
        // id, as every lookup by id does); Validate names them first.
        {"a repeated id comes before every other defect",
         {{"group", "a", {"z", "a"}}, {"spiral", "s", {}}, {"line", "a", {}}},
         {"?"},
         {Duplicated("a")},
         {Loop("a")}},
        {"an unknown kind repeating an id", {{"spiral", "s", {}}, {"line", "s", {}}}, {}, {Duplicated("s")}, {""}},
        {"a later object of a repeated id holding the one that holds it",
         {{"group", "a", {}}, {"group", "b", {"a"}}, {"group", "a", {"b"}}},
         {},
         {Duplicated("a")},
         {""}},
        {"the first object of a repeated id inside itself",
         {{"group", "a", {"b"}}, {"group", "b", {"a"}}, {"group", "a", {}}},
         {},
         {Duplicated("a")},
         {Loop("a"), Loop("b")}},
        {"an unknown kind", {{"group", "a", {}}, {"spiral", "s", {"s"}}}, {}, {"Invalid ZObjectTag"}, {""}},
        {"a child of two frames, before its absence",
         {{"group", "a", {"c"}}, {"square", "b", {"c"}}},
         {},
         {TwoParents("c")},
         {""}},
        {"a child listed twice by one group",
         {{"group", "a", {"b", "b"}}, {"line", "b", {}}},
         {},
         {TwoParents("b")},
         {""}},
        {"a missing child", {{"group", "a", {"z"}}}, {}, {"Referenced child object with ID 'z' does not exist"}, {""}},
        {"a missing target", {{"line", "a", {}}}, {"a", "q"}, {"Referenced target object with ID 'q' does not exist"},
         {""}},
        {"an unknown step kind", {}, {"", "?"}, {"Invalid PathStepTag"}, {""}},
        {"a group inside itself", {{"group", "a", {"a"}}}, {}, {Loop("a")}, {Loop("a")}},
        {"two groups inside each other",
         {{"group", "a", {"b"}}, {"group", "b", {"a"}}},
         {},
         {Loop("a"), Loop("b")},
         {Loop("a"), Loop("b")}},
        {"a loop of three below a top object",
         {{"group", "top", {"a"}}, {"group", "a", {"b"}}, {"square", "b", {"c"}}, {"group", "c", {"a"}}},
         {},
         {TwoParents("a")},
         {Loop("a"), Loop("b"), Loop("c")}},
        {"a loop of three", {{"group", "a", {"b"}}, {"square", "b", {"c"}}, {"group", "c", {"a"}}}, {},
         {Loop("a"), Loop("b"), Loop("c")}, {Loop("a"), Loop("b"), Loop("c")}},
        {"a loop reached through a second parent",
         {{"group", "a", {"b"}}, {"group", "c", {"b"}}, {"group", "b", {"a"}}},
         {},
         {TwoParents("b")},
         {Loop("a"), Loop("b")}},
        {"an unknown kind is no container", {{"spiral", "s", {"s"}}}, {}, {"Invalid ZObjectTag"}, {""}},
        {"unknown kinds without ids", {{"no id", "", {}}, {"no id", "", {}}}, {}, {"Field id not present and has no default"},
         {""}},
        // The array hands out a known kind given as a generic value as that
        // kind.
        {"a group given generically inside itself", {{"generic zGroup", "a", {"a"}}}, {}, {Loop("a")}, {Loop("a")}},
        {"a loop through a frame given generically",
         {{"group", "a", {"b"}}, {"generic zRectangleFrame", "b", {"a"}}},
         {},
         {Loop("a"), Loop("b")},
         {Loop("a"), Loop("b")}},
        {"a generic kind without children repeating an id",
         {{"line", "a", {}}, {"generic zLine", "a", {"a"}}},
         {},
         {Duplicated("a")},
         {""}},
        // Named like a kind without the kind's properties: the generic kind,
        // no container.
        {"a group given generically without its properties", {{"incomplete zGroup", "a", {"a"}}}, {},
         {"Invalid ZObjectTag"}, {""}},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = MakeDocument(c.objects, c.path);
        const std::string validate = ErrorOf([&] { Validate(document); });
        EXPECT_EQ(c.validate.count(validate), 1u) << validate;
        const std::string load = ErrorOf([&] { CheckLoadedObjectGraph(*document); });
        EXPECT_EQ(c.load.count(load), 1u) << load;
        EXPECT_EQ(document->GetZObjects()->Size(), c.objects.size()) << "nothing is modified";
    }
}

// Random documents of up to a dozen objects (ids drawn from a few, so that
// they repeat; every kind form; children naming anything): the loaded
// check refuses exactly those where the first object of some id reaches
// itself through the child lists of first objects, as a search of every
// path from every object finds; it names an object on such a loop, and it
// says the same of the document's data and of a session's live view.
TEST(ObjectGraphTest, TheLoadedCheckFindsTheLoopsASearchOfEveryPathFinds)
{
    const std::vector<std::string> kinds = {"group", "square", "line", "spiral", "no id", "generic zGroup",
                                            "generic zLine", "incomplete zGroup"};
    const std::set<std::string> withList = {"group", "square", "generic zGroup"};
    std::mt19937 random(54);
    auto draw = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<ObjectSpec> objects(1 + draw(12));
        for (ObjectSpec& object : objects) {
            object.kind = kinds[draw(kinds.size())];
            object.id = object.kind == "no id" ? "" : std::string(1, static_cast<char>('a' + draw(8)));
            const size_t children = draw(4);
            for (size_t i = 0; i < children; ++i)
                object.children.push_back(std::string(1, static_cast<char>('a' + draw(9))));
        }
        // The first object of each id, and the child ids of those with a
        // list.
        std::map<std::string, std::vector<std::string>> lists;
        for (const ObjectSpec& object : objects) {
            if (!object.id.empty() && lists.count(object.id) == 0)
                lists[object.id] = withList.count(object.kind) != 0 ? object.children : std::vector<std::string>{};
        }
        std::set<std::string> onLoop;
        for (const auto& [id, list] : lists) {
            std::set<std::string> reached;
            std::vector<std::string> frontier = list;
            while (!frontier.empty()) {
                const std::string next = frontier.back();
                frontier.pop_back();
                if (lists.count(next) == 0 || !reached.insert(next).second)
                    continue;
                frontier.insert(frontier.end(), lists[next].begin(), lists[next].end());
            }
            if (reached.count(id) != 0)
                onLoop.insert(id);
        }
        SCOPED_TRACE(round);
        const auto document = MakeDocument(objects);
        const std::string fromData = ErrorOf([&] { CheckLoadedObjectGraph(*document); });
        if (onLoop.empty()) {
            EXPECT_EQ(fromData, "");
        } else {
            ++refused;
            std::set<std::string> texts;
            for (const std::string& id : onLoop)
                texts.insert(Loop(id));
            EXPECT_EQ(texts.count(fromData), 1u) << fromData;
        }
        const shared_ptr<Session> session = CreateSession(*document, [](Session&) {});
        EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*session->GetRoot()); }), fromData);
        // Written and read again with notes taken as each object is built:
        // they cover what was read, and the check from them says what the
        // walk of it says. (The reader refuses a kind without an id.)
        if (std::any_of(objects.begin(), objects.end(), [](const ObjectSpec& o) { return o.kind == "no id"; }))
            continue;
        std::string text;
        ASSERT_EQ(SaveToXml(*document, text).code, 0);
        LoadedObjectNotes notes;
        const shared_ptr<ZavraData> read = ReadTakingNotes(text, notes);
        EXPECT_TRUE(notes.Cover(*read));
        EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*read); }), fromData);
        EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*read, notes); }), fromData);
    }
    EXPECT_GT(refused, 40);
    EXPECT_LT(refused, 360);
}

// Notes stand only for the document they were taken from, and only when
// they hold exactly its objects: otherwise the check walks.
TEST(ObjectGraphTest, NotesStandOnlyForTheObjectsTheyWereTakenFrom)
{
    using namespace xmltest;
    const std::string group = "<array>" + Ref("a") + "</array>";
    const std::string looped = Objects(Kind("zGroup", "a", Prop("children", group)));
    const std::string plain = Objects(Kind("zGroup", "a"));
    LoadedObjectNotes ofLoop;
    const shared_ptr<ZavraData> loop = ReadTakingNotes(looped, ofLoop);
    EXPECT_TRUE(ofLoop.Cover(*loop));
    EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*loop, ofLoop); }), Loop("a"));

    // The same objects read again are other values.
    const shared_ptr<ZavraData> again = XmlReader::LoadFromString(plain);
    EXPECT_FALSE(ofLoop.Cover(*again));
    EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*again, ofLoop); }), "");

    struct Case {
        const char* what;
        std::string text;
        bool covered;
        std::string load;
    };
    // Three thousand groups, each holding the next (more than the notes'
    // id table is first sized for), the last holding back, then a later object
    // repeating an id and holding itself (never followed).
    const auto ring = [](bool closed) {
        std::string objects;
        for (int i = 0; i < 3000; ++i) {
            const std::string next = i + 1 < 3000 ? "g" + std::to_string(i + 1) : (closed ? "g0" : "");
            objects += Kind("zGroup", "g" + std::to_string(i),
                            next.empty() ? "" : Prop("children", "<array>" + Ref(next) + "</array>"));
        }
        return Objects(objects + Kind("zGroup", "g5", Prop("children", "<array>" + Ref("g5") + "</array>")));
    };
    const std::string generic = "<xConstructor type=\"zObject\" name=\"zLine\">" +
                                XField("id", "<xString value=\"b\"/>") + "</xConstructor>";
    const std::vector<Case> cases = {
        // An object value built outside the document's objects.
        {"an object in an extension field",
         Root(Prop("zObjects", "<array>" + Kind("zGroup", "a", Prop("children", group)) + "</array>") +
              XFieldsOf({XField("extra", generic)})),
         false, Loop("a")},
        {"no objects", Objects(""), true, ""},
        {"a ring of three thousand", ring(true), true, Loop("g0")},
        {"a chain of three thousand", ring(false), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedObjectNotes notes;
        const shared_ptr<ZavraData> read = ReadTakingNotes(c.text, notes);
        EXPECT_EQ(notes.Cover(*read), c.covered);
        EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*read, notes); }), c.load);
    }
}

// A chain of groups c0 ... c<n-1>, each listing the next, named from
// prefix; last lists extra.
std::vector<ObjectSpec> Chain(const std::string& prefix, int n, const std::vector<std::string>& extra = {})
{
    std::vector<ObjectSpec> objects;
    for (int i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        objects.push_back({"group", prefix + std::to_string(i),
                           last ? extra : std::vector<std::string>{prefix + std::to_string(i + 1)}});
    }
    return objects;
}

TEST(ObjectGraphTest, NestingDeeperThanTenThousandLevelsIsRefusedAtLoad)
{
    auto reversed = [](std::vector<ObjectSpec> objects) {
        std::reverse(objects.begin(), objects.end());
        return objects;
    };
    auto joined = [](std::vector<ObjectSpec> a, const std::vector<ObjectSpec>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* what;
        std::vector<ObjectSpec> objects;
        std::string load;
    };
    const std::vector<Case> cases = {
        {"ten thousand levels", Chain("c", 10000), ""},
        {"one more", Chain("c", 10001), Deep("c0")},
        {"one more, innermost first", reversed(Chain("c", 10001)), Deep("c0")},
        // The longest branch counts.
        {"a short and a long branch", joined({{"group", "top", {"s0", "l0"}}}, joined(Chain("s", 10), Chain("l", 10000))),
         Deep("top")},
        {"two branches of ten thousand levels under nothing", joined(Chain("a", 10000), Chain("b", 10000)), ""},
        // A second parent's levels count along every path through it.
        {"a chain below two tops", joined({{"group", "x", {"c0"}}, {"group", "y", {"x", "c0"}}}, Chain("c", 9999)),
         Deep("y")},
        // Repeated ids: only the first object of an id is followed.
        {"a later object of an id nesting deeper", joined(Chain("c", 10000), {{"group", "c9999", {"extra"}},
                                                                              {"group", "extra", {}}}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto document = MakeDocument(c.objects);
        EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*document); }), c.load);
    }
}

TEST(ObjectGraphTest, DeepNestingIsWalkedWithoutRecursion)
{
    // 100,000 groups, each inside the previous (deeper than a recursive walk
    // of the default stack survives); then the innermost holds the
    // outermost.
    const int depth = 100000;
    std::vector<ObjectSpec> objects;
    for (int i = 0; i < depth; ++i)
        objects.push_back({"generic zGroup", "g" + std::to_string(i), {}});
    for (int i = 0; i + 1 < depth; ++i)
        objects[i].children = {"g" + std::to_string(i + 1)};
    const auto nested = MakeDocument(objects);
    // Far deeper than the loaded check lets through: it reaches the bottom
    // before it knows.
    EXPECT_EQ(ErrorOf([&] { CheckLoadedObjectGraph(*nested); }), Deep("g0"));
    EXPECT_EQ(ErrorOf([&] { Validate(nested); }), "");

    objects.back().children = {"g0"};
    const auto looped = MakeDocument(objects);
    const std::string load = ErrorOf([&] { CheckLoadedObjectGraph(*looped); });
    const std::string validate = ErrorOf([&] { Validate(looped); });
    for (const std::string& text : {load, validate}) {
        ASSERT_EQ(text.rfind("Object with ID 'g", 0), 0u) << text;
        EXPECT_NE(text.find("' contains itself as a descendant"), std::string::npos) << text;
    }
}

TEST(ObjectGraphTest, KindCastsReachTheChildListAndTheTarget)
{
    const std::set<std::string> withChildren = {"zGroup",           "zBracketFrame",   "zCircle", "zCircleFrame",
                                                "zInvisibleFrame", "zRectangleFrame", "zSquare", "zTriangle"};
    const std::vector<std::string> kinds = {"zGroup",      "zBracketFrame",   "zCircle", "zCircleFrame",
                                            "zInvisibleFrame", "zZoomArea",   "zShape",  "zRectangleFrame",
                                            "zSquare",     "zTriangle",       "zSwfGraphics", "zPdf",
                                            "zImage",      "zPlaceholder",    "zLine",   "zArrow",
                                            "zText",       "zVideo",          "zMarker", "zPencil"};
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        const auto children = Refs({"x", "y"})->GetXTypeData();
        const auto object = ZObjectData::AsIZObjectPtr(ZObjectData::Create(
            sum_testing::KindValue(kind, {{"id", record_testing::Str("o")}, {"children", children}}), NoOpChangeHook));
        const IHasChildren* raw = AsHasChildren(*object);
        const shared_ptr<IHasChildren> shared = AsHasChildren(object);
        if (withChildren.count(kind) == 0) {
            EXPECT_EQ(raw, nullptr);
            EXPECT_EQ(shared, nullptr);
            continue;
        }
        ASSERT_NE(raw, nullptr);
        EXPECT_EQ(raw, shared.get());
        EXPECT_EQ(raw->GetChildren()->Get(1), "y");
        EXPECT_EQ(shared.use_count(), object.use_count()) << "one count for both faces";
        // The face keeps the object alive on its own.
        const shared_ptr<IHasChildren> alone = AsHasChildren(ZObjectData::AsIZObjectPtr(
            ZObjectData::Create(sum_testing::KindValue(kind, {{"children", children}}), NoOpChangeHook)));
        EXPECT_EQ(alone->GetChildren()->Size(), 2u);
    }
    const auto generic = ZObjectData::AsIZObjectPtr(MakeObject({"spiral", "s", {"t"}}));
    EXPECT_EQ(ErrorOf([&] { AsHasChildren(*generic); }), "Invalid ZObjectTag");
    EXPECT_EQ(AsHasChildren(generic), nullptr);
    EXPECT_EQ(AsHasChildren(shared_ptr<IZObject>()), nullptr);

    const auto toObject = PathStepData::ToInterfacePtr(MakeStep("t1"));
    const auto toOverview = PathStepData::ToInterfacePtr(MakeStep(""));
    const auto unknown = PathStepData::ToInterfacePtr(MakeStep("?"));
    ASSERT_NE(AsFlyToObject(*toObject), nullptr);
    EXPECT_EQ(AsFlyToObject(*toObject)->GetTarget(), "t1");
    EXPECT_EQ(AsFlyToObject(toObject)->GetTarget(), "t1");
    EXPECT_EQ(AsFlyToObject(*toOverview), nullptr);
    EXPECT_EQ(AsFlyToObject(toOverview), nullptr);
    EXPECT_EQ(ErrorOf([&] { AsFlyToObject(*unknown); }), "Invalid PathStepTag");
    EXPECT_EQ(AsFlyToObject(unknown), nullptr);
}

}  // namespace object_graph_test
} // namespace zdom2
