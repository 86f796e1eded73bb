// The local bounds of every kind of scene object and the content its media
// kinds carry: sizes, masks and scales of pictures, video kinds, groups
// grown from their children's world bounds, asset strings, optional values,
// and the text copy that later document changes do not reach.
#include <gtest/gtest.h>

#include <cmath>

#include "SceneDocument.h"
#include "text/Text.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZFrameObjects.h"
#include "viewer/scene/ZMediaObjects.h"
#include "zdom2/types/ZText.h"

namespace zavra::viewer {
namespace zobject_bounds_test {

using namespace test::xml;

// The position 7, 9 is fixed and off the origin, so bounds that took it over from the mask would
// miss the centred boxes expected below. std::to_string writes six decimals, 40 becoming
// "40.000000", which loses nothing for the whole numbers passed here.
std::string Mask(double w, double h) {
    return Prop("mask", "<rectangle x=\"7\" y=\"9\" w=\"" + std::to_string(w) + "\" h=\"" + std::to_string(h) + "\"/>");
}

// Size and scale differ per axis so that a mix-up shows: 200 * 0.5 by 100 * 2 gives 100 x 200,
// while swapped scales would give 400 x 50.
const std::string kPicture = Prop("width", Dbl(200)) + Prop("height", Dbl(100)) + Prop("imageScaleX", Dbl(0.5)) +
                             Prop("imageScaleY", Dbl(2));

TEST(ZObjectBounds, EachKindCentresItsSizeOnItsOrigin) {
    struct Case {
        const char* name;
        // Every case uses the same id, so the loop needs a new document and a new scene for each.
        std::string object;  // with the id "o"
        Rectangle bounds;
    };
    // A placement with position, scale and angle all set. Local bounds must ignore it: the 100 x
    // 50 square stays at -50, -25, 100, 50 although its scale is 3.
    const std::string turned = Transform(300, -20, 3, 1.2);
    // A mask replaces the picture's own size. For images and PDF pages the picture scales then
    // apply to it, 40 * 0.5 by 20 * 2 giving 20 x 40 centred at -10, -20; a SWF graphic keeps the
    // mask's 40 x 20. Without a mask the scales count for the SWF graphic too. Video sizes depend
    // on the type alone, and an unknown type gets the same 320 x 240 as a hosted video.
    const Case cases[] = {
        {"square, whatever its transform", Kind("zSquare", "o", turned + Prop("width", Dbl(100)) + Prop("height", Dbl(50))),
         {-50, -25, 100, 50}},
        {"circle", Kind("zCircle", "o", turned + Prop("radius", Dbl(5))), {-5, -5, 10, 10}},
        {"zoom area", Kind("zZoomArea", "o", Prop("width", Dbl(8)) + Prop("height", Dbl(6))), {-4, -3, 8, 6}},
        {"placeholder", Kind("zPlaceholder", "o", Prop("width", Dbl(30)) + Prop("height", Dbl(10))), {-15, -5, 30, 10}},
        {"image without a mask", Kind("zImage", "o", kPicture), {-50, -100, 100, 200}},
        {"image with a mask: its size, scaled", Kind("zImage", "o", kPicture + Mask(40, 20)), {-10, -20, 20, 40}},
        {"PDF page with a mask", Kind("zPdf", "o", kPicture + Mask(40, 20)), {-10, -20, 20, 40}},
        {"SWF graphic without a mask", Kind("zSwfGraphics", "o", kPicture), {-50, -100, 100, 200}},
        {"SWF graphic with a mask: not scaled", Kind("zSwfGraphics", "o", kPicture + Mask(40, 20)), {-20, -10, 40, 20}},
        {"hosted video", Kind("zVideo", "o", Prop("videoType", Str("youtube"))), {-160, -120, 320, 240}},
        {"local video", Kind("zVideo", "o", Prop("videoType", Str("video"))), {-240, -135, 480, 270}},
        {"sound", Kind("zVideo", "o", Prop("videoType", Str("sound"))), {-160, -120, 320, 240}},
        {"unknown video type", Kind("zVideo", "o", Prop("videoType", Str("webcast"))), {-160, -120, 320, 240}},
        {"marker without points", Kind("zMarker", "o"), {0, 0, 0, 0}},
        {"line: its view gives the bounds", Kind("zLine", "o", Prop("startEndDistance", Dbl(50))), {0, 0, 0, 0}},
        {"text: its view gives the bounds", Kind("zText", "o"), {0, 0, 0, 0}},
        {"group without children", Kind("zGroup", "o", turned), {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the scene, so it is destroyed after it and the document outlives the
        // scene objects made from it.
        test::SessionDocument opened = test::OpenXml(Document(c.object));
        Scene scene;
        scene.Load(*opened.document);
        // Ends the whole test, later cases included, because the next line dereferences the
        // result.
        ASSERT_NE(scene.FindEntity("o"), nullptr);
        EXPECT_EQ(scene.FindEntity("o")->GetBounds(), c.bounds);
    }
}

// A group's bounds follow its children's world bounds, moved by the group's
// position and divided by its scale about their own centre; the angle is not
// used.
TEST(ZObjectBounds, GroupsGrowFromTheirChildrensWorldBounds) {
    struct Case {
        const char* name;
        Transform2D group;
        // One or two entries: the group below refers to c0, or to c0 and c1. A third square would
        // be created but not be a child, and an empty list would name two absent objects.
        std::vector<Transform2D> children;  // 4 x 4 squares
        Rectangle bounds;
    };
    // First case: the child covers 10..14 by 0..4 in the world. Less the group's position 10, 0
    // that is 0..4 by 0..4 with its centre at 2, 2, and halving about that centre gives 1..3 on
    // both axes; halving about the origin would give 0..2. Second case: 0..4 by 0..4 joined with
    // 8..12 by 18..22 gives 12 x 22, untouched by the angle 0.7. Third case: scale 2 makes the
    // child 8 x 8 around 5, 5, which is the group's own position, hence -4..4.
    const Case cases[] = {
        {"one child, moved and halved", {10, 0, 2, 0}, {{12, 2, 1, 0}}, {1, 1, 2, 2}},
        {"two children, turned group", {0, 0, 1, 0.7}, {{2, 2, 1, 0}, {10, 20, 1, 0}}, {0, 0, 12, 22}},
        {"scaled children", {5, 5, 1, 0}, {{5, 5, 2, 0}}, {-4, -4, 8, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group is written ahead of its children, so the expected bounds also need references
        // to later objects to be resolved by the time they are read.
        std::string objects = Kind("zGroup", "g",
                                   Transform(c.group.x, c.group.y, c.group.scale, c.group.angle) +
                                       Prop("children", c.children.size() == 1 ? Refs({"c0"}) : Refs({"c0", "c1"})));
        // The index makes the ids c0 and c1 that the group's references name.
        for (size_t i = 0; i < c.children.size(); ++i) {
            const Transform2D& t = c.children[i];
            objects += Kind("zSquare", "c" + std::to_string(i),
                            Transform(t.x, t.y, t.scale, t.angle) + Prop("width", Dbl(4)) + Prop("height", Dbl(4)));
        }
        test::SessionDocument opened = test::OpenXml(Document(objects));
        Scene scene;
        scene.Load(*opened.document);
        const Rectangle b = scene.FindEntity("g")->GetBounds();
        // A tolerance, since the bounds pass through rotation and division and may be off by
        // rounding.
        EXPECT_NEAR(b.x, c.bounds.x, 1e-9);
        EXPECT_NEAR(b.y, c.bounds.y, 1e-9);
        EXPECT_NEAR(b.width, c.bounds.width, 1e-9);
        EXPECT_NEAR(b.height, c.bounds.height, 1e-9);
    }
}

// Scale 0 would divide the children's bounds by zero; the group keeps the
// empty bounds, so its world bounds stay a point at its position.
TEST(ZObjectBounds, AGroupScaledToNothingKeepsFiniteBounds) {
    // The child covers 1..5 on both axes, so its bounds are not empty and a plain division by the
    // group's scale would give infinite sizes.
    test::SessionDocument opened = test::OpenXml(
        Document(Kind("zGroup", "g", Transform(7, 8, 0, 0) + Prop("children", Refs({"c"}))) +
                 Kind("zSquare", "c", Transform(3, 3, 1, 0) + Prop("width", Dbl(4)) + Prop("height", Dbl(4)))));
    Scene scene;
    scene.Load(*opened.document);
    const ZObject* g = scene.FindEntity("g");
    EXPECT_EQ(g->GetBounds(), Rectangle());
    EXPECT_EQ(g->GetWorldBounds(), Rectangle(7, 8, 0, 0));
}

TEST(ZObjectContent, MediaCarryTheirAssetsGeometryAndFlags) {
    // These strings go to one image; the second image has none of them, which shows what absent
    // properties turn into.
    const std::string assets = Prop("assetSourceFilename", Str("photo.jpg")) + Prop("offlineAssetId", Str("off-1")) +
                               Prop("onlineAssetId", Str("1001")) + Prop("onlineAssetUrl", Str("http://a.example/p.png"));
    // The two SWF bounds differ on purpose: one holds a number, the other is present but holds an
    // explicit nothing, which must load as an empty optional and not as 0.
    test::SessionDocument opened = test::OpenXml(Document(
        Kind("zImage", "full", assets + kPicture + Mask(40, 20) + Prop("isFlipped", Bool(true))) +
        Kind("zImage", "bare") +
        Kind("zSwfGraphics", "swf", Prop("swfBoundsLeft", Dbl(-5)) + Prop("swfBoundsTop", "<nothing/>")) +
        Kind("zPdf", "pdf", Prop("isFlipped", Bool(true)) + Prop("pageNumber", "<int value=\"4\"/>") +
                                Prop("pdfBoundsLeft", Dbl(1.5)) + Prop("pdfBoundsTop", Dbl(2.5)) +
                                Prop("transparent", Bool(true))) +
        Kind("zVideo", "video", Prop("videoType", Str("vimeo")) + Prop("onlineAssetUrl", Str("http://v.example/1"))) +
        Kind("zText", "text", Prop("isPlaceholder", Bool(true)))));
    Scene scene;
    scene.Load(*opened.document);

    const auto* full = dynamic_cast<const ZImage*>(scene.FindEntity("full"));
    EXPECT_EQ(full->assetSourceFilename, "photo.jpg");
    EXPECT_EQ(full->offlineAssetId, "off-1");
    EXPECT_EQ(full->onlineAssetId, "1001");
    EXPECT_EQ(full->onlineAssetUrl, "http://a.example/p.png");
    // Size, scales and mask are kept as the document gives them. The scaling happens in GetBounds,
    // so the width stays 200 here and the mask keeps its position 7, 9.
    EXPECT_EQ(full->width, 200);
    EXPECT_EQ(full->height, 100);
    EXPECT_EQ(full->imageScaleX, 0.5);
    EXPECT_EQ(full->imageScaleY, 2);
    // Must stop the test on failure, as dereferencing an empty optional is undefined.
    ASSERT_TRUE(full->mask.has_value());
    EXPECT_EQ(*full->mask, Rectangle(7, 9, 40, 20));
    EXPECT_TRUE(full->IsFlipped());
    EXPECT_FALSE(full->isPlaceholder);

    // Absent strings load as empty ones, an absent mask as no value and an absent flag as false.
    const auto* bare = dynamic_cast<const ZImage*>(scene.FindEntity("bare"));
    EXPECT_EQ(bare->onlineAssetUrl, "");
    EXPECT_EQ(bare->assetSourceFilename, "");
    EXPECT_FALSE(bare->mask.has_value());
    EXPECT_FALSE(bare->IsFlipped());

    const auto* swf = dynamic_cast<const ZSwfGraphics*>(scene.FindEntity("swf"));
    EXPECT_EQ(swf->swfBoundsLeft, std::optional<double>(-5));
    EXPECT_FALSE(swf->swfBoundsTop.has_value());

    const auto* pdf = dynamic_cast<const ZPdf*>(scene.FindEntity("pdf"));
    EXPECT_TRUE(pdf->IsFlipped());
    EXPECT_EQ(pdf->pageNumber, 4);
    EXPECT_EQ(pdf->pdfBoundsLeft, 1.5);
    EXPECT_EQ(pdf->pdfBoundsTop, 2.5);
    EXPECT_TRUE(pdf->transparent);

    const auto* video = dynamic_cast<const ZVideo*>(scene.FindEntity("video"));
    EXPECT_EQ(video->videoType, "vimeo");
    EXPECT_EQ(video->onlineAssetUrl, "http://v.example/1");
    EXPECT_FALSE(video->IsFlipped());
    EXPECT_TRUE(video->IsVisible());

    // The placeholder flag hides the text, while the video above, which has no such flag, loads
    // visible.
    const auto* text = dynamic_cast<const ZText*>(scene.FindEntity("text"));
    EXPECT_TRUE(text->isPlaceholder);
    EXPECT_FALSE(text->IsVisible());
}

TEST(ZObjectContent, TextIsACopyTheDocumentNoLongerReaches) {
    test::SessionDocument opened = test::OpenXml(Document(Kind(
        "zText", "t", Prop("text", "<text><p><span>Hello</span></p><p><span>world</span></p><width>200</width></text>"))));
    Scene scene;
    scene.Load(*opened.document);
    const auto* text = dynamic_cast<const ZText*>(scene.FindEntity("t"));
    ASSERT_NE(text->text, nullptr);
    // A string of its own, taken before the document changes, so it can serve as the yardstick
    // afterwards.
    const std::u32string before = text->text->GetPlainText();
    // The document's own object behind the scene object; changing it is what the copy must
    // withstand.
    const auto* live = dynamic_cast<zdom2::ZText*>(text->GetDocumentObject().get());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(before, live->GetText().GetPlainText());
    // Guards the comparison above, which two empty texts would pass as well.
    EXPECT_NE(before.find(U"Hello"), std::u32string::npos);
    EXPECT_EQ(text->text->GetWidth(), 200);
    // Shared with whoever takes a share; a later document change stays out.
    const std::shared_ptr<Text> share = text->text;
    // The cast drops a const that comes from the pointer's declaration; the object itself was
    // reached through a pointer to non-const, so changing it is allowed.
    const_cast<zdom2::ZText*>(live)->SetText(Text());
    EXPECT_EQ(share->GetPlainText(), before);
    // The two owners are the scene object and the local share. The document holds none, and the
    // scene object has not swapped its text for another, which would leave the counts lower.
    EXPECT_EQ(text->text.use_count(), 2);
}

TEST(ZObjectContent, RectangleFrameCornersFollowTheStyleOfTheirClass) {
    // Builds one style declaration: a selector of the form kind.class and the corner radius it
    // sets.
    auto block = [](const char* selector, double radius) {
        return std::string("<styleDeclaration><styleBlock><styleBlock><radius><double value=\"") +
               std::to_string(radius) + "\"/></radius></styleBlock></styleBlock><styleSelector><simpleSelector value=\"" +
               selector + "\"/></styleSelector></styleDeclaration>";
    };
    // Two radii, so a fixed default cannot pass. Both are exact in binary and in the six decimals
    // of std::to_string, so they can be compared without a tolerance.
    for (double radius : {4.0, 12.5}) {
        SCOPED_TRACE(radius);
        // Both declarations stand in one document. If the first always won, the flat frame would
        // get the round radius; if the last did, the round frame would get 0.
        const std::string style = "<documentStyle><documentStyle><styleDeclarations><array>" +
                                  block("zRectangleFrame.round", radius) + block("zRectangleFrame.flat", 0) +
                                  "</array></styleDeclarations></documentStyle></documentStyle>";
        test::SessionDocument opened = test::OpenXml(Document(
            Kind("zRectangleFrame", "r", Prop("styleClasses", "<array><token value=\"round\"/></array>")) +
                Kind("zRectangleFrame", "f", Prop("styleClasses", "<array><token value=\"flat\"/></array>")),
            style));
        Scene scene;
        scene.Load(*opened.document);
        // The qualified name picks the member of the HasRadius base explicitly.
        EXPECT_EQ(dynamic_cast<const ZRectangleFrame*>(scene.FindEntity("r"))->HasRadius::radius, radius);
        EXPECT_EQ(dynamic_cast<const ZRectangleFrame*>(scene.FindEntity("f"))->HasRadius::radius, 0);
    }
}

}  // namespace zobject_bounds_test
}  // namespace zavra::viewer
