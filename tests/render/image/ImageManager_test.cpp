#include "render/image/ImageManager.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "GLTestContext.h"
#include "ImageSystemSupport.h"
#include "ImageTestSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "render/backend/TextureObject.h"
#include "render/image/Image.h"
#include "render/image/ImageLoaderJob.h"
#include "render/image/ImageModel.h"

namespace zavra::render {
namespace image_manager_test {

class ImageManagerTest : public test::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        world = std::make_unique<zavra::test::ImageWorld>(backend.get());
    }
    void TearDown() override {
        world.reset();
        GLTest::TearDown();
    }
    std::unique_ptr<zavra::test::ImageWorld> world;
};

TEST_F(ImageManagerTest, BuiltInPicturesAndPlaceholder) {
    ImageManager& m = world->manager;
    for (const char* name : {"_default", "_gray"}) {
        Image* image = m.FindImage(name);
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->GetState(), Image::kLoaded);
        TextureObject* texture = image->GetTexture();
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->GetWidth(), 16);
        EXPECT_EQ(image->GetTexCoords().max.x, 1.0f);
        EXPECT_FALSE(image->UsesEvictingCache());
    }
    EXPECT_EQ(m.GetDefaultImage(), m.FindImage("_default"));

    int runs = 0;
    EXPECT_EQ(m.CreateGeneratedImage("_gray", [&](Image&) { ++runs; }), m.FindImage("_gray"));
    EXPECT_EQ(runs, 0);

    ImageModel* placeholder = m.GetPlaceholderModel();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetState(), ImageModel::kReady);
    ASSERT_EQ(placeholder->GetTiles().size(), 1u);
    EXPECT_FLOAT_EQ(placeholder->GetTiles()[0].texCoords.min.x, 0.5f / 64);
    EXPECT_FLOAT_EQ(placeholder->GetTiles()[0].texCoords.max.y, 63.5f / 64);
    EXPECT_EQ(placeholder->GetTileImage(0), m.FindImage("_gray"));
    EXPECT_NE(placeholder->GetVertexBuffer(), nullptr);
    EXPECT_TRUE(placeholder->IsLevelReady(BoundingBox<float>({0, 0}, {1, 1}), 5));
}

TEST_F(ImageManagerTest, TileSizeFollowsTheLargestTexture) {
    struct Case {
        int32_t maxTexture, tileSize;
    } cases[] = {{300, 512}, {200, 256}, {4096, 512}, {256, 256}, {64, 64}};
    for (const Case& c : cases) {
        world->manager.Init(c.maxTexture);
        EXPECT_EQ(world->manager.GetTileSize(), c.tileSize) << c.maxTexture;
    }
}

TEST_F(ImageManagerTest, FileImagesLoadInTheBackground) {
    ASSERT_TRUE(zavra::test::Magick("-size 100x50 gradient:red-blue " + (world->folder / "pic.png")));
    const Path path(PathRoot::None, world->folder / "pic.png");
    Image* image = world->manager.GetOrCreateImage(path, false);
    EXPECT_EQ(image->GetState(), Image::kNotLoaded);
    EXPECT_TRUE(image->GetTexCoords().IsEmpty());
    EXPECT_EQ(image->GetTexture(), nullptr);
    EXPECT_EQ(image->GetState(), Image::kLoading);
    ASSERT_TRUE(world->RunUntil([&] { return image->GetState() == Image::kLoaded; }));
    TextureObject* texture = image->GetTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 128);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(image->GetWidth(), 100);
    EXPECT_FLOAT_EQ(image->GetTexCoords().max.x, 99.5f / 128);
    EXPECT_FLOAT_EQ(image->GetTexCoords().max.y, 49.5f / 64);
    EXPECT_TRUE(image->IsLoaded());

    EXPECT_EQ(world->manager.GetOrCreateImage(path, true), image);
}

// One relative path under two roots names two files, so two pictures: each
// loads its own pixels.
TEST_F(ImageManagerTest, OneRelativePathUnderTwoRootsIsTwoImages) {
    ASSERT_TRUE(zavra::test::Magick("-size 20x10 xc:red " + (world->folder / "resources/pic.png")));
    ASSERT_TRUE(zavra::test::Magick("-size 30x10 xc:blue " + world->Cache("pic.png")));
    Image* resources = world->manager.GetOrCreateImage(Path(PathRoot::Resources, "pic.png"), false);
    Image* documents = world->manager.GetOrCreateImage(Path(PathRoot::Cache, "pic.png"), false);
    ASSERT_NE(resources, documents);
    EXPECT_EQ(world->manager.GetImageCount(), 2u + 2u);  // plus the two built-in pictures
    resources->Load();
    documents->Load();
    ASSERT_TRUE(world->RunUntil([&] { return resources->IsLoaded() && documents->IsLoaded(); }));
    EXPECT_EQ(resources->GetWidth(), 20);
    EXPECT_EQ(documents->GetWidth(), 30);
    EXPECT_EQ(world->manager.GetOrCreateImage(Path(PathRoot::Resources, "pic.png"), false), resources);
}

TEST_F(ImageManagerTest, MissingFileShowsTheDefaultPattern) {
    zavra::test::MessageCapture log;
    Image* image = world->manager.GetOrCreateImage(Path(PathRoot::None, world->folder / "missing.png"), false);
    image->Load();
    ASSERT_TRUE(world->RunUntil([&] { return image->GetState() == Image::kLoaded; }));
    ASSERT_NE(image->GetTexture(), nullptr);
    EXPECT_EQ(image->GetTexture()->GetWidth(), 16);
    EXPECT_EQ(image->GetWidth(), 16);
    EXPECT_EQ(image->GetTexCoords().max.x, 1.0f);
    EXPECT_TRUE(log.Contains("ImageLoadJob::Execute: failed to load image '" + world->folder / "missing.png" + "'",
                             kLogWarn));
}

TEST_F(ImageManagerTest, EvictedTexturesLoadAgain) {
    ASSERT_TRUE(zavra::test::Magick("-size 40x30 xc:green " + (world->folder / "g.png")));
    Image* image = world->manager.GetOrCreateImage(Path(PathRoot::None, world->folder / "g.png"), true);
    image->Load();
    ASSERT_TRUE(world->RunUntil([&] { return image->GetState() == Image::kLoaded; }));
    ASSERT_NE(image->GetTexture(), nullptr);
    TextureObject* evicted = world->textures.lru.Remove(image->GetKey());
    ASSERT_NE(evicted, nullptr);
    world->textures.lru.GetLoader().Unload(evicted);
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_EQ(image->GetTexture(), nullptr);
    EXPECT_EQ(image->GetState(), Image::kLoading);
    EXPECT_NE(image->GetJobId(), 0);
    ASSERT_TRUE(world->RunUntil([&] { return image->GetState() == Image::kLoaded; }));
    EXPECT_NE(image->GetTexture(), nullptr);
}

TEST_F(ImageManagerTest, InMemoryImagesHaveTheirTextureAtOnce) {
    ImageBufferPtr buffer = image::CreateImage(5, 3, kImageFormatRGBA, 0, true);
    std::memset(buffer->Pixels(), 200, static_cast<size_t>(image::GetByteSize(*buffer)) - 28);
    Image* image = world->manager.GetOrCreateImage("memory", *buffer);
    EXPECT_EQ(image->GetState(), Image::kLoaded);
    ASSERT_NE(image->GetTexture(), nullptr);
    EXPECT_EQ(image->GetTexture()->GetWidth(), 8);
    EXPECT_FLOAT_EQ(image->GetTexCoords().max.x, 4.5f / 8);
    ImageBufferPtr other = image::CreateImage(9, 9, kImageFormatRGBA, 0, true);
    EXPECT_EQ(world->manager.GetOrCreateImage("memory", *other), image);
}

// Removing an image whose decoding job waits in the queue cancels the job:
// its completion never runs against the freed image.
TEST_F(ImageManagerTest, RemovedImagesNeverComplete) {
    ASSERT_TRUE(zavra::test::Magick("-size 40x30 xc:blue " + (world->folder / "b.png")));
    world->jobs.Stop();
    world->jobs.Start();
    const Path path(PathRoot::None, world->folder / "b.png");
    Image* image = world->manager.GetOrCreateImage(path, false);
    image->Load();
    const int32_t id = image->GetJobId();
    ASSERT_NE(id, 0);
    world->manager.RemoveImage(ImageManager::RegistryName(path));
    EXPECT_TRUE(world->jobs.IsDone(id));
    world->RunUntil([&] { return world->jobs.GetPendingCount() == 0; });
    EXPECT_EQ(world->jobs.ProcessCompleted(100), 0);
    EXPECT_EQ(world->manager.FindImage(ImageManager::RegistryName(path)), nullptr);
}

// The worker's half: premultiplied, edge-extended, halved below the limit.
// What reading a picture's header tells, and the lines it logs.
struct InfoAnswer {
    bool ok = false;
    ImageInfo info;
    std::vector<std::string> lines;
    bool operator==(const InfoAnswer& o) const {
        return ok == o.ok && lines == o.lines &&
               (!ok || (info.width == o.info.width && info.height == o.info.height && info.format == o.info.format &&
                        info.kind == o.info.kind));
    }
};

InfoAnswer AskInfo(const Path& path) {
    zavra::test::MessageCapture capture;
    InfoAnswer answer;
    answer.ok = ImageManager::GetImageInfo(path, answer.info);
    for (const zavra::test::CapturedMessage& m : capture.messages()) answer.lines.push_back(m.text);
    return answer;
}

// Pictures read ahead answer as the file system does: every picture of the
// decoders' corpus (checked against its manifest), one too large to be kept
// (found through the file system), one whose header is broken, a file that
// is no picture, a folder and a missing file; whether the file is there
// agrees with the file system, and reading ahead logs nothing of its own.
// Only the thread that read ahead, and only while the read-ahead lives,
// answers from it; an inner one stands in for it until it goes.
TEST(ImageReadAheadTest, AnswersAsTheFileSystemDoes) {
    char pattern[] = "/tmp/zavra-read-ahead-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path folder(pattern);
    const std::vector<zavra::test::CorpusEntry> corpus = zavra::test::LoadManifest();
    ASSERT_GE(corpus.size(), 40u);
    const auto write = [&folder](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return Path(PathRoot::None, (folder / name).string());
    };
    const auto corpusBytes = [](const std::string& file) {
        std::ifstream in(zavra::test::CorpusDir() + "/" + file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A picture followed by more bytes than are kept: its header still reads.
    std::string firstPng;
    for (const zavra::test::CorpusEntry& e : corpus) {
        if (e.loader == "png" && firstPng.empty()) firstPng = e.file;
    }
    ASSERT_FALSE(firstPng.empty());
    const std::string big = corpusBytes(firstPng) + std::string(size_t(ImageReadAhead::kKeptBytes) + 10, '\0');
    std::filesystem::create_directories(folder / "folder.png");
    struct Case {
        Path path;
        bool there;
        bool kept;
        int width;  // 0: no header to read
        int height;
    };
    std::vector<Case> cases;
    for (const zavra::test::CorpusEntry& e : corpus) {
        cases.push_back({Path(PathRoot::None, zavra::test::CorpusDir() + "/" + e.file), true, true, e.width, e.height});
    }
    const zavra::test::CorpusEntry& first = *std::find_if(corpus.begin(), corpus.end(),
                                                          [&](const auto& e) { return e.file == firstPng; });
    cases.push_back({write("big.png", big), true, false, first.width, first.height});
    cases.push_back({write("broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + "\0\0\0\rIHDR broken"), true, true, 0, 0});
    cases.push_back({write("text.png", "not a picture"), true, true, 0, 0});
    cases.push_back({Path(PathRoot::None, (folder / "folder.png").string()), false, false, 0, 0});
    cases.push_back({Path(PathRoot::None, (folder / "missing.png").string()), false, false, 0, 0});

    std::vector<InfoAnswer> plain;
    for (const Case& c : cases) plain.push_back(AskInfo(c.path));
    std::vector<Path> paths;
    for (const Case& c : cases) paths.push_back(c.path);
    // Twice, so that a repeated file is read ahead once.
    paths.insert(paths.end(), paths.begin(), paths.end());

    zavra::test::MessageCapture whileReading;
    bool ranMeanwhile = false;
    std::optional<ImageReadAhead> ahead;
    ahead.emplace(
        paths.size(), [&](size_t i, std::vector<Path>& files) { files.push_back(paths[i]); },
        [&] { ranMeanwhile = true; });
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_TRUE(whileReading.messages().empty());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.path.GetString());
        EXPECT_EQ(ImageReadAhead::WasOpened(c.path), c.there);
        EXPECT_EQ(ImageReadAhead::WasOpened(c.path), std::filesystem::is_regular_file(c.path.GetString()));
        EXPECT_EQ(ImageReadAhead::FindBytes(c.path) != nullptr, c.kept);
        const InfoAnswer answer = AskInfo(c.path);
        EXPECT_EQ(answer, plain[i]);
        EXPECT_EQ(answer.ok, c.width > 0);
        if (c.width > 0) {
            EXPECT_EQ(answer.info.width, c.width);
            EXPECT_EQ(answer.info.height, c.height);
        }
    }
    // Another thread, another root and an inner read-ahead.
    const Path picture = cases.front().path;
    bool elsewhere = true;
    std::thread([&] { elsewhere = ImageReadAhead::WasOpened(picture); }).join();
    EXPECT_FALSE(elsewhere);
    EXPECT_FALSE(ImageReadAhead::WasOpened(Path(PathRoot::Cache, picture.GetString())));
    {
        const ImageReadAhead inner(
            1, [&](size_t, std::vector<Path>& files) { files.push_back(cases.back().path); }, [] {});
        EXPECT_FALSE(ImageReadAhead::WasOpened(picture));
    }
    EXPECT_TRUE(ImageReadAhead::WasOpened(picture));
    ahead.reset();
    EXPECT_FALSE(ImageReadAhead::WasOpened(picture));
    EXPECT_EQ(ImageReadAhead::FindBytes(picture), nullptr);
    std::filesystem::remove_all(folder);
}

// Files read early, on a thread of their own before the read-ahead is made,
// are taken over by it and the rest read then: every listed file answers
// as the file system does, whether the early thread came to it before it
// was stopped or not, also a file listed by both, a missing one, and one
// under another root.
TEST(ImageReadAheadTest, FilesReadEarlyAreTakenOverAndTheRestReadThen) {
    zavra::test::TestFolder folder;
    std::vector<Path> files;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "f" + std::to_string(i) + ".png";
        std::ofstream(folder / name, std::ios::binary) << "not a picture " << i;
        files.emplace_back(PathRoot::None, folder / name);
    }
    files.emplace_back(PathRoot::None, folder / "missing.png");
    struct Case {
        const char* name;
        size_t early;  // the first files listed early
        int settleMs;  // before the read-ahead stops the early thread
    };
    const Case cases[] = {
        {"all read early", files.size(), 300},
        {"stopped on the way", files.size(), 0},
        {"a part read early", files.size() / 2, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageReadAhead::Early early([&files, count = c.early](std::vector<Path>& listed) {
            listed.assign(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count));
            // The same text under another root is another file.
            listed.emplace_back(PathRoot::Cache, files.front().GetString());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(c.settleMs));
        const ImageReadAhead ahead(
            files.size(), [&](size_t i, std::vector<Path>& listed) { listed.push_back(files[i]); }, [] {}, &early);
        for (const Path& file : files) {
            SCOPED_TRACE(file.GetString());
            const bool there = std::filesystem::is_regular_file(file.GetString());
            EXPECT_EQ(ImageReadAhead::WasOpened(file), there);
            const std::string* bytes = ImageReadAhead::FindBytes(file);
            ASSERT_EQ(bytes != nullptr, there);
            if (there) {
                std::ifstream in(file.GetString(), std::ios::binary);
                EXPECT_EQ(*bytes, std::string(std::istreambuf_iterator<char>(in), {}));
            }
        }
        // Not read ahead: the read-ahead answers for a text under one root.
        const Path elsewhere(PathRoot::Cache, files.front().GetString());
        EXPECT_FALSE(ImageReadAhead::WasOpened(elsewhere));
        EXPECT_EQ(ImageReadAhead::FindBytes(elsewhere), nullptr);
    }
}

// An early read keeps no more bytes in all than it is given: the files after
// the one that would pass them are left to the read-ahead. Shown by taking
// the files away once the early thread has ended: only those it read still
// answer. A file too large to keep whole is opened and counts no bytes.
TEST(ImageReadAheadTest, AnEarlyReadKeepsNoMoreBytesInAllThanItIsGiven) {
    const std::vector<size_t> sizes{1000, 100 * 1024, 1000, 1000, 1000, 1000, 1000, 1000};
    struct Case {
        size_t keptBytes;
        size_t readEarly;  // the first files that still answer
    };
    const Case cases[] = {{3500, 4}, {7000, 8}, {1000, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keptBytes);
        zavra::test::TestFolder folder;
        std::vector<Path> files;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const std::string name = "p" + std::to_string(i) + ".png";
            std::ofstream(folder / name, std::ios::binary) << std::string(sizes[i], 'x');
            files.emplace_back(PathRoot::None, folder / name);
        }
        ImageReadAhead::Early early([&files](std::vector<Path>& listed) { listed = files; }, c.keptBytes);
        for (int waited = 0; !early.Finished() && waited < 10000; waited += 5)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(early.Finished());
        for (const Path& file : files) std::filesystem::remove(file.GetString());
        const ImageReadAhead ahead(
            files.size(), [&](size_t i, std::vector<Path>& listed) { listed.push_back(files[i]); }, [] {}, &early);
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(i);
            const bool readEarly = i < c.readEarly;
            EXPECT_EQ(ImageReadAhead::WasOpened(files[i]), readEarly);
            const std::string* bytes = ImageReadAhead::FindBytes(files[i]);
            const bool kept = readEarly && sizes[i] <= static_cast<size_t>(ImageReadAhead::kKeptBytes);
            ASSERT_EQ(bytes != nullptr, kept);
            if (kept) {
                EXPECT_EQ(*bytes, std::string(sizes[i], 'x'));
            }
        }
    }
}

TEST(ImageLoadJobTest, FitsTheLargestTexture) {
    zavra::test::TestFolder folder;
    ASSERT_TRUE(zavra::test::Magick("-size 600x300 gradient:'rgba(255,0,0,0.5)-rgba(0,0,255,1)' " + (folder / "big.png")));
    struct Case {
        int32_t maxTexture, width, height, allocatedWidth, allocatedHeight;
    } cases[] = {{4096, 600, 300, 1024, 512}, {1024, 600, 300, 1024, 512}, {512, 300, 150, 300, 150},
                 {256, 150, 75, 150, 76}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxTexture);
        ImageBufferPtr result =
            ImageLoadJob::Execute(1, ImageLoaderJobData::Build(c.maxTexture, Path(PathRoot::None, folder / "big.png")));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width, c.width);
        EXPECT_EQ(result->height, c.height);
        EXPECT_EQ(result->allocatedWidth, c.allocatedWidth);
        EXPECT_EQ(result->allocatedHeight, c.allocatedHeight);
        // Premultiplied: no colour channel exceeds its alpha.
        const uint8_t* p = result->Row(0);
        EXPECT_LE(p[0], p[3]);
        EXPECT_NEAR(p[3], 128, 2);
        EXPECT_NEAR(p[0], 128, 2);  // opaque red at half alpha
    }
    // Its byte form is the buffer's bytes; malformed blocks give nothing.
    ImageBufferPtr source = image::CreateImage(3, 2, kImageFormatRGB, 2, true);
    const int32_t size = image::GetByteSize(*source);
    ImageBufferPtr copy = ImageLoadJob::ReadResult(source.get(), size);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->allocatedWidth, 4);
    EXPECT_FALSE(ImageLoadJob::ReadResult(source.get(), size - 1));
    EXPECT_FALSE(ImageLoadJob::ReadResult(source.get(), 27));
    const ImageLoaderJobData input = ImageLoaderJobData::Build(77, Path(PathRoot::Cache, "a/b.png"));
    EXPECT_EQ(ImageLoadJob::GetInputSize(input), 9 + 7);
    EXPECT_EQ(input.GetMaxTextureSize(), 77);
    EXPECT_EQ(input.GetPath(), Path(PathRoot::Cache, "a/b.png"));
}

}  // namespace image_manager_test
}  // namespace zavra::render
