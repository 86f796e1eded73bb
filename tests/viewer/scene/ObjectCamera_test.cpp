// What a camera frames for one object (a chapter with its descendants but
// not its covers or baseline, then padded), the camera itself (the default
// camera and "not framed" for objects no camera can show), and the scene's
// padded and overview bounds. Expected rectangles are worked out by hand
// from the placements below.
#include "viewer/scene/ObjectCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "SceneDocument.h"
#include "foundation/StringFormat.h"
#include "viewer/scene/Scene.h"

namespace zavra::viewer {
namespace object_camera_test {

using namespace test::xml;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectRect(const Rectangle& got, const Rectangle& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.width, want.width, 1e-9);
    EXPECT_NEAR(got.height, want.height, 1e-9);
}

std::string Frame(const std::string& id, double size, bool chapter = false) {
    std::string more = Prop("width", Dbl(size)) + Prop("height", Dbl(size));
    if (chapter) more += "<xFields><xField name=\"isChapter\"><xBool value=\"true\"/></xField></xFields>";
    return Kind("zRectangleFrame", id, more);
}

// A chapter (100 x 100) whose tree is set up by each test: children a and b,
// a's child g, a cover and a baseline, each a square frame of its own size.
struct ChapterScene {
    test::SessionDocument opened;
    Scene scene;
    ZObject* chapter;
    ZObject* a;
    ZObject* b;
    ZObject* g;
    ZObject* cover;
    ZObject* baseline;

    explicit ChapterScene(bool withStructure = true)
        : opened(test::OpenXml(Document(Frame("chapter", 100, true) + Frame("a", 20) + Frame("b", 10) +
                                        Frame("g", 10) + Frame("cover", 40) + Frame("baseline", 30)))) {
        scene.Load(*opened.document);
        chapter = scene.FindEntity("chapter");
        a = scene.FindEntity("a");
        b = scene.FindEntity("b");
        g = scene.FindEntity("g");
        cover = scene.FindEntity("cover");
        baseline = scene.FindEntity("baseline");
        for (ZObject* o : scene.GetEntities()) o->padding = 1.0;
        chapter->SetChildren({a, b, cover, baseline});
        for (ZObject* child : chapter->GetChildren()) child->SetParent(chapter);
        a->SetChildren({g});
        g->SetParent(a);
        chapter->SetCovers({cover});
        if (withStructure) chapter->SetSmartStructure(Structure());
    }

    SmartStructureInfo Structure() const {
        SmartStructureInfo structure;
        structure.children = {a, b};
        structure.baseline = baseline;
        return structure;
    }
};

TEST(FocusBounds, AChapterWithAStructureFramesItsDescendantsButNotCoversOrBaseline) {
    ChapterScene s;
    ASSERT_TRUE(s.chapter->IsChapter());
    s.a->localToWorld = Transform2D(150, 0, 1, 0);      // 140..160 x -10..10
    s.g->localToWorld = Transform2D(0, -300, 1, 0);     // -5..5 x -305..-295
    s.b->localToWorld = Transform2D(0, 0, 1, 0);        // inside the chapter
    s.cover->localToWorld = Transform2D(-500, 0, 1, 0);  // left out
    s.baseline->localToWorld = Transform2D(0, 400, 1, 0);  // left out
    ExpectRect(GetFocusBounds(*s.chapter), {-50, -305, 210, 355});

    // Padding scales the framed rectangle about its centre.
    s.chapter->padding = 2.0;
    ExpectRect(GetFocusBounds(*s.chapter), {-155, -482.5, 420, 710});

    // Without a structure, or when not a chapter, only the object itself,
    // in its own coordinates.
    s.a->SetSmartStructure(s.Structure());
    ASSERT_FALSE(s.a->IsChapter());
    ExpectRect(GetFocusBounds(*s.a), {-10, -10, 20, 20});
    ChapterScene plain(false);
    plain.a->localToWorld = Transform2D(150, 0, 1, 0);
    plain.chapter->padding = 1.5;
    ExpectRect(GetFocusBounds(*plain.chapter), {-75, -75, 150, 150});
}

TEST(FocusBounds, DescendantsAreMappedIntoTheChaptersOwnCoordinates) {
    ChapterScene s;
    const double quarter = std::numbers::pi / 2;
    // The chapter at (1000, 500), twice as large and turned a quarter; a at
    // world (1000, 700) turned and scaled alike, so 100 units along the
    // chapter's own x axis with no turn of its own there.
    s.chapter->localToWorld = Transform2D(1000, 500, 2, quarter);
    s.a->localToWorld = Transform2D(1000, 700, 2, quarter);
    s.g->localToWorld = Transform2D(1000, 500, 2, quarter);
    s.b->localToWorld = Transform2D(1000, 500, 2, quarter);
    // A cover far away does not count; a descendant placed by a transform
    // that is not a number adds nothing instead of spoiling the bounds.
    s.cover->localToWorld = Transform2D(-1e6, 0, 1, 0);
    s.baseline->localToWorld = Transform2D(1e6, 0, 1, 0);
    s.g->localToWorld = Transform2D(kNaN, 0, 1, 0);
    ExpectRect(GetFocusBounds(*s.chapter), {-50, -50, 160, 100});

    bool framed = false;
    const Camera camera = GetObjectCamera(*s.chapter, IntRect{0, 0, 100, 100}, &framed);
    EXPECT_TRUE(framed);
    // The centre of the framed rectangle, (30, 0) in the chapter's own
    // coordinates, is (1000, 560) in the world; the camera turns against
    // the chapter and shows all of it in the square viewport.
    EXPECT_NEAR(camera.x, 1000, 1e-9);
    EXPECT_NEAR(camera.y, 560, 1e-9);
    EXPECT_NEAR(camera.rotation, 270.0f, 1e-4);
    EXPECT_NEAR(camera.width, camera.height, 1e-9);
    EXPECT_NEAR(camera.width, 320, 1e-9);
}

TEST(ObjectCamera, ObjectsNoCameraCanShowGetTheDefaultCameraAndFalse) {
    struct Case {
        const char* name;
        Transform2D placement;
        double padding;
    };
    const Case cases[] = {
        {"scale 0", {10, 20, 0, 0}, 1},
        {"scale not a number", {10, 20, kNaN, 0}, 1},
        {"infinite scale", {10, 20, kInf, 0}, 1},
        {"negative scale", {10, 20, -1, 0}, 1},
        {"position not a number", {kNaN, 20, 1, 0}, 1},
        {"infinite position", {kInf, 20, 1, 0}, 1},
        {"angle not a number", {10, 20, 1, kNaN}, 1},
        {"a padding that overflows the framing", {10, 20, 1, 0}, 1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChapterScene s;
        s.b->localToWorld = c.placement;
        s.b->padding = c.padding;
        bool framed = true;
        const Camera camera = GetObjectCamera(*s.b, IntRect{0, 0, 160, 90}, &framed);
        EXPECT_FALSE(framed);
        EXPECT_EQ(camera, Camera());
        EXPECT_EQ(GetObjectCamera(*s.b, IntRect{0, 0, 160, 90}), Camera());
    }
    // A plain object in a wide viewport: its centre, upright, wide enough
    // for the viewport's shape and tall enough for the object.
    ChapterScene s;
    s.b->localToWorld = Transform2D(10, 20, 3, 0);
    s.b->padding = kNaN;  // a padding that is not a number frames unpadded
    bool framed = false;
    const Camera camera = GetObjectCamera(*s.b, IntRect{0, 0, 160, 90}, &framed);
    EXPECT_TRUE(framed);
    EXPECT_EQ(camera.GetCenter(), Vector2d(10, 20));
    EXPECT_EQ(camera.rotation, 0.0f);
    EXPECT_NEAR(camera.height, 30, 1e-9);
    EXPECT_NEAR(camera.width, 30 * 16.0 / 9.0, 1e-9);
}

TEST(ScaleAboutCentre, ScalesAroundTheCentreAndLeavesZeroAndNonFiniteFactors) {
    struct Case {
        double factor;
        Rectangle expected;
    };
    const Case cases[] = {
        {2, {-10, -25, 40, 50}}, {0.5, {5, -6.25, 10, 12.5}}, {1, {0, -12.5, 20, 25}},
        {0, {0, -12.5, 20, 25}}, {kNaN, {0, -12.5, 20, 25}},  {kInf, {0, -12.5, 20, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.factor);
        Rectangle r(0, -12.5, 20, 25);
        ScaleAboutCentre(r, c.factor);
        ExpectRect(r, c.expected);
    }
}

// Squares of 100 at the given places with the given paddings.
struct PaddedCase {
    const char* name;
    std::vector<std::pair<Transform2D, double>> objects;
    Rectangle padded;
};

TEST(SceneBounds, PaddedBoundsScaleEachObjectByItsOwnPadding) {
    const PaddedCase cases[] = {
        {"no objects", {}, {0, 0, 0, 0}},
        {"padding 2", {{{0, 0, 1, 0}, 2}}, {-100, -100, 200, 200}},
        {"padding 0 counts the plain bounds", {{{0, 0, 1, 0}, 0}}, {-50, -50, 100, 100}},
        // The first object is padded like the others, whatever its place.
        {"first object shrunk", {{{0, 0, 1, 0}, 0.5}, {{500, 0, 1, 0}, 1}}, {-25, -50, 575, 100}},
        {"second object grown", {{{0, 0, 1, 0}, 1}, {{500, 0, 1, 0}, 3}}, {-50, -150, 700, 300}},
        {"an object scaled by infinity is left out", {{{0, 0, kInf, 0}, 1}, {{500, 0, 1, 0}, 1}},
         {450, -50, 100, 100}},
    };
    for (const PaddedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string objects;
        for (size_t i = 0; i < c.objects.size(); ++i) objects += Frame("o" + std::to_string(i), 100);
        const test::SessionDocument opened = test::OpenXml(Document(objects));
        Scene scene;
        scene.Load(*opened.document);
        for (size_t i = 0; i < c.objects.size(); ++i) {
            scene.GetEntities()[i]->localToWorld = c.objects[i].first;
            scene.GetEntities()[i]->padding = c.objects[i].second;
        }
        scene.RebuildIndex();
        ExpectRect(scene.GetPaddedBounds(), c.padded);
    }
}

TEST(SceneBounds, CachesFollowMovesReportedToTheIndex) {
    const test::SessionDocument opened = test::OpenXml(Document(Frame("o", 100)));
    Scene scene;
    scene.Load(*opened.document);
    ZObject* o = scene.GetEntities()[0];
    o->padding = 2;
    scene.RebuildIndex();
    ExpectRect(scene.GetPaddedBounds(), {-100, -100, 200, 200});
    o->localToWorld = Transform2D(1000, 0, 1, 0);
    o->boundsChanged = true;
    scene.Update();
    ExpectRect(scene.GetBounds(), {950, -50, 100, 100});
    ExpectRect(scene.GetPaddedBounds(), {900, -100, 200, 200});
}

TEST(SceneBounds, OverviewBoundsAddTheSixteenByNineBoxOfTheMinimumScale) {
    struct Case {
        const char* name;
        std::string objects;
        std::string minimumScale;  // empty: none
        Rectangle overview;
    };
    const auto scaleAt = [](double x, double y, double scale, double rotation) {
        return StringFormat("<transform2D x=\"%.17g\" y=\"%.17g\" scale=\"%.17g\" rotation=\"%.17g\"/>", x, y,
                            scale, rotation);
    };
    const Case cases[] = {
        {"empty scene: the origin and the box", "", scaleAt(100, 50, 10, 0), {0, 0, 180, 95}},
        {"box inside the objects", Frame("o", 100), scaleAt(0, 0, 1, 0), {-50, -50, 100, 100}},
        {"box beside the objects", Frame("o", 100), scaleAt(200, 0, 10, 0), {-50, -50, 330, 100}},
        {"a turned box", "", scaleAt(0, 0, 1, std::numbers::pi / 2), {-4.5, -8, 9, 16}},
        {"no minimum scale", Frame("o", 100), "", {-50, -50, 100, 100}},
        {"a box too large for doubles adds nothing", Frame("o", 100), scaleAt(0, 0, 1e308, 0), {-50, -50, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string overview =
            c.minimumScale.empty() ? "" : Prop("overview", "<overview>" + Prop("minimumScale", c.minimumScale) + "</overview>");
        const test::SessionDocument opened = test::OpenXml(Document(c.objects, overview));
        Scene scene;
        EXPECT_EQ(scene.GetOverviewBounds(), Rectangle());
        scene.Load(*opened.document);
        scene.RebuildIndex();
        ExpectRect(scene.GetOverviewBounds(), c.overview);
    }
}

}  // namespace object_camera_test
}  // namespace zavra::viewer
