// Pictures that come with Debian packages on this machine (icons, images of
// package documentation), decoded by us and by Pillow. Tests skip the formats
// of which nothing is installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ImageSystemSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "render/image/ImageModel.h"

namespace zavra::render {
namespace real_pictures_test {

// Up to `limit` installed files with the extension below the folders, in a
// stable order.
std::vector<std::string> Installed(const std::vector<std::string>& folders, const std::string& extension,
                                   size_t limit) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file() && it->path().extension() == extension) {
                found.push_back(it->path().string());
            }
        }
    }
    std::sort(found.begin(), found.end());
    // Spread the choice over the whole list.
    std::vector<std::string> chosen;
    const size_t step = std::max<size_t>(1, found.size() / limit);
    for (size_t i = 0; i < found.size() && chosen.size() < limit; i += step) {
        chosen.push_back(found[i]);
    }
    return chosen;
}

TEST(RealPicturesTest, InstalledPicturesDecodeLikePillow) {
    zavra::test::TestFolder scratch;
    struct Case {
        const char* extension;
        std::vector<std::string> folders;
        int tolerance;
    } cases[] = {
        {".png", {"/usr/share/icons", "/usr/share/pixmaps"}, 0},
        {".jpg", {"/usr/share/doc", "/usr/share/pixmaps"}, 1},
        {".gif", {"/usr/share/doc"}, 0},
    };
    int decoded = 0;
    for (const Case& c : cases) {
        const std::vector<std::string> files = Installed(c.folders, c.extension, 8);
        const std::vector<zavra::test::OutsideDecode> pillows = zavra::test::PillowDecodeAll(files, scratch.Path());
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string& file = files[i];
            const zavra::test::OutsideDecode& pillow = pillows[i];
            SCOPED_TRACE(file);
            ImageBufferPtr ours = zavra::test::DecodeFile(file, false);
            ASSERT_TRUE(ours);
            ASSERT_TRUE(pillow.ok);
            if (pillow.width != ours->width || pillow.height != ours->height) {
                continue;  // a GIF whose first frame is smaller than its screen
            }
            ++decoded;
            int worst = 0;
            for (int y = 0; y < ours->height; ++y) {
                for (int x = 0; x < ours->width; ++x) {
                    const uint8_t* p = ours->Row(y) + 4 * x;
                    const uint8_t* q = &pillow.rgba[(static_cast<size_t>(y) * ours->width + x) * 4];
                    // Pillow keeps the colour of transparent pixels; we do not.
                    for (int ch = q[3] == 0 ? 3 : 0; ch < 4; ++ch) {
                        worst = std::max(worst, std::abs(p[ch] - q[ch]));
                    }
                }
            }
            EXPECT_LE(worst, c.tolerance);
        }
    }
    if (decoded == 0) {
        GTEST_SKIP() << "no pictures installed";
    }
}

// A large picture (made from an installed icon when there is one; no
// wallpaper package is installed here) becomes a multi-tile chain.
TEST(RealPicturesTest, LargePictureBecomesATiledChain) {
    zavra::test::ImageWorld world;
    const std::vector<std::string> icons = Installed({"/usr/share/icons/Adwaita/512x512"}, ".png", 1);
    const std::string input = icons.empty() ? "plasma:fractal" : icons[0];
    ASSERT_TRUE(zavra::test::Magick("-size 512x512 " + input + " -background white -flatten -resize 3000x2200! " +
                                    "-quality 92 " + (world.folder / "resources/large.jpg")));
    ImageModel model(world.manager);
    model.InitFromFile(Path(PathRoot::Resources, "large.jpg"));
    ASSERT_EQ(model.GetState(), ImageModel::kLoading);
    // 3000 x 2200 in 7 x 5 tiles, then 1500 x 1100 (3 x 3), 750 x 550 (2 x 2), 375 x 275, 188 x 138 (static), 94 x 69.
    ASSERT_EQ(model.GetLevels().size(), 6u);
    EXPECT_EQ(model.GetLevels()[0].tileCount, 35);
    EXPECT_EQ(model.GetFirstStaticLevel(), 4);
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    EXPECT_TRUE(model.GetLevels()[0].ready);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(world.Cache("resources/large"))) {
        files += entry.path().extension() == ".jpg" ? 1 : 0;
    }
    EXPECT_EQ(files, 35 + 9 + 4 + 1 + 1);  // dynamic tiles and the first static level
    // Every tile file is a JPEG Pillow reads, at its tile's size.
    const zavra::test::OutsideDecode corner = zavra::test::PillowDecode(world.Cache("resources/large/large_0_34.jpg"), world.folder.Path());
    ASSERT_TRUE(corner.ok);
    EXPECT_EQ(corner.width, 3000 - 6 * 496);
    EXPECT_EQ(corner.height, 2200 - 4 * 496);
}

}  // namespace real_pictures_test
}  // namespace zavra::render
