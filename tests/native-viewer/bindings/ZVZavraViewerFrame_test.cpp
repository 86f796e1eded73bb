// What a frame drawn through the canvas view shows once the bridge has
// opened the classic sample and flown to its first step: the intro frame,
// whose fill the document's style names, filling the middle of the view.
// Headless, read back with glReadPixels; on an X display under Xvfb, shot
// from the screen with ImageMagick's import.

#include "ZavraViewerFixture.h"

#include "platform/linux/HeadlessWindow.h"
#include "tests/platform/linux/XvfbServer.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdlib>
#include <vector>
#include <sstream>

namespace zavra::shell {
namespace zavra_viewer_frame_test {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Points of the view well inside the intro frame and off its texts: the
// middle, and left and right of it.
constexpr int kProbes[][2] = {{kWidth / 2, kHeight / 2}, {kWidth / 5, kHeight / 2}, {kWidth * 4 / 5, kHeight / 2}};

void ExpectNear(const std::array<int, 3>& got, const std::array<int, 3>& expected, const char* where) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], expected[c], 3) << where << " channel " << c;
}

class ZavraViewerFrame : public test::ZavraViewerFixture {
protected:
    // Opens the sample, waits for it to load and settle at its first step.
    void OpenAndSettle() {
        ASSERT_TRUE(bridge->OpenZavra(test::SampleDocument("classic"), "oid-classic"));
        ASSERT_TRUE(FramesUntil([&] { return bridge->LoadingStatus() == ZVLoadingStatusLoaded; }));
        ASSERT_TRUE(Settle());
        ASSERT_EQ(Position(), viewer::PathPosition(0, 0));
    }
    std::array<int, 3> FrameFill() {
        return test::Channels(test::StyleColour(test::SampleDocument("classic"), "zRectangleFrame"));
    }
};

TEST_F(ZavraViewerFrame, AHeadlessFrameShowsTheFirstStep) {
    MakeBridge(platform::HeadlessWindow::Create(kWidth, kHeight), false);
    OpenAndSettle();
    const std::array<int, 3> fill = FrameFill();
    ASSERT_NE(fill[0], -1);
    view->DrawFrame();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    auto at = [&](int x, int y) {  // from the top left
        const uint8_t* p = &pixels[(size_t(kHeight - 1 - y) * kWidth + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    for (const auto& probe : kProbes) ExpectNear(at(probe[0], probe[1]), fill, "glReadPixels");

    // The logo is shown (the bridge never hides it): the yellow disc of the
    // package's logo picture, as Pillow reads it, lies in the lower left.
    std::istringstream disc(test::CommandOutput(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; print(*Image.open(sys.argv[1]).convert('RGB')"
        ".getpixel((40, 40)))\" '" + test::SampleDocument("classic").substr(0, test::SampleDocument("classic").rfind('/')) +
        "/images/logo.png'"));
    std::array<int, 3> yellow{-1, -1, -1};
    disc >> yellow[0] >> yellow[1] >> yellow[2];
    ASSERT_NE(yellow[0], -1) << "Pillow could not read the logo";
    int shown = 0;
    for (int y = kHeight / 2; y < kHeight; ++y) {
        for (int x = 0; x < kWidth / 2; ++x) {
            const std::array<int, 3> p = at(x, y);
            if (std::abs(p[0] - yellow[0]) <= 8 && std::abs(p[1] - yellow[1]) <= 8 && std::abs(p[2] - yellow[2]) <= 8) {
                ++shown;
            }
        }
    }
    EXPECT_GT(shown, 100) << "the logo's disc";
}

TEST_F(ZavraViewerFrame, AnOnScreenFrameShotByImportShowsTheFirstStep) {
    if (!::zavra::test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    if (access("/usr/bin/import", X_OK) != 0) GTEST_SKIP() << "ImageMagick's import is not installed";
    ::zavra::test::XvfbServer server;
    const auto display = server.Start("800x600x24");
    ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
    setenv("DISPLAY", display->c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    const std::string title = "bridge-frame-" + std::to_string(getpid());
    std::unique_ptr<ZVCoreEngineView> canvas = ZVCoreEngineView::Create(title, kWidth, kHeight);
    ASSERT_NE(canvas, nullptr);
    MakeBridgeOver(std::move(canvas), false);
    OpenAndSettle();
    const std::array<int, 3> fill = FrameFill();
    Frame();

    const std::string window = test::CommandOutput("/usr/bin/xdotool search --name '^" + title + "$' 2>/dev/null");
    ASSERT_FALSE(window.empty()) << "no window named " << title;
    const std::string shot = folder / "shot.png";
    ASSERT_EQ(std::system(("/usr/bin/import -window " + window.substr(0, window.find('\n')) + " " + shot).c_str()), 0);
    for (const auto& probe : kProbes) {
        std::istringstream pixel(test::CommandOutput("/usr/bin/convert '" + shot + "' -format '%[fx:int(255*p{" +
                                                     std::to_string(probe[0]) + "," + std::to_string(probe[1]) +
                                                     "}.r)] %[fx:int(255*p{" + std::to_string(probe[0]) + "," +
                                                     std::to_string(probe[1]) + "}.g)] %[fx:int(255*p{" +
                                                     std::to_string(probe[0]) + "," + std::to_string(probe[1]) +
                                                     "}.b)]' info:"));
        std::array<int, 3> got{-1, -1, -1};
        pixel >> got[0] >> got[1] >> got[2];
        ExpectNear(got, fill, "import");
    }
    bridge->Stop();
    bridge.reset();
    view.reset();
    SDL_Quit();
}

}  // namespace zavra_viewer_frame_test
}  // namespace zavra::shell
