#include "render/image/ImageManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "GLTestContext.h"
#include "ImageSystemSupport.h"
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
