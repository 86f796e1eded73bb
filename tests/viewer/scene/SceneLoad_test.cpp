// Loading a scene from documents written in the tests: the type code and
// class of every canvas kind, parents, children, covers, smart structures,
// visibility and draw order, what is logged for a broken document, and the
// listeners across reloads.
#include <gtest/gtest.h>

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

std::string Describe(const ZObject& object) {
    std::ostringstream out;
    out << object;
    return out.str();
}

TEST(SceneLoad, EveryCanvasKindGetsItsTypeAndClass) {
    struct Case {
        const char* element;
        ZObjectType type;
        const char* text;
        bool container;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The two kinds with a mandatory field of their own.
        std::string more;
        if (std::string(c.element) == "zVideo") more = Prop("videoType", Str("youtube"));
        if (std::string(c.element) == "zShape") more = Prop("shapeType", "<xEnum type=\"shapeType\" value=\"oval\"/>");
        test::SessionDocument opened = test::OpenXml(Document(Kind(c.element, "o", more)));
        Scene scene;
        scene.Load(*opened.document);
        ASSERT_EQ(scene.GetEntities().size(), 1u);
        const ZObject* object = scene.GetEntities()[0];
        EXPECT_EQ(object->GetType(), c.type);
        EXPECT_TRUE(c.isClass(object));
        EXPECT_EQ(Describe(*object), c.text);
        EXPECT_EQ(object->CanHaveChildren(), c.container);
        EXPECT_EQ(object->GetKind(), SceneEntity::kViewerObject);
        EXPECT_EQ(object->drawOrder, 1000);
        EXPECT_EQ(scene.FindEntity("o"), object);
        EXPECT_TRUE(object->transformChanged);
    }
}

}  // namespace scene_load_test
}  // namespace zavra::viewer
