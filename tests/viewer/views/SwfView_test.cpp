// The SWF view over SWF graphics, PDF pages (delivered as SWF files) and
// background SWF layers: which file it asks for, where the content's centre
// and visible part lie, which content is a still page, and the file handed
// to the converted-SWF entity once it is there.
#include "viewer/views/SwfView.h"

#include <gtest/gtest.h>

#include "entities/XVGEntityLocal.h"
#include "tests/swf/SwfContent.h"
#include "tests/viewer/views/MediaViewWorld.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/BuiltInSymbolIds.h"

namespace zavra::viewer {
namespace swf_view_test {

using namespace test::xml;

// The asset id names the local file, so each case has its own.
std::string Graphic(const std::string& kind, const std::string& id, const std::string& more,
                    const std::string& assetId = "") {
    // An empty assetId becomes the id plus "-asset", so graphic "cached" looks for the local file
    // cached-asset.swf. Each object is 200 by 100 at image scale 1, which gives the half sizes 100
    // and 50 that the expected origins are worked out from.
    return Kind(kind, id,
                Prop("onlineAssetId", Str(assetId.empty() ? id + "-asset" : assetId)) + Prop("width", Dbl(200)) + Prop("height", Dbl(100)) +
                    Prop("imageScaleX", Dbl(1)) + Prop("imageScaleY", Dbl(1)) + more);
}

// The match is on the end of the whole name and is case-sensitive. A bare ".pdf" counts, "pdf"
// without its dot does not, and a ".pdf" inside a folder name is ignored.
TEST(SwfViewNames, OnlyALowerCasePdfExtensionMarksAPage) {
    struct Case {
        const char* name;
        bool pdf;
    };
    for (const Case& c : {Case{"slides.pdf", true}, Case{"a.b.pdf", true}, Case{"slides.PDF", false},
                          Case{"slides.pdfx", false}, Case{"pdf", false}, Case{"dir.pdf/file", false},
                          Case{"", false}, Case{".pdf", true}}) {
        EXPECT_EQ(HasPdfExtension(c.name), c.pdf) << c.name;
    }
}

// TEST_F takes the suite's name from the fixture class, so this empty subclass gives the SWF tests
// a name of their own over the shared media world.
class SwfViewTest : public test::MediaViewTest {};

TEST_F(SwfViewTest, PagesAskForTheirPageAndGraphicsForTheirMovie) {
    struct Case {
        const char* name;
        std::string objects;
        const char* requested;  // part of the fetched URL
        bool still;             // handed over as a still page
        Vector2d origin;        // content point at the object's centre
    };
    // The expected origin is the content's left and top bounds plus half the object's size: 5 +
    // 100 and 7 + 50 give {105, 57}, and -20 + 100 and -10 + 50 give {80, 40}. Bounds count only
    // as a pair: with the left one alone both are ignored, and the origin stays at {100, 50}.
    const Case cases[] = {
        {"PDF page", Graphic("zPdf", "o", Prop("onlineAssetUrl", Str("https://cdn.example/deck.pdf")) +
                                               Prop("pageNumber", "<int value=\"3\"/>") +
                                               Prop("pdfBoundsLeft", Dbl(5)) + Prop("pdfBoundsTop", Dbl(7))),
         "deck_pdf_page_3.swf", true, {105, 57}},
        {"SWF graphic from a PDF file", Graphic("zSwfGraphics", "o",
                                                Prop("onlineAssetUrl", Str("https://cdn.example/page.swf")) +
                                                    Prop("assetSourceFilename", Str("talk.pdf"))),
         "page.swf", true, {100, 50}},
        {"SWF graphic from a capitalised PDF name", Graphic("zSwfGraphics", "o",
                                                            Prop("onlineAssetUrl", Str("https://cdn.example/p.swf")) +
                                                                Prop("assetSourceFilename", Str("TALK.PDF"))),
         "p.swf", false, {100, 50}},
        {"SWF graphic with its bounds", Graphic("zSwfGraphics", "o",
                                                Prop("onlineAssetUrl", Str("https://cdn.example/b.swf")) +
                                                    Prop("swfBoundsLeft", Dbl(-20)) + Prop("swfBoundsTop", Dbl(-10))),
         "b.swf", false, {80, 40}},
        {"SWF graphic with half its bounds", Graphic("zSwfGraphics", "o",
                                                     Prop("onlineAssetUrl", Str("https://cdn.example/h.swf")) +
                                                         Prop("swfBoundsLeft", Dbl(-20))),
         "h.swf", false, {100, 50}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.objects);
        ZObject& object = *scene.FindById("o");
        // Each case its own local file: a download held for an earlier case
        // would otherwise hold this one's too.
        dynamic_cast<MediaAsset&>(object).onlineAssetId = "case" + std::to_string(++index);
        // The view is made from the object's concrete type, so the type read from the loaded scene
        // decides which of the two is passed. IsPdf must then agree with that type.
        std::unique_ptr<SwfView> view = object.GetType() == ZObjectType::Pdf
                                            ? std::make_unique<SwfView>(renderScene, Object<ZPdf>("o"))
                                            : std::make_unique<SwfView>(renderScene, Object<ZSwfGraphics>("o"));
        EXPECT_EQ(view->IsPdf(), object.GetType() == ZObjectType::Pdf);
        // The bounds are the object's size centred on zero. They are the same in every case, so
        // neither the PDF nor the SWF content bounds may move them.
        EXPECT_EQ(view->GetLocalBounds(), Rectangle(-100, -50, 200, 100));
        view->Load(assets);
        // This must be an ASSERT, since the next line reads held[0]. The count is one only because
        // each pass empties the list at its end.
        ASSERT_EQ(downloads.held.size(), 1u);
        EXPECT_NE(downloads.held[0].url.find(c.requested), std::string::npos) << downloads.held[0].url;
        const render::LiveSWFSettings& settings = view->GetContentSettings();
        EXPECT_EQ(settings.forceStatic, c.still);
        // An origin is set even for content that gives no bounds of its own.
        EXPECT_TRUE(settings.hasOrigin);
        EXPECT_EQ(settings.width, 200.0f);
        EXPECT_EQ(settings.height, 100.0f);
        // The settings hold the origin less half the object's size, which leads back to the
        // content's left and top bounds: 105 - 100 = 5 for the PDF page, -20 for the graphic with
        // both bounds, and 0 where none apply.
        EXPECT_EQ(settings.originX, float(c.origin.x - 100));
        EXPECT_EQ(settings.originY, float(c.origin.y - 50));
        // Without this the next case would find two held downloads and check the URL of the wrong
        // one.
        downloads.held.clear();
    }
}

TEST_F(SwfViewTest, AMaskedGraphicIsCentredOnItsMaskAndClippedToIt) {
    Open(Graphic("zSwfGraphics", "o", Prop("onlineAssetUrl", Str("https://cdn.example/m.swf"))));
    auto& object = Object<ZSwfGraphics>("o");
    // The mask is set before the view is made. Its centre is 20 + 60 / 2 = 50 across and 10 + 30 /
    // 2 = 25 down, and half its size gives the bounds' corner at -30, -15.
    object.mask = Rectangle(20, 10, 60, 30);
    SwfView view(renderScene, object);
    EXPECT_EQ(view.GetLocalBounds(), Rectangle(-30, -15, 60, 30)) << "the mask's size, unscaled";
    view.Load(assets);
    const render::LiveSWFSettings& settings = view.GetContentSettings();
    // The mask's centre (50, 25) sits at the object's centre; the visible
    // part keeps the whole graphic's size around it.
    EXPECT_EQ(settings.originX, 50.0f - 100.0f);
    // This gives -25, and the line above -50: the mask's centre less half of the full 200 by 100
    // graphic, not half of the mask.
    EXPECT_EQ(settings.originY, 25.0f - 50.0f);
    EXPECT_EQ(settings.width, 200.0f);
}

TEST_F(SwfViewTest, TheArrivedFileGoesToTheConvertedEntity) {
    const std::string movie = world.folder / "box.swf";
    {
        const swftest::Bytes bytes =
            swftest::MovieOf({swftest::BoxShape(1, {255, 0, 0, 255}, 0, 0, 400, 200),
                              swftest::PlaceObject({1, uint16_t{1}}), swftest::Tag(1, {})});
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before it is copied. Binary mode keeps the bytes from being
        // translated.
        std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    // The copy has to be in the package before Load runs. Its name matches the default asset id of
    // "cached" alone, so the other two graphics have to wait for their downloads.
    std::filesystem::copy_file(movie, package + "/swf/cached-asset.swf");
    Open(Graphic("zSwfGraphics", "cached", Prop("onlineAssetUrl", Str("https://cdn.example/cached.swf"))) +
         Graphic("zSwfGraphics", "later", Prop("onlineAssetUrl", Str("https://cdn.example/later.swf"))) +
         Graphic("zSwfGraphics", "failing", Prop("onlineAssetUrl", Str("https://cdn.example/failing.swf"))));
    SwfView cached(renderScene, Object<ZSwfGraphics>("cached"));
    SwfView later(renderScene, Object<ZSwfGraphics>("later"));
    SwfView failing(renderScene, Object<ZSwfGraphics>("failing"));
    // The cast is unchecked and relies on the fixture's render scene making local entities. A job
    // id of 0 means that no conversion has been started.
    auto xvg = [](const SwfView& v) { return static_cast<render::XVGEntityLocal*>(v.GetXVGEntity()); };
    for (SwfView* v : {&cached, &later, &failing}) v->Load(assets);
    EXPECT_NE(xvg(cached)->GetJobId(), 0) << "the package's file is converted at once";
    EXPECT_TRUE(Object<ZSwfGraphics>("cached").boundsChanged);
    EXPECT_EQ(xvg(later)->GetJobId(), 0);
    // Downloads are finished by a part of their URL, so this one can end before the earlier
    // "later.swf". It must start no conversion and leave the object's bounds unmarked.
    ASSERT_TRUE(downloads.Finish("failing.swf", ""));
    EXPECT_EQ(xvg(failing)->GetJobId(), 0);
    EXPECT_FALSE(Object<ZSwfGraphics>("failing").boundsChanged);
    // The job id was still 0 above, so a nonzero one now can only come from this file's arrival.
    ASSERT_TRUE(downloads.Finish("later.swf", movie));
    EXPECT_NE(xvg(later)->GetJobId(), 0);
}

TEST_F(SwfViewTest, BuiltInSymbolsComeFromTheSharedSymbolsFolder) {
    const std::string movie = world.folder / "symbol.swf";
    {
        const swftest::Bytes bytes = swftest::MovieOf({swftest::BoxShape(1, {0, 0, 255, 255}, 0, 0, 200, 200),
                                                       swftest::PlaceObject({1, uint16_t{1}}), swftest::Tag(1, {})});
        std::ofstream(movie, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     std::streamsize(bytes.size()));
    }
    // The shared library holds both files; only the built-in id is looked
    // for there.
    const std::string symbols = world.folder / "downloads/symbols";
    // copy_file does not create missing folders, so the symbols folder has to exist first.
    std::filesystem::create_directories(symbols);
    std::filesystem::copy_file(movie, symbols + "/112094864.swf");
    std::filesystem::copy_file(movie, symbols + "/112094866.swf");
    // The asset id is also part of the URL, so a held download shows which of the two graphics
    // asked for it.
    const auto graphic = [](const std::string& id, const std::string& assetId) {
        return Kind("zSwfGraphics", id,
                    Prop("onlineAssetId", Str(assetId)) + Prop("onlineAssetUrl", Str("https://cdn.example/" + assetId + ".swf")) +
                        Prop("width", Dbl(10)) + Prop("height", Dbl(10)) + Prop("imageScaleX", Dbl(1)) +
                        Prop("imageScaleY", Dbl(1)));
    };
    Open(graphic("symbol", "112094864") + graphic("other", "112094866"));
    SwfView symbol(renderScene, Object<ZSwfGraphics>("symbol"));
    SwfView other(renderScene, Object<ZSwfGraphics>("other"));
    symbol.Load(assets);
    other.Load(assets);
    EXPECT_NE(static_cast<render::XVGEntityLocal*>(symbol.GetXVGEntity())->GetJobId(), 0)
        << "found among the shared symbols at once";
    // Its file lies in the shared folder too, so a job id of 0 shows that the id decides, not
    // whether a file is there.
    EXPECT_EQ(static_cast<render::XVGEntityLocal*>(other.GetXVGEntity())->GetJobId(), 0);
    // One held download settles both graphics: the built-in symbol asked for nothing, and the
    // other did. It also guards the held[0] below.
    ASSERT_EQ(downloads.held.size(), 1u) << "the other id is fetched into the package";
    EXPECT_NE(downloads.held[0].url.find("112094866.swf"), std::string::npos);
}

}  // namespace swf_view_test
}  // namespace zavra::viewer
