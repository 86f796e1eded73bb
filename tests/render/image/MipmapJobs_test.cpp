/*
 * Checks the mipmap cache and the jobs that load, write, copy and save pictures. The jobs are run
 * by direct calls rather than through a running job system, and are judged by their return values
 * and by the files they leave on disk. The cache rules come first (how a level file is named, and
 * the stamp that ties it to its source), since the later tests build on them. File times taken
 * before and after a second run tell reuse from rewriting. Tile and snapshot files are read back
 * by an outside decoder, so a mistake shared by the engine's own encoder and decoder would still
 * show.
 */
#include "render/image/MipmapJobs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ImageSystemSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "foundation/EngineInitParams.h"
#include "foundation/MemoryStream.h"
#include "render/image/MipmapCache.h"

namespace zavra::render {
namespace mipmap_jobs_test {

// A job system that only answers IsDone, from a script.
class ScriptedJobs final : public IJobSystem {
public:
    // A test can swap this function between runs while the job data goes on pointing at the same
    // object. The default answer is "not done", so a writer runs to its end unless a test says
    // otherwise.
    std::function<bool()> isDone = [] { return false; };
    void Start() override {}
    void Stop() override {}
    void Cancel(int32_t) override {}
    bool IsDone(int32_t) override { return isDone(); }
    int32_t ProcessCompleted(double) override { return 0; }
    int32_t GetPendingCount() override { return 0; }
    int32_t GetCompletedCount() override { return 0; }
    int32_t Submit(int32_t, std::unique_ptr<detail::JobHolderBase>, int32_t) override { return 0; }
};

// A cache name is built as root, source folders, stem, then stem_level_tile: photo.jpg at level 0,
// tile 5 becomes photo/photo_0_5.jpg. The extension follows the kind asked for, not the source's
// own, and kind 9 gets none. An absolute path loses its leading slash under "none".
TEST(MipmapCacheTest, CachePaths) {
    struct Case {
        Path source;
        int32_t level, tile, kind;
        const char* expected;
    } cases[] = {
        {Path(PathRoot::Resources, "contents/images/photo.jpg"), 0, 5, kImageKindJPEG,
         "resources/contents/images/photo/photo_0_5.jpg"},
        {Path(PathRoot::Documents, "photo.png"), 0, 0, kImageKindPNG, "documents/photo/photo_0_0.png"},
        {Path(PathRoot::None, "/usr/share/icons/a.b.png"), 2, 1, kImageKindTGA, "none/usr/share/icons/a.b/a.b_2_1.tga"},
        {Path(PathRoot::Resources, "x/photo.gif"), 1, 0, 9, "resources/x/photo/photo_1_0"},
        {Path(PathRoot::AppData, "x/photo.gif"), 1, 0, 9, "appdata/x/photo/photo_1_0"},
        {Path(PathRoot::Cache, "x/photo.gif"), 1, 0, 9, "cache/x/photo/photo_1_0"},
        // Parent components cannot lead out of the Cache root.
        {Path(PathRoot::Resources, "../../etc/./p.png"), 0, 0, kImageKindPNG, "resources/%2E%2E/%2E%2E/etc/p/p_0_0.png"},
        // Empty components and "." say nothing; a component merely holding
        // dots is a name like any other.
        {Path(PathRoot::Documents, "a//b/./..c/.../d.png"), 3, 2, kImageKindPNG, "documents/a/b/..c/.../d/d_3_2.png"},
    };
    for (const Case& c : cases) {
        const Path cache = GetMipmapCachePath(c.source, c.level, c.tile, c.kind);
        // The source's root survives as the first folder of the name, since the result itself is
        // always under Cache.
        EXPECT_EQ(cache.GetRoot(), PathRoot::Cache);
        EXPECT_EQ(cache.GetString(), c.expected);
    }
}

TEST(MipmapCacheTest, StampFollowsTheSource) {
    zavra::test::ImageWorld world;
    const std::string file = world.folder / "resources/s.png";
    ASSERT_TRUE(zavra::test::Magick("-size 20x20 xc:red " + file));
    const Path source(PathRoot::Resources, "s.png");
    // The source exists, but no stamp has been written for it yet, and that alone makes the cache
    // not current.
    EXPECT_FALSE(mipmap_cache::IsCurrent(source));
    zavra::test::WriteFileBytes(world.Cache("resources/s/s_0_0.png"), {1});
    zavra::test::WriteFileBytes(world.Cache("resources/s/other_0_0.png"), {2});
    // Renewing drops the levels of this picture and records its stamp. A file of another name in
    // the same folder has to survive, so the folder cannot simply be emptied.
    ASSERT_TRUE(mipmap_cache::Renew(source));
    EXPECT_TRUE(mipmap_cache::IsCurrent(source));
    EXPECT_FALSE(std::filesystem::exists(world.Cache("resources/s/s_0_0.png")));
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/s/other_0_0.png")));
    // A new modification time makes the cache stale.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_FALSE(mipmap_cache::IsCurrent(source));
    EXPECT_FALSE(mipmap_cache::IsCurrent(Path(PathRoot::Resources, "missing.png")));

    // A stamp given by the caller is the source as the caller saw it before
    // reading: a source changed since then leaves the renewed cache stale.
    const std::string seen = mipmap_cache::DescribeSource(source);
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
    zavra::test::WriteFileBytes(world.Cache("resources/s/s_0_0.png"), {3});
    ASSERT_TRUE(mipmap_cache::Renew(source, seen));
    EXPECT_FALSE(std::filesystem::exists(world.Cache("resources/s/s_0_0.png")));
    // Renew stored the stamp it was handed, not a fresh one, so comparing with that same stamp
    // matches. Without the second argument the source is described anew, five seconds later, and
    // differs.
    EXPECT_TRUE(mipmap_cache::IsCurrent(source, seen));
    EXPECT_FALSE(mipmap_cache::IsCurrent(source));
    ASSERT_TRUE(mipmap_cache::Renew(source));
    EXPECT_TRUE(mipmap_cache::IsCurrent(source));
    EXPECT_FALSE(mipmap_cache::IsCurrent(source, seen));
    EXPECT_FALSE(mipmap_cache::Renew(Path(PathRoot::Resources, "missing.png"), ""));
}

TEST(MipmapJobsTest, LoaderResultLayout) {
    ImageBufferPtr first = image::CreateImage(250, 188, kImageFormatRGB, kImageKindPNG, false);
    MipmapLoaderJobResult result(*first, 3);
    ASSERT_FALSE(result.IsFailed());
    // Each level takes 28 bytes of header plus four bytes a pixel, even for an RGB picture, with
    // both sides rounded up to one power of two: 250 x 188 is stored as 256 x 256, 125 x 94 as 128
    // x 128 and 63 x 47 as 64 x 64.
    const int32_t expectedSizes[3] = {28 + 4 * 256 * 256, 28 + 4 * 128 * 128, 28 + 4 * 64 * 64};
    // Offsets count from the end of the 36-byte head, so the first is 0 and the third is 262172 +
    // 65564 = 327736.
    const int32_t expectedOffsets[3] = {0, 262172, 327736};
    // Halving rounds up: 125 becomes 63, not 62.
    const int32_t widths[3] = {250, 125, 63}, heights[3] = {188, 94, 47};
    for (int32_t i = 0; i < 3; ++i) {
        int32_t offset;
        // Copied out rather than read through a cast pointer, which would need the bytes to be
        // aligned for an int32_t.
        std::memcpy(&offset, result.GetBytes().data() + 4 * i, 4);
        EXPECT_EQ(offset, expectedOffsets[i]);
        ImageBuffer* level = result.GetLevel(i);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->width, widths[i]);
        EXPECT_EQ(level->height, heights[i]);
        EXPECT_EQ(image::GetByteSize(*level), expectedSizes[i]);
    }
    EXPECT_EQ(result.GetBytes().size(), 36u + 262172 + 65564 + 16412);
    // Levels are numbered from 0, so 3 is one past the last and gives null.
    EXPECT_EQ(result.GetLevel(3), nullptr);

    // The byte form round-trips; short or failed blocks read as failed.
    MipmapLoaderJobResult back =
        MipmapLoaderJob::ReadResult(result.GetBytes().data(), static_cast<int32_t>(result.GetBytes().size()));
    EXPECT_FALSE(back.IsFailed());
    EXPECT_GE(back.GetLevelCount(), 3);
    // One byte less than the head: the block must be refused before its offsets are trusted.
    EXPECT_TRUE(MipmapLoaderJob::ReadResult(result.GetBytes().data(), 35).IsFailed());
    const MipmapLoaderJobResult failed = MipmapLoaderJobResult::Failed();
    EXPECT_EQ(failed.GetBytes().size(), 36u);
    EXPECT_TRUE(failed.IsFailed());
}

TEST(MipmapJobsTest, LoaderReusesItsCacheFileWhileTheSourceIsUnchanged) {
    zavra::test::ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 250x188 gradient:white-black " + (world.folder / "resources/p.png")));
    const Path source(PathRoot::Resources, "p.png");
    const MipmapLoaderJobData input = MipmapLoaderJobData::Build(source, 0, 3, kImageKindPNG);
    MipmapLoaderJobResult first = LoadMipmapCached(1, input);
    ASSERT_FALSE(first.IsFailed());
    ASSERT_TRUE(std::filesystem::exists(world.Cache("resources/p/p_0_0.png")));
    // Static levels are premultiplied and box-filtered from the first one.
    ImageBuffer* level0 = first.GetLevel(0);
    ImageBuffer* level1 = first.GetLevel(1);
    EXPECT_EQ(level1->width, 125);
    // The first pixel of level 1 averages the 2 x 2 block at the top left of level 0. Pixels are
    // four bytes apart, hence indexes 0 and 4. The division drops the remainder: 255 + 255 + 254 +
    // 254 = 1018 gives 254.
    const uint8_t* a = level0->Row(0);
    const uint8_t* b = level0->Row(1);
    EXPECT_EQ(level1->Row(0)[0], (a[0] + a[4] + b[0] + b[4]) / 4);

    // With the source gone, the (current) cache file alone gives the same levels.
    std::filesystem::rename(world.folder / "resources/p.png", world.folder / "resources/away.png");
    // The level file is still on disk at this point, yet it is not enough by itself: with no
    // source to compare with the stamp, the load fails.
    MipmapLoaderJobResult missingSource = LoadMipmapCached(2, input);
    EXPECT_TRUE(missingSource.IsFailed());  // the stamp no longer matches: nothing stale is shown
    // Renaming keeps the file's modification time, so the stamp matches again once the source is
    // back under its old name.
    std::filesystem::rename(world.folder / "resources/away.png", world.folder / "resources/p.png");
    // This call throws if the file is missing, so it also requires that the failed load above left
    // the cache file in place.
    const auto cacheTime = std::filesystem::last_write_time(world.Cache("resources/p/p_0_0.png"));
    MipmapLoaderJobResult second = LoadMipmapCached(3, input);
    // An unchanged time means the second load did not write the level again.
    EXPECT_EQ(std::filesystem::last_write_time(world.Cache("resources/p/p_0_0.png")), cacheTime);
    ASSERT_FALSE(second.IsFailed());
    // The same pixels (the cache file is RGBA, so only the format code differs).
    for (int32_t i = 0; i < 3; ++i) {
        const ImageBuffer* x = first.GetLevel(i);
        const ImageBuffer* y = second.GetLevel(i);
        ASSERT_EQ(x->width, y->width);
        for (int32_t row = 0; row < x->height; ++row) {
            // Compares the visible pixels of a row and leaves out the padding: level 0 shows 250
            // pixels but stores 256.
            ASSERT_EQ(std::memcmp(x->Row(row), y->Row(row), 4 * static_cast<size_t>(x->width)), 0) << i << " " << row;
        }
    }
}

// One relative path under two roots names two pictures: each keeps its own
// cache folder, so neither renews (and so deletes) the other's levels, and
// each shows its own pixels.
TEST(MipmapJobsTest, TwoRootsWithOneRelativePathKeepTwoCaches) {
    zavra::test::ImageWorld world;
    EngineInitParams params;
    // Slots 1, 2 and 4 stand for the resources, documents and cache folders. Init must run before
    // the loads below, which resolve their paths through the shared file system.
    params.rootPaths[1] = world.folder / "resources";
    params.rootPaths[2] = world.folder / "documents";
    params.rootPaths[4] = world.folder / "cache";
    // The folder has to exist before the blue picture is written into it.
    std::filesystem::create_directories(params.rootPaths[2]);
    GetFileSystem().Init(params);
    ASSERT_TRUE(zavra::test::Magick("-size 40x30 xc:red " + (world.folder / "resources/p.png")));
    ASSERT_TRUE(zavra::test::Magick("-size 40x30 xc:blue " + (world.folder / "documents/p.png")));
    struct Side {
        Path source;
        uint8_t red, blue;
        const char* cacheFile;
    } sides[] = {{Path(PathRoot::Resources, "p.png"), 255, 0, "resources/p/p_0_0.png"},
                 {Path(PathRoot::Documents, "p.png"), 0, 255, "documents/p/p_0_0.png"}};
    // The first round fills both caches. The second loads each picture again when the other's has
    // been written too, which is where a shared folder would show the wrong colour.
    for (int round = 0; round < 2; ++round) {
        for (const Side& side : sides) {
            SCOPED_TRACE(testing::Message() << side.cacheFile << " round " << round);
            MipmapLoaderJobResult result =
                LoadMipmapCached(1, MipmapLoaderJobData::Build(side.source, 0, 2, kImageKindPNG));
            ASSERT_FALSE(result.IsFailed());
            // Level 1 of a 40 x 30 picture is 20 x 15, so row 3 exists, and averaging one plain
            // colour leaves it unchanged. Red is byte 0 and blue byte 2.
            const uint8_t* pixel = result.GetLevel(1)->Row(3);
            EXPECT_EQ(pixel[0], side.red);
            EXPECT_EQ(pixel[2], side.blue);
            EXPECT_TRUE(std::filesystem::exists(world.Cache(side.cacheFile)));
        }
        // After both were loaded, both caches are still current.
        for (const Side& side : sides) {
            EXPECT_TRUE(mipmap_cache::IsCurrent(side.source)) << side.cacheFile;
        }
    }
}

TEST(MipmapJobsTest, WriterTilesAndCancellation) {
    zavra::test::ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 1100x600 gradient:red-blue " + (world.folder / "resources/w.png")));
    MipmapWriterJobData input;
    input.path = Path(PathRoot::Resources, "w.png");
    input.kind = kImageKindPNG;
    // Each level halves the one before. With 512-pixel tiles and a border of 8, tiles start every
    // 496 pixels, so 1100 x 600 needs 3 x 2 = 6 tiles, 550 x 300 needs two and 275 x 150 one.
    for (auto [w, h] : {std::pair{1100, 600}, {550, 300}, {275, 150}}) {
        TileGrid grid;
        grid.Init(w, h, 512, 8);
        input.levels.push_back(grid);
    }
    ScriptedJobs jobs;
    // The job data holds a bare pointer, so jobs must outlive every Execute that uses this input.
    input.jobs = &jobs;
    // Cancelled after level 0: its tiles stay, level 1 is never written.
    int checks = 0;
    // The first check lets the job go on and the second stops it. All six tiles of level 0 still
    // appear, so the writer does not ask between the tiles of a level.
    jobs.isDone = [&] { return ++checks > 1; };
    // A cancelled run returns 0 just as a finished one does, so the return value does not tell
    // whether every tile exists.
    EXPECT_EQ(MipmapWriterJob::Execute(7, input), 0);
    for (int t = 0; t < 6; ++t) {
        EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/w/w_0_" + std::to_string(t) + ".png"))) << t;
    }
    EXPECT_FALSE(std::filesystem::exists(world.Cache("resources/w/w_1_0.png")));

    // The next run writes only what is missing.
    const auto before = std::filesystem::last_write_time(world.Cache("resources/w/w_0_0.png"));
    jobs.isDone = [] { return false; };
    EXPECT_EQ(MipmapWriterJob::Execute(8, input), 0);
    // The tile kept its time, so it was skipped and not encoded a second time.
    EXPECT_EQ(std::filesystem::last_write_time(world.Cache("resources/w/w_0_0.png")), before);
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/w/w_1_1.png")));
    EXPECT_TRUE(std::filesystem::exists(world.Cache("resources/w/w_2_0.png")));

    // Tile 1 of level 0 is the rectangle at x = 496, checked against Pillow's crop.
    const zavra::test::OutsideDecode tile = zavra::test::PillowDecode(world.Cache("resources/w/w_0_1.png"), world.folder.Path());
    ASSERT_TRUE(tile.ok);
    EXPECT_EQ(tile.width, 512);
    EXPECT_EQ(tile.height, 512);
    ImageBufferPtr source = ImageManager::LoadImage(input.path, false);
    ASSERT_TRUE(source);
    // Samples 14 rows, from 0 to 481.
    for (int y = 0; y < 512; y += 37) {
        // The decoded tile is tightly packed at 2048 bytes a row, while the source is reached
        // through Row, whose rows may be padded. Column 496 starts 1984 bytes into its row.
        EXPECT_EQ(std::memcmp(&tile.rgba[static_cast<size_t>(y) * 512 * 4], source->Row(y) + 4 * 496, 512 * 4), 0);
    }

    // All tiles there: nothing is decoded, even without the source.
    std::filesystem::remove(world.folder / "resources/w.png");
    // Success here shows that the writer looks for missing tiles before it tries to load the
    // picture.
    EXPECT_EQ(MipmapWriterJob::Execute(9, input), 0);
    // No levels at all.
    MipmapWriterJobData empty;
    empty.path = input.path;
    EXPECT_EQ(MipmapWriterJob::Execute(10, empty), 0);
    // Missing tiles and no source: a failure.
    std::filesystem::remove(world.Cache("resources/w/w_2_0.png"));
    zavra::test::MessageCapture log;
    EXPECT_EQ(MipmapWriterJob::Execute(11, input), -1);
    EXPECT_TRUE(log.Contains("MipmapWriterJob::Execute: couldn't load 'w.png'", kLogError));
}

TEST(MipmapJobsTest, WriterReportsTilesThatCannotBeWritten) {
    zavra::test::ImageWorld world;
    ASSERT_TRUE(zavra::test::Magick("-size 600x100 xc:gray " + (world.folder / "resources/f.png")));
    // A plain file where the tile folder should be.
    zavra::test::WriteFileBytes(world.Cache("resources/f"), {0});
    MipmapWriterJobData input;
    input.path = Path(PathRoot::Resources, "f.png");
    input.kind = kImageKindPNG;
    TileGrid grid;
    grid.Init(600, 100, 512, 8);
    input.levels.push_back(grid);
    ScriptedJobs jobs;
    input.jobs = &jobs;
    zavra::test::MessageCapture log;
    // The source itself can be read, so this -1 comes from writing: no folder can be made where a
    // plain file has the same name.
    EXPECT_EQ(MipmapWriterJob::Execute(1, input), -1);
}

TEST(MipmapJobsTest, WriterDataByteForm) {
    MipmapWriterJobData data;
    data.path = Path(PathRoot::Cache, "abc");
    data.kind = 1;
    TileGrid grid;
    grid.Init(1500, 400, 512, 8);
    data.levels = {grid, grid};
    MemoryStream stream(256, 256);
    ASSERT_TRUE(data.Write(stream));
    EXPECT_EQ(stream.Tell(), data.GetSize());
    // 67 bytes in all: 8 + 3 for the path and its three letters, 4 for the number of levels, 48
    // for two grids of 24 bytes and 4 for the kind.
    EXPECT_EQ(data.GetSize(), 8 + 3 + 4 + 48 + 4);
    MipmapWriterJobData back = MipmapWriterJobData::Create(stream.GetData(), static_cast<int32_t>(stream.Tell()));
    EXPECT_EQ(back.path, data.path);
    ASSERT_EQ(back.levels.size(), 2u);
    EXPECT_EQ(back.levels[1].columns, 3);
    EXPECT_EQ(back.kind, 1);

    zavra::test::MessageCapture log;
    // Claims four bytes more than were written, 71 instead of 67. The mismatch is logged, but the
    // levels already read are kept.
    MipmapWriterJobData longer = MipmapWriterJobData::Create(stream.GetData(), static_cast<int32_t>(stream.Tell()) + 4);
    EXPECT_TRUE(log.Contains("MipmapWriterJobData::Create: couldn't deserialize, only read 67 bytes from total 71 bytes",
                             kLogError));
    EXPECT_EQ(longer.levels.size(), 2u);
    // A count no stream could hold is refused before anything is allocated.
    std::vector<uint8_t> bogus(stream.GetData(), stream.GetData() + 11);
    const int32_t huge = 0x7FFFFFF0;
    bogus.insert(bogus.end(), reinterpret_cast<const uint8_t*>(&huge), reinterpret_cast<const uint8_t*>(&huge) + 4);
    // At 24 bytes a grid, the claimed count would need about 48 GiB.
    EXPECT_TRUE(MipmapWriterJobData::Create(bogus.data(), static_cast<int32_t>(bogus.size())).levels.empty());
}

TEST(MipmapJobsTest, FileCopyStreamsInChunks) {
    zavra::test::ImageWorld world;
    std::vector<uint8_t> content(10000);
    for (size_t i = 0; i < content.size(); ++i) {
        // 13 is odd, so any 256 neighbouring bytes all differ and a copy shifted by a few bytes
        // cannot pass.
        content[i] = static_cast<uint8_t>(i * 13);
    }
    zavra::test::WriteFileBytes(world.folder / "resources/blob", content);
    FileCopyJobData data;
    // Init notes the path and the size but does not load the bytes; GetData below brings them into
    // the stream.
    ASSERT_TRUE(FileCopyJobData::Init(data, Path(PathRoot::Resources, "blob")));
    EXPECT_EQ(data.size, 10000);
    // 8 + 4 for the path "blob", 4 for the size, then the content: 10016 bytes, far more than the
    // stream's initial 64, so it has to grow.
    EXPECT_EQ(data.GetSize(), 8 + 4 + 4 + 10000);
    MemoryStream stream(64, 64);
    ASSERT_TRUE(data.GetData(stream));
    ASSERT_EQ(stream.Tell(), data.GetSize());
    FileCopyJobData back = FileCopyJobData::Deserialize(stream.GetData(), static_cast<int32_t>(stream.Tell()));
    EXPECT_EQ(back.path, data.path);
    ASSERT_EQ(back.size, 10000);
    EXPECT_EQ(std::memcmp(back.content, content.data(), 10000), 0);

    // Delivered through its byte form, the copy lands at the path.
    back.path = Path(PathRoot::Cache, "copied/blob");
    EXPECT_TRUE(FileCopyJob::Execute(1, back));
    EXPECT_EQ(zavra::test::ReadFileBytes(world.Cache("copied/blob")), content);
    // In memory it has no content, and says so.
    zavra::test::MessageCapture log;
    EXPECT_FALSE(FileCopyJob::Execute(2, data));
    EXPECT_FALSE(FileCopyJobData::Init(data, Path(PathRoot::Resources, "none")));
    EXPECT_TRUE(log.Contains("FileCopyJobData::FileCopyJobData: can't open the file: none", kLogError));
    // A size past the bytes is not believed.
    EXPECT_EQ(FileCopyJobData::Deserialize(stream.GetData(), 100).size, 0);
}

TEST(MipmapJobsTest, SnapshotWriterFlipsAndUnpremultiplies) {
    zavra::test::TestFolder folder;
    ImageBufferPtr snapshot = image::CreateImage(4, 3, kImageFormatRGBA, kImageKindTGA, false);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            uint8_t* p = snapshot->Row(y) + 4 * x;
            p[0] = static_cast<uint8_t>(40 * y);  // premultiplied by alpha 128
            p[1] = 0;
            p[2] = 64;
            p[3] = 128;
        }
    }
    BackgroundPngWriterJobData input{Path(PathRoot::None, folder / "rtt/s.png"), std::move(snapshot), true};
    // The picture moves into the job with its data, so snapshot and input must not be used
    // afterwards.
    EXPECT_TRUE(BackgroundPngWriterJob::Execute(1, std::move(input)));
    const zavra::test::OutsideDecode png = zavra::test::PillowDecode(folder / "rtt/s.png", folder.Path());
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.height, 3);
    // Row 0 of the buffer is the last row of the PNG.
    EXPECT_EQ(png.rgba[2 * 16 + 0], 0);
    EXPECT_EQ(png.rgba[0], 159);  // 80 * 255 / 128, rounded
    // Blue is 64 * 255 / 128 = 127.5, which rounds up. Alpha itself stays at 128.
    EXPECT_EQ(png.rgba[2], 128);
    EXPECT_EQ(png.rgba[3], 128);

    zavra::test::MessageCapture log;
    // s.png is by now a file from the first half of the test, so it cannot also serve as a folder
    // and the save must fail.
    BackgroundPngWriterJobData bad{Path(PathRoot::None, folder / "rtt/s.png/x.png"),
                                   image::CreateImage(2, 2, kImageFormatRGBA, 0, false), false};
    // GetByteSize counts the 28-byte header too. Without taking it off, the fill would run past
    // the end of the pixels.
    std::memset(bad.picture->Pixels(), 0, static_cast<size_t>(image::GetByteSize(*bad.picture)) - 28);
    EXPECT_FALSE(BackgroundPngWriterJob::Execute(2, std::move(bad)));
    EXPECT_TRUE(log.ContainsText("BackgroundPngWriterJob::Execute: Error saving rtt bitmap to"));
}

}  // namespace mipmap_jobs_test
}  // namespace zavra::render
