// Loading a scene from documents written in the tests: the type code and
// class of every canvas kind, parents, children, covers, smart structures,
// visibility and draw order, what is logged for a broken document, and the
// listeners across reloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <sstream>

#include "SceneDocument.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"

namespace zavra::viewer {
namespace scene_load_test {

using namespace test::xml;
using Names = std::vector<std::string>;

// Goes through the stream operator, so the expected text in the table below checks what a log line
// or a failed expectation would show for the object, brackets and id included.
std::string Describe(const ZObject& object) {
    std::ostringstream out;
    out << object;
    return out.str();
}

// Each row loads a document holding a single object with the id "o", and checks the object made
// from it through its type code, its C++ class, its printed text and its lookup by id.
TEST(SceneLoad, EveryCanvasKindGetsItsTypeAndClass) {
    struct Case {
        const char* element;
        ZObjectType type;
        const char* text;
        // The expected answer of CanHaveChildren(). The rows that expect true are the group, the
        // frames, the circle, the square and the triangle.
        bool container;
        // A plain function pointer, which works because the lambdas in the table capture nothing.
        // The class to test differs per row and a type can't be stored as a value, so each row
        // brings its own cast. dynamic_cast also accepts a derived class, so it is the type code
        // beside it that pins the exact kind.
        bool (*isClass)(const ZObject*);
    };
    const Case cases[] = {
        {"zGroup", ZObjectType::Group, "[Group id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZGroup*>(o) != nullptr; }},
        {"zBracketFrame", ZObjectType::BracketFrame, "[BracketFrame id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZBracketFrame*>(o) != nullptr; }},
        {"zCircle", ZObjectType::Circle, "[Circle id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZCircle*>(o) != nullptr; }},
        {"zCircleFrame", ZObjectType::CircleFrame, "[CircleFrame id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZCircleFrame*>(o) != nullptr; }},
        {"zInvisibleFrame", ZObjectType::InvisibleFrame, "[InvisibleFrame id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZInvisibleFrame*>(o) != nullptr; }},
        {"zZoomArea", ZObjectType::ZoomArea, "[ZoomArea id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZZoomArea*>(o) != nullptr; }},
        {"zShape", ZObjectType::Shape, "[Shape id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZShape*>(o) != nullptr; }},
        {"zRectangleFrame", ZObjectType::RectangleFrame, "[RectangleFrame id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZRectangleFrame*>(o) != nullptr; }},
        {"zSquare", ZObjectType::Square, "[Square id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZSquare*>(o) != nullptr; }},
        {"zTriangle", ZObjectType::Triangle, "[Triangle id:o]", true, [](const ZObject* o) { return dynamic_cast<const ZTriangle*>(o) != nullptr; }},
        {"zSwfGraphics", ZObjectType::SwfGraphics, "[SwfGraphics id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZSwfGraphics*>(o) != nullptr; }},
        {"zPdf", ZObjectType::Pdf, "[Pdf id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZPdf*>(o) != nullptr; }},
        {"zImage", ZObjectType::Image, "[Image id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZImage*>(o) != nullptr; }},
        {"zPlaceholder", ZObjectType::Placeholder, "[Placeholder id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZPlaceholder*>(o) != nullptr; }},
        {"zLine", ZObjectType::Line, "[Line id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZLine*>(o) != nullptr; }},
        {"zArrow", ZObjectType::Arrow, "[Arrow id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZArrow*>(o) != nullptr; }},
        {"zText", ZObjectType::Text, "[Text id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZText*>(o) != nullptr; }},
        {"zVideo", ZObjectType::Video, "[Video id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZVideo*>(o) != nullptr; }},
        {"zMarker", ZObjectType::Marker, "[Marker id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZMarker*>(o) != nullptr; }},
        {"zPencil", ZObjectType::Pencil, "[Pencil id:o]", false, [](const ZObject* o) { return dynamic_cast<const ZPencil*>(o) != nullptr; }},
    };
    // The document and the scene are made anew for each row, so the id "o" can be used again and
    // the draw order starts over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The two kinds with a mandatory field of their own.
        std::string more;
        // The element name is a C string, so it is wrapped in std::string to compare the
        // characters and not the pointers.
        if (std::string(c.element) == "zVideo") more = Prop("videoType", Str("youtube"));
        if (std::string(c.element) == "zShape") more = Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>");
        test::SessionDocument opened = test::OpenXml(Document(Kind(c.element, "o", more)));
        Scene scene;
        scene.Load(*opened.document);
        // Must be an ASSERT, as the next line reads index 0. A failure here leaves the whole test,
        // so the rows after it are not tried.
        ASSERT_EQ(scene.GetEntities().size(), 1u);
        const ZObject* object = scene.GetEntities()[0];
        EXPECT_EQ(object->GetType(), c.type);
        EXPECT_TRUE(c.isClass(object));
        EXPECT_EQ(Describe(*object), c.text);
        EXPECT_EQ(object->CanHaveChildren(), c.container);
        EXPECT_EQ(object->GetKind(), SceneEntity::kViewerObject);
        // Draw order starts at 1000 for the first object of a document. The tables further down
        // show it rising by one per object.
        EXPECT_EQ(object->drawOrder, 1000);
        EXPECT_EQ(scene.FindEntity("o"), object);
        // A new object starts with its transform marked as changed. boundsChanged is different:
        // the listener test at the end relies on it being clear after a load.
        EXPECT_TRUE(object->transformChanged);
    }
}

// One line per scene object: "<id> <type> parent=<id or -> children=[...]
// covers=[...] <visible or hidden> <draw order>".
Names Summary(const Scene& scene) {
    // Joins the ids with commas inside brackets, so two objects "a" and "b" give "[a,b]" and an
    // empty list gives "[]".
    auto ids = [](const std::vector<ZObject*>& objects) {
        std::string s = "[";
        // The string already holds the opening bracket, so a size above 1 means that an id has
        // been written and a comma is due. An empty id leaves the size at 1 and gets no comma
        // after it.
        for (const ZObject* o : objects) s += (s.size() > 1 ? "," : "") + o->GetId();
        return s + "]";
    };
    Names lines;
    for (const ZObject* o : scene.GetEntities()) {
        std::ostringstream line;
        // A dash stands for no parent, which keeps such an object apart from one whose parent has
        // an empty id.
        line << o->GetId() << " " << o->GetType() << " parent=" << (o->HasParent() ? o->GetParent()->GetId() : "-")
             << " children=" << ids(o->GetChildren()) << " covers=" << ids(o->GetCovers()) << " "
             << (o->IsVisible() ? "visible" : "hidden") << " " << o->drawOrder;
        lines.push_back(line.str());
    }
    return lines;
}

// The warnings and errors, without the tag.
Names Problems(const Names& lines) {
    Names problems;
    for (const std::string& line : lines) {
        // rfind with position 0 can only match at the start of the line, so this is a prefix test.
        // The same word later in a message does not drop the line.
        if (line.rfind("INFO|", 0) == 0) continue;
        const size_t first = line.find('|');
        // A captured line reads level, tag, message, with a bar between them. For
        // "WARN|zavra_log:core|Unknown cover type" the first bar is at 4 and the second at 19, so
        // the pieces "WARN" and "|Unknown cover type" are joined. Bars inside the message stay.
        // Both bars must be there, since substr throws when find returns npos.
        problems.push_back(line.substr(0, first) + line.substr(line.find('|', first + 1)));
    }
    return problems;
}

// Builds the field block that gives a container its covers. The ids go into the XML as they are,
// without escaping, so callers must pass plain ids.
std::string CoverFields(const std::string& type, const std::string& coverObject, std::initializer_list<std::string> manual) {
    std::string fields = "<xFields><xField name=\"coverType\"><xEnum type=\"CoverType\" value=\"" + type + "\"/></xField>";
    // An empty coverObject leaves the field out altogether instead of writing an empty reference.
    // The row "single cover without a cover object" depends on this. The manualCovers field is
    // written in every case, if need be as an empty array.
    if (!coverObject.empty()) {
        fields += "<xField name=\"coverObject\"><xJust><xRef value=\"" + coverObject + "\"/></xJust></xField>";
    }
    fields += "<xField name=\"manualCovers\"><xArray>";
    for (const std::string& id : manual) fields += "<xRef value=\"" + id + "\"/>";
    return fields + "</xArray></xField></xFields>";
}

// The loading rules, one document each. A document whose child lists loop
// goes through the XML reader alone: the document entry point refuses it.
TEST(SceneLoad, DocumentsBuildTheirTreesCoversAndVisibility) {
    struct Case {
        const char* name;
        std::string xml;
        // True sends the document through ReadXmlUnchecked instead of OpenXml. Only the row with
        // looping child lists sets it.
        bool unchecked;
        // The expected Summary() lines, in creation order, which is also the order of the objects
        // in the document.
        Names objects;
        // The expected Problems() lines, compared as a whole: an extra, missing or reordered
        // message fails the row.
        Names problems;
    };
    // Draw order is 1000 plus the object's place in the document, counting objects that could not
    // be made: with "a", "star" and "g", the second fails and "g" still gets 1002. Hiding is never
    // undone: "a" hides "shared" as a manual cover in single mode, and when "b" then takes it as
    // its cover object, it is listed in the covers of "b" but remains hidden. Links are made in
    // document order, so "g1" gets "g2" as a child first, and it is the link from "g2" back to
    // "g1" that is dropped.
    const Case cases[] = {
        {"no canvas objects", Document(""), false, {}, {}},
        {"forward references resolve",
         Document(Kind("zGroup", "g", Prop("children", Refs({"later", "gone"}))) + Kind("zSquare", "later")),
         false,
         {"g Group parent=- children=[later] covers=[] visible 1000",
          "later Square parent=g children=[] covers=[] visible 1001"},
         {"WARN|Missing entity \"gone\" from scene"}},
        {"a repeated id: both exist, the first is found",
         Document(Kind("zSquare", "twin") + Kind("zCircle", "twin") + Kind("zGroup", "g", Prop("children", Refs({"twin"})))),
         false,
         {"twin Square parent=g children=[] covers=[] visible 1000",
          "twin Circle parent=- children=[] covers=[] visible 1001",
          "g Group parent=- children=[twin] covers=[] visible 1002"},
         {"WARN|Duplicate entity id \"twin\" in SceneEntityStore"}},
        {"a child listed by two containers has the later one as parent",
         Document(Kind("zGroup", "first", Prop("children", Refs({"c"}))) + Kind("zSquare", "c") +
                  Kind("zSquare", "second", Prop("children", Refs({"c", "c"})))),
         false,
         {"first Group parent=- children=[c] covers=[] visible 1000",
          "c Square parent=second children=[] covers=[] visible 1001",
          "second Square parent=- children=[c,c] covers=[] visible 1002"},
         {}},
        {"manual covers with a cover object: the manual list covers, the cover object hides",
         Document(Kind("zRectangleFrame", "f", CoverFields("manual", "cover", {"m1", "m2"})) + Kind("zImage", "cover") +
                  Kind("zImage", "m1") + Kind("zImage", "m2")),
         false,
         {"f RectangleFrame parent=- children=[] covers=[m1,m2] visible 1000",
          "cover Image parent=- children=[] covers=[] hidden 1001",
          "m1 Image parent=- children=[] covers=[] visible 1002",
          "m2 Image parent=- children=[] covers=[] visible 1003"},
         {}},
        {"single cover: the cover object covers, manual covers hide",
         Document(Kind("zRectangleFrame", "f", CoverFields("single", "cover", {"m1"})) + Kind("zImage", "cover") +
                  Kind("zImage", "m1")),
         false,
         {"f RectangleFrame parent=- children=[] covers=[cover] visible 1000",
          "cover Image parent=- children=[] covers=[] visible 1001",
          "m1 Image parent=- children=[] covers=[] hidden 1002"},
         {}},
        {"single cover without a cover object: no covers, manual covers still hide",
         Document(Kind("zCircleFrame", "f", CoverFields("single", "", {"m1", "gone"})) + Kind("zText", "m1")),
         false,
         {"f CircleFrame parent=- children=[] covers=[] visible 1000",
          "m1 Text parent=- children=[] covers=[] hidden 1001"},
         {"WARN|Missing entity \"gone\" from scene"}},
        {"an unknown cover type changes nothing",
         Document(Kind("zSquare", "f", CoverFields("sideways", "cover", {"m1"})) + Kind("zImage", "cover") +
                  Kind("zImage", "m1")),
         false,
         {"f Square parent=- children=[] covers=[] visible 1000",
          "cover Image parent=- children=[] covers=[] visible 1001",
          "m1 Image parent=- children=[] covers=[] visible 1002"},
         {"WARN|Unknown cover type"}},
        {"a cover hidden by an earlier container stays hidden",
         Document(Kind("zSquare", "a", CoverFields("single", "", {"shared"})) +
                  Kind("zSquare", "b", CoverFields("single", "shared", {})) + Kind("zSquare", "shared")),
         false,
         {"a Square parent=- children=[] covers=[] visible 1000",
          "b Square parent=- children=[] covers=[shared] visible 1001",
          "shared Square parent=- children=[] covers=[] hidden 1002"},
         {}},
        {"objects without a scene object leave gaps in the draw order",
         Document(Kind("zSquare", "a") +
                  "<xConstructor type=\"zObject\" name=\"zStar\"><xField name=\"id\"><xString value=\"star\"/></xField></xConstructor>" +
                  Kind("zGroup", "g", Prop("children", Refs({"star", "a"})))),
         false,
         {"a Square parent=g children=[] covers=[] visible 1000",
          "g Group parent=- children=[a] covers=[] visible 1002"},
         {"ERROR|Failed to load a ZDOM ZObject \"star\"", "WARN|Missing entity \"star\" from scene"}},
        {"placeholders and degenerate-invisible connectors start hidden",
         Document(Kind("zImage", "i", Prop("isPlaceholder", Bool(true))) +
                  Kind("zText", "t", Prop("isPlaceholder", Bool(true))) +
                  Kind("zArrow", "a", "<xFields><xField name=\"degenerateInvisible\"><xBool value=\"true\"/></xField></xFields>") +
                  Kind("zVideo", "v", Prop("videoType", Str("video"))) + Kind("zPlaceholder", "p") +
                  Kind("zLine", "l")),
         false,
         {"i Image parent=- children=[] covers=[] hidden 1000", "t Text parent=- children=[] covers=[] hidden 1001",
          "a Arrow parent=- children=[] covers=[] hidden 1002", "v Video parent=- children=[] covers=[] visible 1003",
          "p Placeholder parent=- children=[] covers=[] visible 1004",
          "l Line parent=- children=[] covers=[] visible 1005"},
         {}},
        {"child lists that lead back to their container lose the closing link",
         Document(Kind("zGroup", "g1", Prop("children", Refs({"g2"}))) + Kind("zGroup", "g2", Prop("children", Refs({"g1", "s"}))) +
                  Kind("zSquare", "s", Prop("children", Refs({"s"})))),
         true,
         {"g1 Group parent=- children=[g2] covers=[] visible 1000",
          "g2 Group parent=g1 children=[s] covers=[] visible 1001",
          "s Square parent=g2 children=[] covers=[] visible 1002"},
         {"WARN|Scene::CreateViewModel(): \"g2\" would contain itself through its child \"g1\"; the link is dropped",
          "WARN|Scene::CreateViewModel(): \"s\" would contain itself through its child \"s\"; the link is dropped"}},
        {"an empty id is drawn but never found",
         Document(Kind("zSquare", "") + Kind("zGroup", "g", Prop("children", Refs({""})))),
         false,
         {" Square parent=- children=[] covers=[] visible 1000", "g Group parent=- children=[] covers=[] visible 1001"},
         {"WARN|Missing entity \"\" from scene"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionDocument opened = c.unchecked ? test::ReadXmlUnchecked(c.xml) : test::OpenXml(c.xml);
        Scene scene;
        // Set up after the document has been read, so that the expected problems are those of the
        // scene's own loading and not those of the reader.
        zavra::test::LogCapture log;
        scene.Load(*opened.document);
        EXPECT_EQ(Summary(scene), c.objects);
        EXPECT_EQ(Problems(log.Lines()), c.problems);
        // The logged count must match the objects actually made, not those in the document: the
        // row with "zStar" holds three canvas objects and expects 2 here. The cast is needed
        // because %d takes an int and size() is wider.
        EXPECT_TRUE(log.Contains(StringFormat("INFO|zavra_log:core|Scene::CreateViewModel(): created %d entities",
                                              static_cast<int>(c.objects.size()))));
        // None of the rows gives an overview of its own, not even the one without canvas objects,
        // and the scene still has one after loading.
        EXPECT_NE(scene.GetOverview(), nullptr);
        // Holds for the last row too, where an object with an empty id does exist in the scene.
        EXPECT_EQ(scene.FindEntity(""), nullptr);
        // Every walk down the tree ends.
        for (const ZObject* o : scene.GetEntities()) {
            // That the call returns at all is half of the check, as a loop left in the child links
            // would keep the walk going. The bound is the number of objects in the scene.
            EXPECT_LE(ZObject::GetDescendants(o).size(), scene.GetEntities().size());
            EXPECT_LE(ZObject::GetDepthBelow(nullptr, o), static_cast<int>(scene.GetEntities().size()));
        }
    }
}

// One document covers a structure with a missing member and a missing baseline, one with a
// baseline and no members, a chain, and the overview's own structure.
TEST(SceneLoad, SmartStructuresResolveMembersAndBaselines) {
    // The members are listed as "b", "gone", "a", while the document has "a" before "b". The
    // expected {b, a} therefore shows that the list keeps its own order and closes up over the
    // missing one.
    const std::string linear =
        "<xFields><xField name=\"smartStructure\"><xJust><xConstructor type=\"smartStructure\" name=\"linearSmartStructure\">"
        "<xField name=\"id\"><xString value=\"s1\"/></xField>"
        "<xField name=\"children\"><xArray><xRef value=\"b\"/><xRef value=\"gone\"/><xRef value=\"a\"/></xArray></xField>"
        "<xField name=\"baseline\"><xJust><xRef value=\"absent\"/></xJust></xField>"
        "</xConstructor></xJust></xField></xFields>";
    // Has no members but a baseline that exists, so the structure must be present and empty, which
    // is not the same as having no structure.
    const std::string withBaseline =
        "<xFields><xField name=\"smartStructure\"><xJust><xConstructor type=\"smartStructure\" name=\"linearSmartStructure\">"
        "<xField name=\"id\"><xString value=\"s2\"/></xField><xField name=\"children\"><xArray/></xField>"
        "<xField name=\"baseline\"><xJust><xRef value=\"a\"/></xJust></xField>"
        "</xConstructor></xJust></xField></xFields>";
    const std::string chain =
        "<xFields><xField name=\"smartStructure\"><xJust><xConstructor type=\"smartStructure\" name=\"chainSmartStructure\">"
        "<xField name=\"id\"><xString value=\"s3\"/></xField>"
        "<xField name=\"children\"><xArray><xRef value=\"a\"/></xArray></xField>"
        "</xConstructor></xJust></xField></xFields>";
    // The overview's members are the frames "f3" and "f1", again against document order, and its
    // baseline is the square "b". It is written with other element names than the canvas objects,
    // and only its baseline sits in an xFields block.
    const std::string overview =
        "<overview><overview><minimumScale><transform2D x=\"1\" y=\"2\" scale=\"0.5\" rotation=\"0\"/></minimumScale>"
        "<smartStructure><linearSmartStructure><id><string value=\"o\"/></id>"
        "<children><array><ref value=\"f3\"/><ref value=\"f1\"/></array></children>"
        "<xFields><xField name=\"baseline\"><xJust><xRef value=\"b\"/></xJust></xField></xFields>"
        "</linearSmartStructure></smartStructure>"
        "<styleClasses><array><token value=\"wide\"/></array></styleClasses></overview></overview>";
    // The frames come before the squares "a" and "b", so each member and baseline they name is a
    // forward reference. It can only be resolved once all the objects have been made.
    test::SessionDocument opened = test::OpenXml(
        Document(Kind("zBracketFrame", "f1", linear) + Kind("zTriangle", "f2", withBaseline) +
                     Kind("zInvisibleFrame", "f3", chain) + Kind("zSquare", "a") + Kind("zSquare", "b"),
                 overview));
    Scene scene;
    zavra::test::LogCapture log;
    scene.Load(*opened.document);
    // These pointers serve as the expected values below. They belong to the objects of this load
    // and must not be used after Clear().
    ZObject* a = scene.FindEntity("a");
    ZObject* b = scene.FindEntity("b");
    struct Case {
        const char* id;
        std::vector<ZObject*> members;
        ZObject* baseline;
    };
    const Case cases[] = {
        {"f1", {b, a}, nullptr},  // the baseline names nothing: null, no message
        {"f2", {}, a},
        {"f3", {a}, nullptr},     // a chain has no baseline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto& structure = scene.FindEntity(c.id)->GetSmartStructure();
        // An ASSERT, because reading through an empty optional in the next lines would be
        // undefined behaviour.
        ASSERT_TRUE(structure.has_value());
        EXPECT_EQ(structure->children, c.members);
        EXPECT_EQ(structure->baseline, c.baseline);
    }
    EXPECT_FALSE(a->GetSmartStructure().has_value());
    // Just one warning in the whole load: a missing member is reported, while the missing baseline
    // "absent" resolves to null in silence.
    EXPECT_EQ(Problems(log.Lines()), (Names{"WARN|Missing entity \"gone\" from scene"}));
    const SceneOverview* o = scene.GetOverview();
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(o->smartStructure.has_value());
    EXPECT_EQ(o->smartStructure->children, (std::vector<ZObject*>{scene.FindEntity("f3"), scene.FindEntity("f1")}));
    EXPECT_EQ(o->smartStructure->baseline, b);
    EXPECT_EQ(o->minimumScale, Transform2D(1, 2, 0.5, 0));
    EXPECT_EQ(o->styleClasses, (Names{"wide"}));
    // Clearing keeps the overview's values but not its members, which are
    // gone with the objects.
    scene.Clear();
    // The overview outlives the objects, so it is still there to be read, but a and b point to
    // nothing from here on.
    ASSERT_NE(scene.GetOverview(), nullptr);
    EXPECT_FALSE(scene.GetOverview()->smartStructure.has_value());
    EXPECT_EQ(scene.GetOverview()->minimumScale, Transform2D(1, 2, 0.5, 0));
}

// A canvas object the scene has no class for, though named like a kind (a
// generic value without the kind's fields, which the document keeps as a
// generic value): the scene names it in one error line and builds the
// rest; nothing leaves Load.
const std::string kGenericSquare =
    "<xConstructor type=\"zObject\" name=\"zSquare\"><xField name=\"id\"><xString value=\"bad\"/></xField></xConstructor>";

TEST(SceneLoadModelErrors, AnObjectWithoutASceneClassIsNamedAndTheRestBuilds) {
    // The refused object stands between "parent" and "after", and in the middle of the child list
    // as well. This shows that neither the loading nor the linking stops at it.
    const std::string xml = Document(Kind("zSquare", "before") + Kind("zGroup", "parent", Prop("children", Refs({"before", "bad", "after"}))) +
                                     kGenericSquare + Kind("zCircle", "after"));
    test::SessionDocument opened = test::OpenXml(xml);
    Scene scene;
    zavra::test::LogCapture log;
    // Each object the scene holds is handed out once it is made, in order,
    // before any is linked; the refused one never.
    Names made;
    // Counts the objects that already have a parent or a child when they are handed out. Had
    // linking been mixed with making, "parent" could have arrived with "before" as its child, and
    // the count would not be 0.
    size_t linkedWhenMade = 0;
    EXPECT_NO_THROW(scene.Load(*opened.document, [&](const ZObject& o) {
        made.push_back(o.GetId());
        linkedWhenMade += o.HasParent() || o.HasChildren() ? 1 : 0;
    }));
    Names ids;
    for (const ZObject* o : scene.GetEntities()) ids.push_back(o->GetId());
    EXPECT_EQ(ids, (Names{"before", "parent", "after"}));
    EXPECT_EQ(made, ids);
    EXPECT_EQ(linkedWhenMade, 0u);
    const Names problems = Problems(log.Lines());
    // Guards the two index reads below, and prints the lines that were logged when the number is
    // wrong.
    ASSERT_EQ(problems.size(), 2u) << ::testing::PrintToString(problems);
    // The error comes first because all objects are made before any are linked. The warning
    // follows when the child list of "parent" is resolved and "bad" can't be found.
    EXPECT_EQ(problems[0], "ERROR|Failed to load a ZDOM ZObject \"bad\"");
    EXPECT_EQ(problems[1], "WARN|Missing entity \"bad\" from scene");
    EXPECT_EQ(scene.FindEntity("parent")->GetChildren(),
              (std::vector<ZObject*>{scene.FindEntity("before"), scene.FindEntity("after")}));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Scene::CreateViewModel() finish"));
    // A load without a receiver hands nothing to the last one.
    scene.Load(*opened.document);
    // The second load makes three objects again, so a receiver kept from the first load would have
    // brought this to 6.
    EXPECT_EQ(made.size(), 3u);
}

TEST(SceneLoadModelErrors, OneDamagedObjectAmongAHundred) {
    std::string objects;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "o" + std::to_string(i);
        // Number 57 is written without the fields of its kind, as in the test above. The others
        // alternate, circles for even numbers and squares for odd ones.
        objects += i == 57 ? "<xConstructor type=\"zObject\" name=\"zCircle\"><xField name=\"id\"><xString value=\"o57\"/></xField></xConstructor>"
                           : Kind(i % 2 ? "zSquare" : "zCircle", id);
    }
    test::SessionDocument opened = test::OpenXml(Document(objects));
    Scene scene;
    zavra::test::LogCapture log;
    EXPECT_NO_THROW(scene.Load(*opened.document));
    EXPECT_EQ(scene.GetEntities().size(), 99u);
    EXPECT_EQ(scene.FindEntity("o57"), nullptr);
    ASSERT_NE(scene.FindEntity("o58"), nullptr);
    // 1000 plus its place 58 in the document. It is only the 58th object in the scene, at index
    // 57, so a draw order taken from the scene's own list would give 1057.
    EXPECT_EQ(scene.FindEntity("o58")->drawOrder, 1058);
    const Names problems = Problems(log.Lines());
    // One line and not two as in the test before, since no child list names "o57" and so nothing
    // is reported as missing.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], "ERROR|Failed to load a ZDOM ZObject \"o57\"");
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|Scene::CreateViewModel(): created 99 entities"));
}

// A value of the wrong kind never reaches a scene: the document reader
// refuses it with a message naming the field, and a session refuses data
// holding one while it is made.
TEST(SceneLoadModelErrors, AFieldOfTheWrongKindCostsOnlyItsObjectBeforeAnySceneIsBuilt) {
    // isChapter is given a string here. Unlike the generic square above, which reaches the scene
    // and is refused there, this object is already left out by the reader.
    const std::string xml = Document(Kind("zSquare", "a") +
                                     Kind("zGroup", "g", "<xFields><xField name=\"isChapter\"><xString value=\"yes\"/></xField></xFields>"));
    zdom2::shared_ptr<zdom2::IZavra> data;
    zavra::test::LogCapture log;
    const zdom2::Error error = zdom2::LoadFromXml(xml, data);
    // Leaving out an object does not make the load fail: the code is 0 and the remaining data can
    // be used.
    ASSERT_EQ(error.code, 0) << error.message;
    ASSERT_EQ(data->GetZObjects()->Size(), 1u);
    EXPECT_EQ(data->GetZObjects()->Get(0)->GetId(), "a");
    ASSERT_EQ(log.Lines().size(), 1u);
    // Compares only the start of the line, up to the field name, so the reader's wording of the
    // reason after it may change without breaking the test. The tag is that of the document
    // library, not the scene's.
    EXPECT_EQ(log.Lines()[0].rfind("WARN|zavra_log:zdom2|XmlReader: canvas object 'g' on line 1 left out: field "
                                   "'isChapter': ", 0), 0u)
        << log.Lines()[0];
}

TEST(SceneListeners, ReloadingKeepsListenersAndUpdateReportsChangesInCreationOrder) {
    test::SessionDocument first = test::OpenXml(Document(Kind("zSquare", "x")));
    test::SessionDocument second = test::OpenXml(Document(Kind("zSquare", "a") + Kind("zCircle", "b") + Kind("zImage", "c")));
    Scene scene;
    // One entry per call of a listener: the number given to it by the test, and the objects it was
    // told about.
    std::vector<std::pair<int, std::vector<SceneEntity*>>> heard;
    bool flagsClearWhenHeard = true;
    auto listener = [&](int who) {
        // who is copied because it is a parameter of the outer lambda, which has returned long
        // before the listener is called. The rest is captured by reference, so that all listeners
        // write to the same record.
        return [&, who](const std::vector<SceneEntity*>& changed) {
            heard.emplace_back(who, changed);
            // The flags have to be read inside the call. Looking at them after Update() could not
            // tell whether they were cleared before or after the listeners ran.
            for (const SceneEntity* e : changed) flagsClearWhenHeard = flagsClearWhenHeard && !e->boundsChanged;
        };
    };
    EXPECT_EQ(scene.AddEntitiesChangedListener(listener(1)), 1);
    scene.Load(*first.document);
    EXPECT_EQ(scene.AddEntitiesChangedListener(listener(2)), 2);
    scene.Load(*second.document);  // a reload
    // Ids count up from 1 across reloads and are not given out again: 3 is removed and the next
    // listener gets 4. Removing 42, which was never given out, has no effect.
    EXPECT_EQ(scene.AddEntitiesChangedListener(listener(3)), 3);
    scene.RemoveEntitiesChangedListener(3);
    scene.RemoveEntitiesChangedListener(42);
    EXPECT_EQ(scene.AddEntitiesChangedListener(listener(4)), 4);

    // Loading alone leaves nothing to report, so this first update calls nobody.
    scene.Update();
    EXPECT_TRUE(heard.empty());
    // Looked up after the second load, as the objects belong to the load that made them.
    ZObject* a = scene.FindEntity("a");
    ZObject* c = scene.FindEntity("c");
    // Flagged in the order c, a, yet expected as {a, c}: the report follows creation order, not
    // the order of the changes. The object "b" is not flagged and must not appear.
    c->boundsChanged = true;
    a->boundsChanged = true;
    scene.Update();
    // Listeners 1, 2 and 4 are called once each with the full list, and not once per changed
    // object, which would give 6.
    ASSERT_EQ(heard.size(), 3u);
    std::vector<int> who;
    for (const auto& [id, changed] : heard) {
        who.push_back(id);
        EXPECT_EQ(changed, (std::vector<SceneEntity*>{a, c}));
    }
    // Sorted first, so the test does not depend on the order in which the listeners are called.
    std::sort(who.begin(), who.end());
    EXPECT_EQ(who, (std::vector<int>{1, 2, 4}));
    EXPECT_TRUE(flagsClearWhenHeard);
    EXPECT_FALSE(a->boundsChanged);
    // The flags were cleared by the update before, so this one has nothing to report and the count
    // stays at 3.
    scene.Update();
    EXPECT_EQ(heard.size(), 3u);
}

}  // namespace scene_load_test
}  // namespace zavra::viewer
