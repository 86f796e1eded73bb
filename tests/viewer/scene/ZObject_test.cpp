// Scene objects as read from documents written here: the values every kind
// copies from its document and its calculated style (each written with a
// value of its own, so a swapped field shows), the fill kinds, the chapter
// and page flags, the tree operations over a loaded scene, and the text
// form.
#include "viewer/scene/ZObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "SceneDocument.h"
#include "tests/foundation/LogCapture.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "zdom2/types/CalculatedStyleBlock.h"

namespace zavra::viewer {
namespace zobject_test {

using namespace test::xml;
using Ids = std::vector<std::string>;

// A null entry becomes the text "null", so a missing object shows up as a difference in the
// compared lists instead of being dereferenced. The order of the input is kept, which lets callers
// check order as well as membership.
Ids IdsOf(const std::vector<ZObject*>& objects) {
    Ids ids;
    for (const ZObject* o : objects) ids.push_back(o != nullptr ? o->GetId() : "null");
    return ids;
}

// Goes through the stream operator for a ZObject, so it is the printed form itself that
// TypeNamesAndIds compares.
std::string Text(const ZObject& object) {
    std::ostringstream out;
    out << object;
    return out.str();
}

// Makes one declaration that applies the properties to whatever the selector matches: an element
// name such as "zSquare", a class as ".q", an id as "#special", or "*". Both strings go into the
// XML unescaped, so they must already be valid there. The result belongs inside Style().
std::string Block(const std::string& selector, const std::string& properties) {
    return "<styleDeclaration><styleBlock><styleBlock>" + properties +
           "</styleBlock></styleBlock><styleSelector><simpleSelector value=\"" + selector +
           "\"/></styleSelector></styleDeclaration>";
}

// Takes declarations from Block() joined end to end, with no separator. The result is the second
// argument of Document(), beside the objects it styles.
std::string Style(const std::string& declarations) {
    return "<documentStyle><documentStyle><styleDeclarations><array>" + declarations +
           "</array></styleDeclarations></documentStyle></documentStyle>";
}

// A style block whose every value differs from every other.
const std::string kPaint =
    Prop("alpha", Dbl(0.5)) + Prop("backgroundAlpha", Dbl(0.375)) +
    Prop("backgroundColor", "<color value=\"#101112\"/>") + Prop("backgroundPadding", Dbl(6.5)) +
    Prop("borderAlpha", Dbl(0.25)) + Prop("borderColor", "<color value=\"#202122\"/>") +
    Prop("borderThickness", Dbl(3)) + Prop("color", "<color value=\"#303132\"/>") +
    Prop("displayBackground", Bool(true)) + Prop("fillType", "<fillType value=\"linear\"/>") +
    Prop("fontClass", Str("title")) + Prop("gradEndAlpha", Dbl(0.125)) +
    Prop("gradEndColor", "<color value=\"#404142\"/>") + Prop("gradStartAlpha", Dbl(0.75)) +
    Prop("gradStartColor", "<color value=\"#505152\"/>") + Prop("padding", Dbl(1.5)) +
    Prop("radius", Dbl(9)) + Prop("thickness", Dbl(7)) +
    "<xFields><xField name=\"deprecatedBackgroundPaddingHorizontal\"><xJust><xDouble value=\"2.25\"/></xJust>"
    "</xField><xField name=\"deprecatedBackgroundPaddingVertical\"><xJust><xDouble value=\"4.75\"/></xJust>"
    "</xField></xFields>";

// Compares channel by channel and exactly, so a failure names the channel that differs.
void ExpectColor(const Color& actual, const Color& expected) {
    EXPECT_EQ(actual.r, expected.r);
    EXPECT_EQ(actual.g, expected.g);
    EXPECT_EQ(actual.b, expected.b);
    EXPECT_EQ(actual.a, expected.a);
}

// The model's own resolved style of the object, as an outside reading of
// the colours.
zdom2::shared_ptr<zdom2::CalculatedStyleBlock> ModelStyle(const ZObject& object) {
    return object.GetDocumentObject()->GetCalculatedStyle();
}

// Works only for an object styled with kPaint, since 3 and 0.25 are the borderThickness and
// borderAlpha written there. The colour is compared with the model's resolved style instead of a
// literal, so this check does not depend on how "#202122" is turned into channels.
void ExpectBorder(const HasBorder& border, const ZObject& object) {
    EXPECT_EQ(border.borderThickness, 3);
    EXPECT_EQ(border.borderAlpha, 0.25);
    ExpectColor(border.borderColor, ModelStyle(object)->GetBorderColor());
}

// Also tied to kPaint, where the fill type is "linear". The three alphas 0.5, 0.125 and 0.75 are
// exact binary fractions, so exact comparison holds whether they are stored as float or double,
// and because they differ, one copied into another's field fails.
void ExpectFill(const HasFill& fill, const ZObject& object) {
    EXPECT_EQ(fill.fillType, FillKind::LinearGradient);
    EXPECT_EQ(fill.alpha, 0.5);
    EXPECT_EQ(fill.gradEndAlpha, 0.125);
    EXPECT_EQ(fill.gradStartAlpha, 0.75);
    const auto style = ModelStyle(object);
    ExpectColor(fill.color, style->GetColor());
    ExpectColor(fill.gradEndColor, style->GetGradEndColor());
    ExpectColor(fill.gradStartColor, style->GetGradStartColor());
}

TEST(ZObjectReading, EveryKindCopiesItsDocumentAndStyleValues) {
    // The four transform numbers differ from one another, and the same four are expected back in
    // the loop after loading. The two classes have no style block in this test; they only have to
    // be kept, in order.
    const std::string common = Transform(12, -34, 2.5, 0.75) +
                               Prop("styleClasses", "<array><token value=\"p\"/><token value=\"q\"/></array>");
    // Width and height differ so that a swap would show in the bounds. These are centred on the
    // object's own origin: 40 by 30 gives a corner at (-20, -15).
    const std::string size = Prop("width", Dbl(40)) + Prop("height", Dbl(30));
    const std::string objects =
        Kind("zBracketFrame", "bracket", common + size) + Kind("zRectangleFrame", "rectangle", common + size) +
        Kind("zCircleFrame", "circleFrame", common + size) + Kind("zInvisibleFrame", "invisible", common + size) +
        Kind("zZoomArea", "zoom", common + size) + Kind("zSquare", "square", common + size) +
        Kind("zCircle", "circle", common + Prop("radius", Dbl(5))) +
        Kind("zTriangle", "triangle", common + size) +
        Kind("zShape", "shape", common + size + Prop("shapeType", "<xEnum type=\"shapeType\" value=\"triangle\"/>")) +
        Kind("zPlaceholder", "placeholder", common + size) +
        Kind("zLine", "line", common + Prop("arcHeight", Dbl(0.3)) + Prop("startEndDistance", Dbl(40))) +
        Kind("zArrow", "arrow", common + Prop("arcHeight", Dbl(-0.4)) + Prop("startEndDistance", Dbl(41))) +
        Kind("zMarker", "marker", common + Prop("points", "<array><point value=\"1 2\"/><point value=\"3 4\"/></array>")) +
        Kind("zPencil", "pencil", common + Prop("points", "<array><point value=\"5 6\"/></array>")) +
        Kind("zText", "text", common);
    // One block for each of the fifteen kinds above, selected by element name. A kind added to the
    // objects needs its block here too, or its padding would not be the 1.5 expected of every
    // object below.
    const std::string declarations = Block("zBracketFrame", kPaint) + Block("zRectangleFrame", kPaint) +
                                     Block("zCircleFrame", kPaint) + Block("zInvisibleFrame", kPaint) +
                                     Block("zZoomArea", kPaint) + Block("zSquare", kPaint) + Block("zCircle", kPaint) +
                                     Block("zTriangle", kPaint) + Block("zShape", kPaint) +
                                     Block("zPlaceholder", kPaint) + Block("zLine", kPaint) + Block("zArrow", kPaint) +
                                     Block("zMarker", kPaint) + Block("zPencil", kPaint) + Block("zText", kPaint);
    // The document is declared before the scene and so is destroyed after it. The checks need both
    // alive, because ModelStyle() goes from a scene object back to its document object.
    test::SessionDocument opened = test::OpenXml(Document(objects, Style(declarations)));
    Scene scene;
    scene.Load(*opened.document);
    // An assertion rather than an expectation, because the lookups below are dereferenced
    // directly: a scene short of an object has to end the test here.
    ASSERT_EQ(scene.GetEntities().size(), 15u);
    // These three values are expected of all fifteen kinds. The padding comes from the style,
    // while the transform and the classes come from the object's own properties.
    for (const ZObject* o : scene.GetEntities()) {
        SCOPED_TRACE(o->GetId());
        EXPECT_EQ(o->padding, 1.5);
        EXPECT_EQ(o->GetTransform(), Transform2D(12, -34, 2.5, 0.75));
        EXPECT_EQ(o->styleClasses, (Ids{"p", "q"}));
    }
    auto find = [&](const char* id) { return scene.FindEntity(id); };
    // The casts ask at run time whether the kind has the border, fill and thickness parts; a kind
    // without one would give a null pointer. These two kinds carry all three parts and take their
    // bounds from width and height.
    for (const char* id : {"bracket", "circleFrame"}) {
        SCOPED_TRACE(id);
        const ZObject* o = find(id);
        ExpectBorder(*dynamic_cast<const HasBorder*>(o), *o);
        ExpectFill(*dynamic_cast<const HasFill*>(o), *o);
        EXPECT_EQ(dynamic_cast<const HasThickness*>(o)->thickness, 7);
        EXPECT_EQ(o->GetBounds(), Rectangle(-20, -15, 40, 30));
    }
    // The same border, fill and bounds checks, without the thickness. For the shape that is
    // checked further down, together with its shape type.
    for (const char* id : {"invisible", "square", "triangle", "shape"}) {
        SCOPED_TRACE(id);
        const ZObject* o = find(id);
        ExpectBorder(*dynamic_cast<const HasBorder*>(o), *o);
        ExpectFill(*dynamic_cast<const HasFill*>(o), *o);
        EXPECT_EQ(o->GetBounds(), Rectangle(-20, -15, 40, 30));
    }
    const auto* rectangle = dynamic_cast<const ZRectangleFrame*>(find("rectangle"));
    ExpectBorder(*rectangle, *rectangle);
    ExpectFill(*rectangle, *rectangle);
    // The qualified name picks the radius held by the HasRadius part. The value 9 comes from the
    // style, as this object's own properties give no radius.
    EXPECT_EQ(rectangle->HasRadius::radius, 9);
    const auto* circle = dynamic_cast<const ZCircle*>(find("circle"));
    ExpectBorder(*circle, *circle);
    ExpectFill(*circle, *circle);
    // Here two radii compete: the circle's own property says 5 and its style says 9. The Circular
    // part must hold the 5, so reading the style's radius into it would fail.
    EXPECT_EQ(circle->Circular::radius, 5);
    EXPECT_EQ(circle->thickness, 7);
    const auto* shape = dynamic_cast<const ZShape*>(find("shape"));
    // The document's shape type "triangle" reads as code 3. A change to the numbering behind
    // GetShapeType() shows up here.
    EXPECT_EQ(shape->GetShapeType(), 3);
    EXPECT_EQ(shape->thickness, 7);
    EXPECT_EQ(dynamic_cast<const ZZoomArea*>(find("zoom"))->width, 40);
    const auto* placeholder = dynamic_cast<const ZPlaceholder*>(find("placeholder"));
    ExpectBorder(*placeholder, *placeholder);
    EXPECT_EQ(placeholder->height, 30);
    const auto* line = dynamic_cast<const ZLine*>(find("line"));
    ExpectFill(*line, *line);
    EXPECT_EQ(line->thickness, 7);
    // The line has a distance of 40 and the arrow further down has 41, so values read from the
    // wrong object do not pass. With this distance the line is not marked degenerateInvisible.
    EXPECT_EQ(line->startEndDistance, 40);
    EXPECT_EQ(line->arcHeight, 0.3);
    EXPECT_FALSE(line->degenerateInvisible);
    const auto* arrow = dynamic_cast<const ZArrow*>(find("arrow"));
    ExpectBorder(*arrow, *arrow);
    ExpectFill(*arrow, *arrow);
    EXPECT_EQ(arrow->thickness, 7);
    EXPECT_EQ(arrow->startEndDistance, 41);
    // The negative height checks that the sign survives reading; the line above covers a positive
    // one, 0.3.
    EXPECT_EQ(arrow->arcHeight, -0.4);
    const auto* marker = dynamic_cast<const ZMarker*>(find("marker"));
    ExpectFill(*marker, *marker);
    EXPECT_EQ(marker->thickness, 7);
    // Points keep their document order, and "1 2" reads as x 1, y 2. The pencil then covers a list
    // with a single point.
    EXPECT_EQ(marker->points, (std::vector<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(dynamic_cast<const ZPencil*>(find("pencil"))->points, (std::vector<Point>{{5, 6}}));
    const auto* text = dynamic_cast<const ZText*>(find("text"));
    EXPECT_TRUE(text->displayBackground);
    EXPECT_EQ(text->backgroundAlpha, 0.375);
    EXPECT_EQ(text->backgroundPadding, 6.5);
    // These two are written as extra fields in kPaint, wrapped in xJust, and not as ordinary
    // properties like backgroundPadding. The values 2.25 and 4.75 differ, so horizontal and
    // vertical cannot be exchanged unnoticed.
    EXPECT_EQ(text->deprecatedBackgroundPaddingHorizontal, 2.25);
    EXPECT_EQ(text->deprecatedBackgroundPaddingVertical, 4.75);
    ExpectColor(text->color, ModelStyle(*text)->GetColor());
    ExpectColor(text->backgroundColor, ModelStyle(*text)->GetBackgroundColor());
    EXPECT_EQ(text->fontClass, "title");
    // The colours themselves are told apart.
    EXPECT_NE(line->color.r, line->gradEndColor.r);
    // The written reds are 0x30 for color, 0x40 for gradEndColor and 0x50 for gradStartColor.
    // Without these two checks, ExpectColor would also pass if the model and the object both held
    // one same colour throughout.
    EXPECT_NE(line->gradStartColor.r, line->gradEndColor.r);
}

// Each object's style is resolved with its own id and classes (an id
// selector over a class one, a class in any place of the list), and the
// object keeps the very id and classes, in document order: kinds that read
// paints from the style, kinds that read none, containers and texts alike.
TEST(ZObjectReading, TheStyleIsResolvedWithTheIdAndClassesTheObjectKeeps) {
    // An empty list of names still writes the styleClasses property, as an empty array. The line
    // and the circle below are read in that form.
    const auto classes = [](std::initializer_list<const char*> names) {
        std::string tokens;
        for (const char* name : names) tokens += std::string("<token value=\"") + name + "\"/>";
        return Prop("styleClasses", "<array>" + tokens + "</array>");
    };
    // The classes member is what goes into the document and kept is what the object must hold
    // afterwards. They are spelled out separately so that the expected list is not derived from
    // the input.
    struct Case {
        const char* kind;
        const char* id;
        std::initializer_list<const char*> classes;
        double padding;
        Ids kept;
    };
    const Case cases[] = {
        {"zSquare", "square", {"q", "p"}, 2, {"q", "p"}},
        {"zRectangleFrame", "special", {"q"}, 3, {"q"}},
        {"zImage", "image", {"p", "q"}, 2, {"p", "q"}},
        {"zText", "text", {"r", "p"}, 5, {"r", "p"}},
        {"zLine", "special2", {}, 6, {}},
        {"zCircle", "circle", {}, 1.25, {}},
    };
    std::string objects;
    for (const Case& c : cases) objects += Kind(c.kind, c.id, classes(c.classes));
    const std::string declarations = Block("*", Prop("padding", Dbl(1.25))) + Block(".q", Prop("padding", Dbl(2))) +
                                     Block(".r", Prop("padding", Dbl(5))) + Block("#special", Prop("padding", Dbl(3))) +
                                     Block("#special2", Prop("padding", Dbl(6)));
    test::SessionDocument opened = test::OpenXml(Document(objects, Style(declarations)));
    Scene scene;
    scene.Load(*opened.document);
    ASSERT_EQ(scene.GetEntities().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ZObject* o = scene.FindEntity(c.id);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->GetId(), c.id);
        EXPECT_EQ(o->styleClasses, c.kept);
        EXPECT_EQ(o->padding, c.padding);
        // The literal above fixes the right answer; this ties the object's copy to what the model
        // resolves for the same document object, so a failure tells whether the resolving or the
        // copying went wrong.
        EXPECT_EQ(o->padding, ModelStyle(*o)->GetPadding());
    }
}

TEST(ZObjectReading, FillTypesMapToTheViewersFillKinds) {
    struct Case {
        const char* value;
        FillKind kind;
    };
    const Case cases[] = {
        {"<fillType value=\"linear\"/>", FillKind::LinearGradient},
        {"<fillType value=\"radial\"/>", FillKind::RadialGradient},
        {"<fillType value=\"solid\"/>", FillKind::Solid},
        // A fill type the schema does not know.
        {"<xEnum type=\"fillType\" value=\"plaid\"/>", FillKind::Solid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The case's value is a whole XML element, not just a name, which lets the last case write
        // a generic xEnum in place of a fillType element. A new document is opened per case, so
        // that one fill type is in force at a time.
        const std::string block = Block("zSquare", Prop("fillType", c.value));
        test::SessionDocument opened = test::OpenXml(Document(Kind("zSquare", "s"), Style(block)));
        Scene scene;
        scene.Load(*opened.document);
        ASSERT_EQ(scene.GetEntities().size(), 1u);
        EXPECT_EQ(dynamic_cast<const ZSquare*>(scene.GetEntities()[0])->fillType, c.kind);
    }
}

// The flags are written on the group and the circle and must read back as true. The square "plain"
// is a container without them, which separates being a container from being a chapter or page.
TEST(ZObjectReading, OnlyContainersCarryChapterAndPageFlags) {
    const std::string flags = "<xFields><xField name=\"isChapter\"><xBool value=\"true\"/></xField>"
                              "<xField name=\"isPage\"><xBool value=\"true\"/></xField></xFields>";
    const std::string size = Prop("width", Dbl(10)) + Prop("height", Dbl(10));
    test::SessionDocument opened = test::OpenXml(Document(
        Kind("zGroup", "group", flags) + Kind("zCircle", "circle", flags) + Kind("zSquare", "plain") +
        Kind("zZoomArea", "zoom", size) + Kind("zShape", "shape", Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>")) +
        Kind("zLine", "line") + Kind("zText", "text") + Kind("zImage", "image")));
    Scene scene;
    scene.Load(*opened.document);
    struct Case {
        const char* id;
        bool flags;
        bool container;
    };
    const Case cases[] = {
        {"group", true, true}, {"circle", true, true}, {"plain", false, true}, {"zoom", false, false},
        {"shape", false, false}, {"line", false, false}, {"text", false, false}, {"image", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const ZObject* o = scene.FindEntity(c.id);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->IsChapter(), c.flags);
        EXPECT_EQ(o->IsPage(), c.flags);
        EXPECT_EQ(o->CanHaveChildren(), c.container);
    }
}

// root: A, B (B holds C); D: E (E holds F, G); H alone; P: Q (holds S), R
// (holds T). The tree is given by the documents' children lists.
struct TreeFixture {
    // Children are named by id and may be listed before they are defined, as A and B are under
    // root. D names E and H as manual covers, although H is not its child. D and H are written as
    // chapters, and H also has a smart structure; the cover and chapter tests rest on these
    // details.
    test::SessionDocument opened = test::OpenXml(Document(
        Kind("zGroup", "root", Prop("children", Refs({"A", "B"}))) + Kind("zSquare", "A") +
        Kind("zSquare", "B", Prop("children", Refs({"C"}))) + Kind("zSquare", "C") +
        Kind("zRectangleFrame", "D",
             Prop("children", Refs({"E"})) +
                 "<xFields><xField name=\"coverType\"><xEnum type=\"CoverType\" value=\"manual\"/></xField>"
                 "<xField name=\"manualCovers\"><xArray><xRef value=\"E\"/><xRef value=\"H\"/></xArray></xField>"
                 "<xField name=\"isChapter\"><xBool value=\"true\"/></xField></xFields>") +
        Kind("zCircle", "E", Prop("children", Refs({"F", "G"}))) + Kind("zSquare", "F") + Kind("zSquare", "G") +
        Kind("zInvisibleFrame", "H",
             "<xFields><xField name=\"isChapter\"><xBool value=\"true\"/></xField>"
             "<xField name=\"smartStructure\"><xJust><xConstructor type=\"smartStructure\" "
             "name=\"chainSmartStructure\"><xField name=\"id\"><xString value=\"s\"/></xField>"
             "</xConstructor></xJust></xField></xFields>") +
        Kind("zGroup", "P", Prop("children", Refs({"Q", "R"}))) + Kind("zSquare", "Q", Prop("children", Refs({"S"}))) +
        Kind("zSquare", "R", Prop("children", Refs({"T"}))) + Kind("zSquare", "S") + Kind("zSquare", "T")));
    Scene scene;
    // Members are initialised in declaration order, so the document is already open when this body
    // loads it into the scene. It also outlives the scene on destruction. Keep opened declared
    // before scene.
    TreeFixture() { scene.Load(*opened.document); }
    ZObject* operator[](const char* id) const { return scene.FindEntity(id); }
};

TEST(ZObjectTree, DescendantsDepthsAndAncestors) {
    TreeFixture t;
    struct DescendantCase {
        const char* id;
        Ids descendants;
    };
    const DescendantCase descendants[] = {
        {"C", {}},                     // childless
        {"B", {"C"}},
        {"root", {"A", "B", "C"}},     // children first, then the last child's
        {"D", {"E", "F", "G"}},
        {"P", {"Q", "R", "T", "S"}},  // the last child's children come before the first's
    };
    for (const DescendantCase& c : descendants) {
        SCOPED_TRACE(c.id);
        // The sequence is compared, not just the set, so a change in the order of the walk fails
        // here even if the same objects are found. The starting object is not part of its own
        // list.
        EXPECT_EQ(IdsOf(ZObject::GetDescendants(t[c.id])), c.descendants);
    }
    struct PairCase {
        const char* ancestor;  // null for nullptr
        const char* object;
        int depth;
        bool ancestorOf;
    };
    // The depth counts steps up the parent chain: C to B to root is 2, and one more step to null
    // makes 3. For the unrelated pair A and C the walk also runs out at null and gives 3, so the
    // depth alone does not prove a relation; IsAncestorOf has to be asked. A null object gives 0
    // and false, even below null.
    const PairCase pairs[] = {
        {"C", "C", 0, false},        // an object below itself
        {nullptr, "root", 1, true},  // a root below null
        {nullptr, "C", 3, true},
        {"root", "C", 2, true},
        {"B", "C", 1, true},
        {"A", "C", 3, false},        // not on the chain: walks to null
        {"D", "G", 2, true},
        {"root", nullptr, 0, false},
        {nullptr, nullptr, 0, false},
    };
    for (const PairCase& c : pairs) {
        SCOPED_TRACE(testing::Message() << (c.ancestor ? c.ancestor : "null") << " / " << (c.object ? c.object : "null"));
        const ZObject* ancestor = c.ancestor ? t[c.ancestor] : nullptr;
        const ZObject* object = c.object ? t[c.object] : nullptr;
        EXPECT_EQ(ZObject::GetDepthBelow(ancestor, object), c.depth);
        EXPECT_EQ(ZObject::IsAncestorOf(ancestor, object), c.ancestorOf);
    }
}

// Twenty levels of two groups, each listing both groups of the next level:
// every object is listed once, where it first comes, where a plain walk
// would list about 2^20 (and a few more levels would never end).
TEST(ZObjectTree, SharedChildrenAreListedOnce) {
    constexpr int kLevels = 20;
    std::string objects;
    for (int level = 0; level < kLevels; ++level) {
        for (const char* side : {"a", "b"}) {
            const std::string next = std::to_string(level + 1);
            // The last level gets an empty children list, which ends the graph. Otherwise it would
            // refer to a20 and b20, which are not written.
            const std::string children =
                level + 1 < kLevels ? Prop("children", Refs({"a" + next, "b" + next})) : Prop("children", Refs({}));
            objects += Kind("zGroup", side + std::to_string(level), children);
        }
    }
    test::SessionDocument opened = test::OpenXml(Document(objects));
    Scene scene;
    scene.Load(*opened.document);
    const std::vector<ZObject*> below = ZObject::GetDescendants(scene.FindEntity("a0"));
    // Two groups on each of levels 1 to 19 make 38. Neither a0, where the walk starts, nor b0,
    // which stands beside it, is counted.
    ASSERT_EQ(below.size(), static_cast<size_t>(2 * (kLevels - 1)));
    // The stack order: a1, b1, then the children of b1 (a2, b2), of b2, ...
    EXPECT_EQ(IdsOf({below.begin(), below.begin() + 4}), (Ids{"a1", "b1", "a2", "b2"}));
    // Each step up the parent chain climbs one level, whichever of the two groups above is taken
    // as the parent: 19 steps lead from level 19 to level 0, and one more reaches null.
    EXPECT_EQ(ZObject::GetDepthBelow(nullptr, scene.FindEntity("b19")), kLevels);
}

TEST(ZObjectTree, CoversChaptersAndSmartStructures) {
    TreeFixture t;
    // E is a child of D and one of D's covers; H is a cover of D but has no
    // parent, so it is no cover of its parent.
    EXPECT_EQ(IdsOf(t["D"]->GetCovers()), (Ids{"E", "H"}));
    // E meets both conditions, being D's child and in D's cover list. H fails for want of a
    // parent, F because its parent E lists no covers, and a null object gives false.
    EXPECT_TRUE(ZObject::IsCoverOfParent(t["E"]));
    EXPECT_FALSE(ZObject::IsCoverOfParent(t["H"]));
    EXPECT_FALSE(ZObject::IsCoverOfParent(t["F"]));
    EXPECT_FALSE(ZObject::IsCoverOfParent(nullptr));
    // Of all the entities, D and H are the ones written as chapters, and neither has a parent.
    // They come back in the order in which the document defines them.
    EXPECT_EQ(IdsOf(FilterRootChapters(t.scene.GetEntities())), (Ids{"D", "H"}));
    EXPECT_TRUE(FilterRootChapters({}).empty());
    // D is a chapter without a smart structure, H has both, and root has neither, so H alone
    // qualifies.
    EXPECT_FALSE(IsChapterWithSmartStructure(*t["D"]));
    EXPECT_TRUE(IsChapterWithSmartStructure(*t["H"]));
    EXPECT_FALSE(IsChapterWithSmartStructure(*t["root"]));
    // SetCover replaces, AddCover appends.
    t["root"]->SetCover(t["A"]);
    // The covers go from A to A, B; then SetCover(C) drops both and leaves C, and the later
    // AddCover(A) gives C, A. C is a child of B and not of root, so a cover set this way need not
    // be a direct child.
    t["root"]->AddCover(t["B"]);
    t["root"]->SetCover(t["C"]);
    EXPECT_EQ(IdsOf(t["root"]->GetCovers()), (Ids{"C"}));
    t["root"]->AddCover(t["A"]);
    EXPECT_EQ(IdsOf(t["root"]->GetCovers()), (Ids{"C", "A"}));
}

TEST(ZObjectText, TypeNamesAndIds) {
    test::SessionDocument opened = test::OpenXml(Document(Kind("zSquare", "12") + Kind("zRectangleFrame", "3")));
    Scene scene;
    scene.Load(*opened.document);
    // The printed type name is the element name without its leading "z". The ids are digits here,
    // and they are printed as written.
    EXPECT_EQ(Text(*scene.FindEntity("12")), "[Square id:12]");
    EXPECT_EQ(Text(*scene.FindEntity("3")), "[RectangleFrame id:3]");
    struct Case {
        int code;
        const char* text;
    };
    // Codes 0 and 20 are named, while 21, -1 and 1000 lie outside the named values and must print
    // nothing at all. The code is added to the failure message because an empty text would not say
    // which case failed.
    const Case cases[] = {{0, "Unknown"}, {1, "Group"}, {7, "ZoomArea"}, {15, "Text"}, {19, "Pdf"},
                          {20, "Shape"},  {21, ""},     {-1, ""},        {1000, ""}};
    for (const Case& c : cases) {
        std::ostringstream out;
        out << static_cast<ZObjectType>(c.code);
        EXPECT_EQ(out.str(), c.text) << c.code;
    }
}

}  // namespace zobject_test
}  // namespace zavra::viewer
