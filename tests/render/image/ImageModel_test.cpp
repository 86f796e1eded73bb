/*
 * Runs image models against generated pictures and checks the level layout, the tile geometry, the
 * cache files on disk and the state changes. A test makes a world with its own folder and manager,
 * puts a source under resources, calls InitFromFile and then pumps RunUntil until background jobs
 * have moved the model on. The layout can be read straight after InitFromFile, while ready flags,
 * cache files and the final state need the pumping. Reaching kReady does not mean that work has
 * ended: tile files may still be being written, so tests that look at those also wait for the job
 * id to return to 0. The counters of loads and writes in flight are static, hence shared by all
 * models, and are expected back at 0 after completion or cancelling.
 */
#include "render/image/ImageModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "ImageSystemSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "render/image/Image.h"
#include "render/image/MipmapCache.h"
#include "render/image/MipmapJobs.h"

namespace zavra::render {
namespace image_model_test {

using zavra::test::ImageWorld;

// One expected level: its size in pixels, the number of tiles it is cut into, and whether it
// belongs to the static tail of the chain.
struct LevelShape {
    int32_t width, height, tiles;
    bool isStatic;
};

// Each level halves the one before, rounding up: 375 rows become 188 and 513 columns become 257.
// In these rows the chain ends at the first level whose sides are both at most 126, which the 126
// and 127 wide pictures pin down: the first has one level, the second gets another of 64x20. Tiles
// are 512 wide and advance by 496, so 2000x1500 needs 4 x 3 = 12 and 513 columns already need two.
TEST(ImageModelTest, LevelsOfPictureSizes) {
    ImageWorld world;
    struct Case {
        int32_t width, height;
        int32_t firstStatic;
        std::vector<LevelShape> levels;
    } cases[] = {
        {2000, 1500, 3, {{2000, 1500, 12, false}, {1000, 750, 4, false}, {500, 375, 1, false}, {250, 188, 1, true},
                         {125, 94, 1, true}}},
        {300, 200, 2, {{300, 200, 1, false}, {150, 100, 1, false}, {75, 50, 1, true}}},
        {100, 80, 0, {{100, 80, 1, true}}},
        {512, 512, 2, {{512, 512, 1, false}, {256, 256, 1, false}, {128, 128, 1, true}, {64, 64, 1, true}}},
        {513, 100, 2, {{513, 100, 2, false}, {257, 50, 1, false}, {129, 25, 1, true}, {65, 13, 1, true}}},
        {126, 40, 0, {{126, 40, 1, true}}},
        {127, 40, 1, {{127, 40, 1, false}, {64, 20, 1, true}}},
    };
    // The size is part of the file name, so that no row meets the source or cache files of another
    // row in the shared world.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::string name = "p" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        ASSERT_TRUE(zavra::test::Magick("-size " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                        " xc:orange " + (world.folder / ("resources/" + name))));
        // A fresh model per row, destroyed before the world whose manager it was given.
        ImageModel model(world.manager);
        model.InitFromFile(Path(PathRoot::Resources, name));
        // No job has been pumped yet: the checks up to the first RunUntil show what InitFromFile
        // sets up by itself.
        ASSERT_EQ(model.GetState(), ImageModel::kLoading);
        EXPECT_EQ(model.GetFirstStaticLevel(), c.firstStatic);
        EXPECT_EQ(model.GetKind(), kImageKindPNG);
        ASSERT_EQ(model.GetLevels().size(), c.levels.size());
        // Running sum of the tile counts. The tiles of all levels lie in one array, level after
        // level, so a level's firstTile must equal the number of tiles before it; for 2000x1500
        // the levels start at 0, 12, 16, 17 and 18.
        int32_t tiles = 0;
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const MipmapLevel& level = model.GetLevels()[i];
            EXPECT_EQ(level.grid.width, c.levels[i].width) << i;
            EXPECT_EQ(level.grid.height, c.levels[i].height) << i;
            EXPECT_EQ(level.tileCount, c.levels[i].tiles) << i;
            EXPECT_EQ(level.isStatic, c.levels[i].isStatic) << i;
            EXPECT_EQ(level.firstTile, tiles) << i;
            EXPECT_FALSE(level.ready);
            tiles += level.tileCount;
        }
        EXPECT_EQ(model.GetTiles().size(), static_cast<size_t>(tiles));
        // Level 0 in one tile is the source itself; every other tile is a cache file.
        const Image* first = model.GetTileImage(0);
        // The registered name starts with the number of the root. For 513x100 level 0 has two
        // tiles, so the first is "6:resources/p513x100/p513x100_0_0.png"; the substr drops the
        // four characters of ".png".
        if (c.levels[0].tiles == 1) {
            EXPECT_EQ(first->GetName(), "3:" + name);  // under Resources
        } else {
            EXPECT_EQ(first->GetName(), "6:resources/p" + std::to_string(c.width) + "x" + std::to_string(c.height) + "/" + name.substr(0, name.size() - 4) + "_0_0.png");
        }
        // Waits for leaving kLoading rather than for kReady, so that a failed load ends the wait
        // and shows up in the next check.
        ASSERT_TRUE(world.RunUntil([&] { return model.GetState() != ImageModel::kLoading; }));
        EXPECT_EQ(model.GetState(), ImageModel::kReady);
        ASSERT_TRUE(world.RunUntil([&] { return model.GetJobId() == 0; }));
    }
}

// The inner tile regions cover the level exactly, and the texture
// coordinates sit half a texel inside each tile's inner part.
TEST(ImageModelTest, TileRegionsAndTextureCoordinates) {
    // Tiles start at columns 0, 496 and 992 and overlap by 16 pixels. Neighbours split the overlap
    // in the middle, so the inner parts meet at 504 and 1000, which are 8 pixels inside the tile
    // on the right.
    ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 1500x400 xc:teal " + (world.folder / "resources/t.png")));
    ImageModel model(world.manager);
    model.InitFromFile(Path(PathRoot::Resources, "t.png"));
    const MipmapLevel& level = model.GetLevels()[0];
    ASSERT_EQ(level.tileCount, 3);
    const std::vector<MipmapTile>& tiles = model.GetTiles();
    EXPECT_FLOAT_EQ(tiles[0].region.min.x, 0.0f);
    EXPECT_FLOAT_EQ(tiles[0].region.max.x, 504.0f / 1500.0f);
    EXPECT_FLOAT_EQ(tiles[1].region.min.x, 504.0f / 1500.0f);
    EXPECT_FLOAT_EQ(tiles[2].region.max.x, 1.0f);
    EXPECT_FLOAT_EQ(tiles[2].region.max.y, 1.0f);
    // Tile 1: 512 wide, inner part from 8 to 504 of a 512 texture.
    EXPECT_FLOAT_EQ(tiles[1].texCoords.min.x, 8.5f / 512.0f);
    EXPECT_FLOAT_EQ(tiles[1].texCoords.max.x, 503.5f / 512.0f);
    // Tile 2: 508 wide (texture 512), inner part from 8 to 508.
    EXPECT_FLOAT_EQ(tiles[2].texCoords.max.x, 507.5f / 512.0f);
    // 0.9 of 1500 is column 1350, which lies in tile 2. The scale is that tile's texture span
    // divided by its region span: 499 / 512 over 500 / 1500, about 2.92.
    const Vector2<float> scale = model.GetTexCoordScale(0, {0.9f, 0.5f});
    EXPECT_FLOAT_EQ(scale.x, (507.5f - 8.5f) / 512.0f / (1.0f - 1000.0f / 1500.0f));
    // A point far outside the picture must still give a usable scale, not an infinity or a NaN.
    const Vector2<float> far = model.GetTexCoordScale(0, {1e30f, -5.0f});
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));
    EXPECT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
}

// A large picture becomes a multi-tile chain whose tile files are written,
// reused by a second load, and made again when the source changes.
TEST(ImageModelTest, CacheFilesAreWrittenReusedAndRenewed) {
    ImageWorld world;
    const std::string file = world.folder / "resources/wall.png";
    ASSERT_TRUE(zavra::test::Magick("-size 1200x1000 plasma:fractal -seed 3 -depth 8 " + file));
    const Path source(PathRoot::Resources, "wall.png");
    // Write times of the cache files after the first load, by name. The second load must leave
    // them as they are and the changed source must alter them all.
    std::map<std::string, std::filesystem::file_time_type> firstTimes;
    {
        ImageModel model(world.manager);
        model.InitFromFile(source);
        // Stops at kReady without waiting for the job id, to catch the model while its static
        // levels are usable and the tiles of the larger levels are still being written.
        ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady; }));
        EXPECT_TRUE(model.GetLevels()[4].ready);
        EXPECT_FALSE(model.GetLevels()[0].ready);
        // This box overlaps no tile, yet the answer is false: a level that is not ready is refused
        // whatever the box. Once the level is ready, such a box gives true.
        EXPECT_FALSE(model.IsLevelReady(BoundingBox<float>({2, 2}, {3, 3}), 0));
        EXPECT_EQ(ImageModel::GetMipmapWritesInFlight(), 1);
        ASSERT_TRUE(world.RunUntil([&] { return model.GetLevels()[0].ready; }));
        EXPECT_EQ(ImageModel::GetMipmapWritesInFlight(), 0);
        EXPECT_EQ(ImageModel::GetMipmapLoadsInFlight(), 0);
        // Levels 1200x1000 (6 tiles), 600x500 (2), 300x250 (1), then the static 150x125 and 75x63.
        ASSERT_EQ(model.GetFirstStaticLevel(), 3);
        // The levels below the first static one, with their tile counts: 1200x1000 needs 3 x 2
        // tiles, 600x500 needs 2 x 1 and 300x250 fits in one.
        for (auto [level, tiles] : {std::pair{0, 6}, {1, 2}, {2, 1}}) {
            for (int t = 0; t < tiles; ++t) {
                const std::string name = "resources/wall/wall_" + std::to_string(level) + "_" + std::to_string(t) + ".png";
                ASSERT_TRUE(std::filesystem::exists(world.Cache(name))) << name;
                firstTimes[name] = std::filesystem::last_write_time(world.Cache(name));
            }
        }
        // Of the static levels only the first has a cache file; the smaller one after it is ready
        // without a file of its own.
        EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/wall/wall_3_0.png")));
        EXPECT_FALSE(std::filesystem::exists(world.Cache("resources/wall/wall_4_0.png")));
        firstTimes["resources/wall/wall_3_0.png"] = std::filesystem::last_write_time(world.Cache("resources/wall/wall_3_0.png"));
        // The centre tile of level 0 is the source's pixels at (496, 496), as Pillow reads them.
        const zavra::test::OutsideDecode tile = zavra::test::PillowDecode(world.Cache("resources/wall/wall_0_4.png"), world.folder.Path());
        const zavra::test::OutsideDecode whole = zavra::test::PillowDecode(file, world.folder.Path());
        ASSERT_TRUE(tile.ok && whole.ok);
        ASSERT_EQ(tile.width, 512);
        // Samples rows 0, 61 and so on up to 488. They stay inside the tile, which has only 504
        // rows because the picture ends at 1000 and the tile starts at 496.
        for (int y = 0; y < 512; y += 61) {
            EXPECT_EQ(std::memcmp(&tile.rgba[static_cast<size_t>(y) * 512 * 4],
                                  &whole.rgba[(static_cast<size_t>(496 + y) * 1200 + 496) * 4], 512 * 4), 0);
        }
        // Ready dynamic tiles load their textures on request (no GL here: the default stays).
        EXPECT_FALSE(model.RequestLevel(BoundingBox<float>({0.1f, 0.1f}, {0.2f, 0.2f}), 0));
    }
    {
        ImageModel again(world.manager);
        again.InitFromFile(source);
        ASSERT_TRUE(world.RunUntil([&] { return again.GetState() == ImageModel::kReady && again.GetJobId() == 0; }));
        EXPECT_TRUE(again.GetLevels()[0].ready);
        // An unchanged write time shows that the file was reused and not written again with the
        // same content.
        for (const auto& [name, time] : firstTimes) {
            EXPECT_EQ(std::filesystem::last_write_time(world.Cache(name)), time) << name;
        }
    }
    // The source changes: every cache file is made again from it.
    ASSERT_TRUE(zavra::test::Magick("-size 1200x1000 plasma:fractal -seed 4 -depth 8 " + file));
    // Moves the source's time well past that of the cache files, so the change is visible even
    // where file times are coarse.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    {
        ImageModel changed(world.manager);
        changed.InitFromFile(source);
        ASSERT_TRUE(world.RunUntil([&] { return changed.GetState() == ImageModel::kReady && changed.GetJobId() == 0; }));
        EXPECT_TRUE(changed.GetLevels()[0].ready);
        for (const auto& [name, time] : firstTimes) {
            ASSERT_TRUE(std::filesystem::exists(world.Cache(name))) << name;
            EXPECT_NE(std::filesystem::last_write_time(world.Cache(name)), time) << name;
        }
        const zavra::test::OutsideDecode tile = zavra::test::PillowDecode(world.Cache("resources/wall/wall_0_0.png"), world.folder.Path());
        const zavra::test::OutsideDecode whole = zavra::test::PillowDecode(file, world.folder.Path());
        ASSERT_TRUE(tile.ok && whole.ok);
        // Tile 0 starts at the picture's first pixel, so its first row equals the first 512 pixels
        // of the source. The new seed gives other pixels, so a stale tile would not match.
        EXPECT_EQ(std::memcmp(tile.rgba.data(), whole.rgba.data(), 512 * 4), 0);
    }
}

// The cache files take their format from the source's kind. At 600 columns level 0 needs two
// tiles, and level 2, 150x50, has one.
TEST(ImageModelTest, JpegSourcesWriteJpegCacheFiles) {
    ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 600x200 gradient:yellow-navy " + (world.folder / "resources/j.jpg")));
    ImageModel model(world.manager);
    model.InitFromFile(Path(PathRoot::Resources, "j.jpg"));
    EXPECT_EQ(model.GetKind(), kImageKindJPEG);
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/j/j_0_0.jpg")));
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/j/j_0_1.jpg")));
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/j/j_2_0.jpg")));
}

// Covers a file that is absent, one that is no picture, and one whose header reads but gives an
// empty size. The failure is set within InitFromFile, so nothing is pumped here.
TEST(ImageModelTest, BadSourcesFail) {
    ImageWorld world;
    zavra::test::WriteFileBytes(world.folder / "resources/text.png", {'n', 'o', 't'});
    // A TGA header announcing zero columns.
    zavra::test::WriteFileBytes(world.folder / "resources/zero.tga",
                                {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 24, 0});
    // The capture is made anew for each name, so a warning from an earlier source cannot satisfy
    // the check.
    for (const char* name : {"missing.png", "text.png", "zero.tga"}) {
        zavra::test::MessageCapture log;
        ImageModel model(world.manager);
        model.InitFromFile(Path(PathRoot::Resources, name));
        EXPECT_EQ(model.GetState(), ImageModel::kFailed) << name;
        EXPECT_TRUE(log.Contains("ImageModel::InitFromFile: failed to get image info", kLogWarn)) << name;
        model.Reload();  // only from state 0
        EXPECT_EQ(model.GetState(), ImageModel::kFailed);
    }
}

// A damaged static cache file is derived again from the source.
TEST(ImageModelTest, DamagedStaticCacheIsRebuilt) {
    // At 100x80 the picture has a single static level, so d_0_0.png is its only level file. A
    // first model writes it, then it is overwritten with bytes that begin like a PNG but cannot be
    // decoded.
    ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 100x80 xc:purple " + (world.folder / "resources/d.png")));
    const Path source(PathRoot::Resources, "d.png");
    {
        ImageModel model(world.manager);
        model.InitFromFile(source);
        ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    }
    zavra::test::WriteFileBytes(world.Cache("resources/d/d_0_0.png"), {0x89, 'P', 'N', 'G', 1, 2, 3});
    zavra::test::MessageCapture log;
    world.manager.RemoveImage("d.png_0");
    ImageModel model(world.manager);
    model.InitFromFile(source);
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() != ImageModel::kLoading; }));
    EXPECT_EQ(model.GetState(), ImageModel::kReady);
    EXPECT_TRUE(log.ContainsText("LoadMipmapCached: damaged cache file"));
    // Decodes the cache file from disk, to show that the rebuilt level was saved and not just kept
    // in memory.
    ImageBufferPtr rebuilt = ImageManager::LoadImage(GetMipmapCachePath(source, 0, 0, kImageKindPNG), false);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->width, 100);
}

TEST(ImageModelTest, ResetAndReload) {
    ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 700x300 xc:khaki " + (world.folder / "resources/r.png")));
    ImageModel model(world.manager);
    model.Reset();  // state 0: nothing
    EXPECT_EQ(model.GetState(), ImageModel::kEmpty);
    model.InitFromFile(Path(PathRoot::Resources, "r.png"));
    ASSERT_EQ(model.GetState(), ImageModel::kLoading);
    // One job loads the static levels, so the counter is 1 however many levels there are.
    EXPECT_EQ(ImageModel::GetMipmapLoadsInFlight(), 1);
    model.Reset();  // cancels the static-mipmap job: its completion never comes
    EXPECT_EQ(ImageModel::GetMipmapLoadsInFlight(), 0);
    EXPECT_EQ(model.GetState(), ImageModel::kEmpty);
    EXPECT_TRUE(model.GetLevels().empty());
    // Reset drops the levels but keeps the size and the source path, which is why Reload needs no
    // argument.
    EXPECT_EQ(model.GetWidth(), 700);
    model.Reload();
    EXPECT_EQ(model.GetState(), ImageModel::kLoading);
    // 700x300, 350x150, 175x75 and 88x38.
    EXPECT_EQ(model.GetLevels().size(), 4u);
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    model.Reload();  // not from state 2
    EXPECT_EQ(model.GetState(), ImageModel::kReady);
    EXPECT_TRUE(model.IsLevelReady(BoundingBox<float>({5, 5}, {6, 6}), 0));  // ready, no tile overlaps
}

// The file copy is counted in neither counter, also when it is cancelled.
TEST(ImageModelTest, CopyJobKeepsTheCountersStraight) {
    ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 90x60 xc:navy " + (world.folder / "resources/c.png")));
    ImageModel model(world.manager);
    model.InitFromFile(Path(PathRoot::Resources, "c.png"));
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    model.CopyBaseImageAsync();
    EXPECT_NE(model.GetJobId(), 0);
    // Cancels the copy while it is pending. Were it taken for a load or a write, the matching
    // counter would be lowered without having been raised and end at -1.
    model.Reset();
    EXPECT_EQ(ImageModel::GetMipmapLoadsInFlight(), 0);
    EXPECT_EQ(ImageModel::GetMipmapWritesInFlight(), 0);

    // Run in process, the copy has no content to write: the model fails.
    model.Reload();
    ASSERT_TRUE(world.RunUntil([&] { return model.GetState() == ImageModel::kReady && model.GetJobId() == 0; }));
    zavra::test::MessageCapture log;
    model.CopyBaseImageAsync();
    // Waits on the job id, since the model was already kReady before the copy and its state alone
    // would not tell when the job is over.
    ASSERT_TRUE(world.RunUntil([&] { return model.GetJobId() == 0; }));
    EXPECT_EQ(model.GetState(), ImageModel::kFailed);
    EXPECT_TRUE(log.Contains("ImageModel::CopyBaseImageAsync: Couldn't copy Image c.png", kLogError));
    EXPECT_EQ(ImageModel::GetMipmapLoadsInFlight(), 0);
}

}  // namespace image_model_test
}  // namespace zavra::render
