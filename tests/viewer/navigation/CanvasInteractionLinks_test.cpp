// A click on a link in a text opens it through the host, found by the text
// view under the pointer; a click on the text's ordinary words passes on to
// what lies beneath. The text is laid out for real (DejaVu Sans) and the
// pointer placed on the glyph boxes the view reports.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "entities/EntityKinds.h"
#include "foundation/HostInterface.h"
#include "foundation/platform/Event.h"
#include "render/glyphs/RendererFontManager.h"
#include "text/FontManager.h"
#include "render/scene/SceneLocal.h"
#include "tests/viewer/navigation/RecordingNavigationSystem.h"
#include "tests/viewer/scene/SceneDocument.h"
#include "tests/viewer/views/LinkRecordingHost.h"
#include "viewer/navigation/CameraController.h"
#include "viewer/navigation/CanvasInteraction.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZMediaObjects.h"
#include "viewer/views/TextView.h"

namespace zavra::viewer {
namespace canvas_links_test {

using namespace test::xml;

using OpenedLinks = test::LinkRecordingHost;

class LinkClicks : public ::testing::Test {
protected:
    void SetUp() override {
        entities::RegisterEntityKinds();
        FontManager& fontManager = fonts_.GetFontManager();
        fontManager.SetFontDirectory("/usr/share/fonts/truetype/dejavu/");
        fontManager.SetFontSource("DejaVuSans.ttf", FontFaceId("DejaVu Sans", 0), "");
        fontManager.SetFontClass("body", FontFaceId("DejaVu Sans", 0));
        renderScene_ = std::make_shared<render::SceneLocal>(render::SceneResources{nullptr, &fonts_});
        HostInterface::Register([host = host_] { return std::shared_ptr<detail::Service>(host); });
    }
    void TearDown() override { HostInterface::Register([] { return std::shared_ptr<detail::Service>(); }); }

    // The text at (200, 100) over a hosted video at the same place.
    void Open(const std::string& words) {
        const std::string text = Prop("text", "<text><p><span size=\"24\">" + words + "</span></p><width>-1</width></text>");
        opened_ = test::OpenXml(Document(
            Kind("zVideo", "v", Transform(200, 100, 1, 0) + Prop("videoType", Str("youtube"))) +
            Kind("zText", "t", Transform(200, 100, 1, 0) + text)));
        scene_.Load(*opened_.document);
        scene_.RebuildIndex();
        auto* object = dynamic_cast<ZText*>(scene_.FindById("t"));
        ASSERT_NE(object, nullptr);
        view_ = std::make_unique<TextView>(renderScene_, *object);
        scene_.RebuildIndex();  // with the laid-out bounds
        controller_.SetViewport({0, 0, 1000, 1000});
        controller_.SetCamera(Camera({0, 0}, 0, 1000, 1000));  // pixel = canvas + 500
        interaction_ = std::make_unique<CanvasInteraction>(scene_, controller_, navigation_);
    }
    // A single click at the canvas point (text-local point + the text's place).
    void ClickAt(double localX, double localY) {
        for (uint64_t type : {platform::EventType::MouseDown, platform::EventType::MouseUp}) {
            platform::Event e;
            e.type = type;
            e.mouse.x = static_cast<int>(std::lround(200 + localX + 500));
            e.mouse.y = static_cast<int>(std::lround(100 + localY + 500));
            e.clicks = 1;
            e.button = 1;
            interaction_->HandleEvent(e);
        }
    }

    std::shared_ptr<OpenedLinks> host_ = std::make_shared<OpenedLinks>();
    render::RendererFontManager fonts_;
    std::shared_ptr<render::SceneLocal> renderScene_;
    test::SessionDocument opened_;
    Scene scene_;
    std::unique_ptr<TextView> view_;
    CameraController controller_;
    test::RecordingNavigationSystem navigation_;
    std::unique_ptr<CanvasInteraction> interaction_;
};

TEST_F(LinkClicks, ALinkOpensAndOrdinaryWordsPassTheClickOn) {
    Open("Go http://ab.cd/efgh");
    const std::vector<TextView::LinkGlyph>& glyphs = view_->GetLinkGlyphs();
    ASSERT_FALSE(glyphs.empty());
    // The middle of the link's glyphs: the link opens; nothing flies.
    const Rectangle& middle = glyphs[glyphs.size() / 2].rect;
    ClickAt(middle.x + middle.width / 2, middle.y + middle.height / 2);
    EXPECT_EQ(host_->opened, (std::vector<std::string>{"http://ab.cd/efgh"}));
    EXPECT_TRUE(navigation_.calls.empty());
    // "Go", left of the link: no link, so the click reaches the video below.
    const Rectangle& first = glyphs.front().rect;
    ClickAt(first.x - 20, first.y + first.height / 2);
    EXPECT_EQ(host_->opened.size(), 1u);
    EXPECT_EQ(navigation_.calls, (std::vector<std::string>{"FlyToObject"}));
}

}  // namespace canvas_links_test
}  // namespace zavra::viewer
