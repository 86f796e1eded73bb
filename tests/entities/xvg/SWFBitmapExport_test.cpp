// Bitmap export through the loader, checked by decoding the written files
// with libpng and libjpeg-turbo: lossless bitmaps as RGB or RGBA PNG with
// premultiplied colour turned straight, JPEG data as it is held (joined with
// the file's tables for DefineBits, or whole when the file's tables are
// empty), PNG data of a JPEG tag under its own
// type, a JPEG with its alpha channel as an RGBA PNG; files written once and
// kept apart per SWF path; failures that end the load leave no file.
#include "JpegCodec.h"
#include "SWFLoaderTestSupport.h"
#include "tests/TestPaths.h"
#include "tests/foundation/PeakMemory.h"

#include "entities/xvg/SWFBitmapExport.h"
#include "swf/player/MovieDefinition.h"

#include <png.h>

#include <zlib.h>

#include <filesystem>

namespace zavra::xvg::test {
namespace swfbitmap_export_test {

using swftest::Bytes;
using swftest::Tag;
using zavra::test::LogCapture;

struct Picture {
    int width = 0, height = 0;
    bool alpha = false;
    Bytes rgba;  // always four channels
};

// libpng reads the file; nothing of ours is involved.
std::optional<Picture> DecodePng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) return std::nullopt;
    return picture;
}

Bytes EncodePng(int width, int height, const Bytes& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

Bytes FileBytes(const Path& path) {
    const std::string text = zavra::test::ReadBytes(GetFileSystem().GetAbsolutePath(path));
    return Bytes(text.begin(), text.end());
}

swftest::RgbImage Gradient(int width, int height) {
    swftest::RgbImage image{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.pixels.insert(image.pixels.end(), {static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), 90});
    return image;
}

class SWFBitmapExportTest : public SWFLoaderTest {
protected:
    const Path& Image(int32_t id) { return Content().images.at(id); }
};

TEST_F(SWFBitmapExportTest, LosslessBitmapsBecomePngs) {
    // Format 5 with alpha: A, R, G, B premultiplied.
    const Bytes argb = {255, 200, 100, 50, 128, 64, 32, 128, 0, 0, 0, 0, 51, 51, 0, 17};
    const Bytes xrgb = {0, 1, 2, 3, 0, 250, 128, 7};
    ASSERT_EQ(LoadTags({swftest::LosslessRGB(3, true, 2, 2, argb), swftest::LosslessRGB(4, false, 1, 2, xrgb)}), 0);
    EXPECT_EQ(Image(3).GetFileName(), "3.png");
    const auto rgba = DecodePng(GetFileSystem().GetAbsolutePath(Image(3)));
    ASSERT_TRUE(rgba);
    EXPECT_TRUE(rgba->alpha);
    EXPECT_EQ(rgba->rgba, (Bytes{200, 100, 50, 255, 128, 64, 255, 128, 0, 0, 0, 0, 255, 0, 85, 51}))
        << "colour straight again";
    const auto rgb = DecodePng(GetFileSystem().GetAbsolutePath(Image(4)));
    ASSERT_TRUE(rgb);
    EXPECT_FALSE(rgb->alpha);
    EXPECT_EQ(rgb->rgba, (Bytes{1, 2, 3, 255, 250, 128, 7, 255}));
    EXPECT_TRUE(SWFLoader::LogUnsupported(Report()));
}

TEST_F(SWFBitmapExportTest, JpegTagsKeepTheirDataUnderItsOwnType) {
    const swftest::RgbImage picture = Gradient(16, 8);
    const Bytes jpeg = swftest::EncodeJpeg(picture);
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    Bytes pngPixels;
    for (int i = 0; i < 6; ++i) pngPixels.insert(pngPixels.end(), {static_cast<uint8_t>(i * 40), 7, 9, static_cast<uint8_t>(255 - i)});
    const Bytes png = EncodePng(3, 2, pngPixels);
    const Bytes alpha = [] {
        Bytes a;
        for (int i = 0; i < 16 * 8; ++i) a.push_back(static_cast<uint8_t>(i * 2));
        return a;
    }();
    ASSERT_EQ(LoadTags({Tag(8, tables), Tag(6, swftest::Concat({{10, 0}, image})), swftest::JpegTag(11, jpeg),
                        swftest::JpegTag(12, png), swftest::JpegTag(13, jpeg, alpha)}),
              0);
    const auto expected = swftest::DecodeJpeg(jpeg);
    ASSERT_TRUE(expected);
    for (int32_t id : {10, 11}) {
        EXPECT_EQ(Image(id).GetExtension(), "jpg") << id;
        EXPECT_EQ(swftest::DecodeJpeg(FileBytes(Image(id))), expected) << "libjpeg decodes bitmap " << id;
    }
    EXPECT_EQ(Image(12).GetFileName(), "12.png") << "PNG data is not written as .jpg";
    const auto decoded = DecodePng(GetFileSystem().GetAbsolutePath(Image(12)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->rgba, pngPixels);
    // The JPEG with its alpha channel: an RGBA PNG of the decoded colours.
    EXPECT_EQ(Image(13).GetExtension(), "png");
    const auto withAlpha = DecodePng(GetFileSystem().GetAbsolutePath(Image(13)));
    ASSERT_TRUE(withAlpha);
    ASSERT_EQ(withAlpha->rgba.size(), alpha.size() * 4);
    for (size_t i = 0; i < alpha.size(); ++i) {
        EXPECT_EQ(withAlpha->rgba[i * 4 + 3], alpha[i]) << i;
        EXPECT_EQ(withAlpha->rgba[i * 4], expected->pixels[i * 3]) << i;
    }
    EXPECT_TRUE(SWFLoader::LogUnsupported(Report()));

    // Alpha data cut short: the bitmap is shown opaque and reported.
    LogCapture log;
    const Bytes whole = swftest::JpegTag(14, jpeg, alpha);
    ASSERT_EQ(LoadTags({Tag(35, Bytes(whole.begin() + 6, whole.end() - 20), true)}, "short.swf"), 0);
    EXPECT_EQ(Image(14).GetExtension(), "jpg");
    EXPECT_FALSE(SWFLoader::LogUnsupported(Report()));
    EXPECT_TRUE(log.Contains("INFO|zavra_log:core|  HAS_DAMAGED_BITMAP_ALPHA"));
}

TEST_F(SWFBitmapExportTest, FilesAreWrittenOnceAndKeptApartPerSWF) {
    const std::vector<Bytes> tags = {swftest::LosslessRGB(3, false, 1, 1, {0, 1, 2, 3})};
    ASSERT_EQ(LoadTags(tags, "one/movie.swf"), 0);
    const Path first = Image(3);
    const std::string file = GetFileSystem().GetAbsolutePath(first);
    zavra::test::WriteBytes(file, "kept");
    ASSERT_EQ(LoadTags(tags, "one/movie.swf"), 0);
    EXPECT_EQ(Image(3), first);
    EXPECT_EQ(zavra::test::ReadBytes(file), "kept") << "an existing file is not written again";
    std::set<std::string> folders = {first.GetParent().GetString()};
    for (const char* name : {"two/movie.swf", "a.b.swf", "a.c.swf"}) {
        ASSERT_EQ(LoadTags(tags, name), 0) << name;
        EXPECT_TRUE(folders.insert(Image(3).GetParent().GetString()).second) << name << " shares a folder";
        EXPECT_TRUE(DecodePng(GetFileSystem().GetAbsolutePath(Image(3)))) << name;
    }
    for (const std::string& f : folders) {
        EXPECT_EQ(f.rfind("swf/", 0), 0u) << f;
        EXPECT_EQ(f.find(".."), std::string::npos) << f;
    }
    // Every file lies under the cache's swf folder, with nothing half written.
    for (const std::string& name : zavra::test::FilesBelow(CacheFolder())) {
        EXPECT_EQ(name.rfind("swf/", 0), 0u) << name;
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
    }
}

TEST_F(SWFBitmapExportTest, FailuresAndLimits) {
    const Bytes jpeg = swftest::EncodeJpeg(Gradient(8, 8));
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    const Bytes bits = Tag(6, swftest::Concat({{10, 0}, image}));
    {
        // No tables yet: the load fails even when the file is in the cache.
        const std::string cached =
            GetFileSystem().GetAbsolutePath(SWFBitmapPath(SWFCacheName(Path(PathRoot::None, folder / "movie.swf")), 10, "jpg"));
        zavra::test::WriteBytes(cached, std::string(jpeg.begin(), jpeg.end()));
        LogCapture log;
        EXPECT_EQ(LoadTags({bits, Tag(8, tables)}), kSWFLoadFailed);
        EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|SWFLoader::Load Couldn't find JPEG Table"));
    }
    {
        // The bitmap folder cannot be made: the load fails, no file is left.
        const std::string name = SWFCacheName(Path(PathRoot::None, folder / "blocked.swf"));
        zavra::test::WriteBytes(CacheFolder() + "/swf/" + name + "/bitmaps", "a file where the folder goes");
        EXPECT_EQ(LoadTags({swftest::LosslessRGB(3, true, 1, 1, {255, 1, 2, 3})}, "blocked.swf"), kSWFLoadFailed);
        EXPECT_EQ(LoadTags({swftest::JpegTag(4, jpeg)}, "blocked.swf"), kSWFLoadFailed);
        for (const std::string& file : zavra::test::FilesBelow(CacheFolder() + "/swf/" + name))
            EXPECT_EQ(file, "bitmaps");
    }
    {
        // A few bytes that claim 5000 x 5000 pixels are not expanded.
        LogCapture log;
        EXPECT_EQ(LoadTags({swftest::LosslessRGB(5, true, 5000, 5000, {})}, "huge.swf"), 0);
        EXPECT_EQ(Content().images.count(5), 0u);
        EXPECT_FALSE(SWFLoader::LogUnsupported(Report()));
        EXPECT_TRUE(log.Contains("INFO|zavra_log:core|  HAS_OVERSIZED_BITMAP"));
        // A JPEG with alpha whose header claims 20000 x 20000 is not decoded.
        Bytes huge = jpeg;
        for (size_t i = 2; i + 9 < huge.size(); i += 2 + (huge[i + 2] << 8 | huge[i + 3]))
            if (huge[i + 1] == 0xC0) {
                huge[i + 5] = huge[i + 7] = 0x4E;
                huge[i + 6] = huge[i + 8] = 0x20;
                break;
            }
        EXPECT_EQ(LoadTags({swftest::JpegTag(6, huge, Bytes(64, 9))}, "hugejpeg.swf"), 0);
        EXPECT_EQ(Report().features & kFeatureOversizedBitmap, kFeatureOversizedBitmap);
    }
    {
        // Pixel data cut short: the rows are written as far as they go.
        EXPECT_EQ(LoadTags({swftest::LosslessRGB(6, false, 4, 4, {0, 9, 9, 9})}, "short.swf"), 0);
        const auto picture = DecodePng(GetFileSystem().GetAbsolutePath(Image(6)));
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, 4);
        EXPECT_EQ((Bytes(picture->rgba.begin(), picture->rgba.begin() + 8)), (Bytes{9, 9, 9, 255, 0, 0, 0, 255}));
    }
}

}  // namespace swfbitmap_export_test
}  // namespace zavra::xvg::test

namespace zavra::xvg::test {
namespace swfbitmap_export_test {

// Some authoring tools write an empty JPEGTables tag, or none, and put a
// complete JPEG (tables and all) into each DefineBits. Both the converter
// (the written file) and the movie player (the kept tag through the
// drawer's decoder) take the data as that JPEG, and libjpeg's decode of the
// original is what both must show. DefineBits data without tables of its
// own, with no tables in the file, still fails the conversion with the
// message and is not drawn by the player.
TEST_F(SWFBitmapExportTest, EmptyJpegTablesLeaveDefineBitsAWholeJpeg) {
    const swftest::RgbImage picture = Gradient(16, 8);
    const Bytes jpeg = swftest::EncodeJpeg(picture);
    Bytes tables, image;
    swftest::SplitJpegTables(jpeg, tables, image);
    const auto expected = swftest::DecodeJpeg(jpeg);
    ASSERT_TRUE(expected);
    const Bytes pairFirst = swftest::Concat({{0xFF, 0xD9, 0xFF, 0xD8}, jpeg});
    struct Case {
        const char* name;
        std::vector<Bytes> tags;
        bool decodes;
    };
    const Case cases[] = {
        {"emptyTablesTag", {Tag(8, {}), Tag(6, swftest::Concat({{10, 0}, jpeg}))}, true},
        {"noTablesTag", {Tag(6, swftest::Concat({{10, 0}, jpeg}))}, true},
        {"emptyTablesAndAMarkerPairFirst", {Tag(8, {}), Tag(6, swftest::Concat({{10, 0}, pairFirst}))}, true},
        {"emptyTablesAndDataWithoutTables", {Tag(8, {}), Tag(6, swftest::Concat({{10, 0}, image}))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            LogCapture log;
            const int32_t result = LoadTags(c.tags, std::string(c.name) + ".swf");
            if (c.decodes) {
                ASSERT_EQ(result, 0);
                EXPECT_EQ(Image(10).GetExtension(), "jpg");
                EXPECT_EQ(swftest::DecodeJpeg(FileBytes(Image(10))), expected) << "libjpeg decodes the written file";
            } else {
                EXPECT_EQ(result, kSWFLoadFailed);
                EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|SWFLoader::Load Couldn't find JPEG Table"));
            }
        }

        std::vector<Bytes> all = c.tags;
        all.push_back(Tag(1, {}));
        all.push_back(Tag(0, {}));
        ::xvg::player::MovieDefinition definition("movie.swf");
        definition.LoadBytes(swftest::MovieOf(all));
        ASSERT_EQ(definition.GetState(), ::xvg::player::MovieDefinition::State::Loaded);
        const ::xvg::player::BitmapTag* kept = definition.FindBitmap(10);
        ASSERT_NE(kept, nullptr);
        ::xvg::player::BitmapBody body(*kept);
        LogCapture log;
        const render::ImageBufferPtr decoded = SWFDecodeBitmap(*kept->tag, body.Window(), definition.GetJpegTables());
        if (!c.decodes) {
            EXPECT_EQ(decoded, nullptr);
            continue;
        }
        ASSERT_NE(decoded, nullptr);
        ASSERT_EQ(decoded->width, expected->width);
        ASSERT_EQ(decoded->height, expected->height);
        EXPECT_EQ(kept->width, expected->width) << "the bitmap's size is read from the data";
        Bytes rgb;
        for (int32_t y = 0; y < decoded->height; ++y) {
            const uint8_t* row = decoded->Row(y);
            for (int32_t x = 0; x < decoded->width; ++x) {
                rgb.insert(rgb.end(), row + x * 4, row + x * 4 + 3);
                EXPECT_EQ(row[x * 4 + 3], 255);
            }
        }
        EXPECT_EQ(rgb, expected->pixels) << "the player's bitmap is libjpeg's decode";
    }
}

}  // namespace swfbitmap_export_test
}  // namespace zavra::xvg::test

namespace zavra::xvg::test {
namespace swfbitmap_export_test {

// PNG data in a JPEG tag reaches the PNG decoder through the player's bitmap
// decoding. A text chunk that claims 1.5 GiB (in a file found by fuzzing)
// costs a few megabytes and is refused; a picture with a 24 MiB text chunk
// before its pixels decodes, costing no more than the same picture followed by
// 24 MiB that no one reads (the tag's data is read whole). Each decoding is
// measured in a child process.
TEST_F(SWFBitmapExportTest, PngChunksInATagCostWhatTheyHoldAtMost) {
    const std::string found =
        zavra::test::ReadBytes(std::string(zavra::test::SourceDir()) +
                               "/tests/entities/fuzz/crashes/swf_definebitsjpeg2_png_textchunk_1.6GB.swf");
    ASSERT_FALSE(found.empty());
    Bytes pixels;
    for (int i = 0; i < 6; ++i) pixels.insert(pixels.end(), {static_cast<uint8_t>(i * 40), 7, 9, 255});
    const Bytes png = EncodePng(3, 2, pixels);
    Bytes text = {'t', 'E', 'X', 't', 'k', 0};
    text.resize(text.size() + (24u << 20), 'x');
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, text.data(), static_cast<uInt>(text.size())));
    const uint32_t length = static_cast<uint32_t>(text.size() - 4);
    Bytes chunk = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                   static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    chunk.insert(chunk.end(), text.begin(), text.end());
    chunk.insert(chunk.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                               static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
    Bytes withText = png;
    withText.insert(withText.begin() + 33, chunk.begin(), chunk.end());  // after the signature and the header
    Bytes withTail = png;
    withTail.insert(withTail.end(), chunk.begin(), chunk.end());  // after the end chunk: never read

    // Whether the movie's bitmaps decode to `pixels` (1), are refused (0) or
    // decode to something else (2), and the most one decoding cost.
    auto decodeAll = [&](const Bytes& movie) {
        ::xvg::player::MovieDefinition definition("movie.swf");
        definition.LoadBytes(movie);
        EXPECT_FALSE(definition.GetBitmaps().empty());
        zavra::test::PeakMeasure most{0, 0};
        for (const auto& [id, kept] : definition.GetBitmaps()) {
            LogCapture quiet;
            const zavra::test::PeakMeasure measured = zavra::test::MeasureInChild([&, &kept = kept] {
                ::xvg::player::BitmapBody body(kept);
                const render::ImageBufferPtr image =
                    SWFDecodeBitmap(*kept.tag, body.Window(), definition.GetJpegTables());
                if (image == nullptr) return 0;
                Bytes got;
                for (int32_t y = 0; y < image->height; ++y)
                    got.insert(got.end(), image->Row(y), image->Row(y) + 4 * image->width);
                return image->width == 3 && image->height == 2 && got == pixels ? 1 : 2;
            });
            EXPECT_GE(measured.growthMb, 0);
            most = {std::max(most.outcome, measured.outcome), std::max(most.growthMb, measured.growthMb)};
        }
        return most;
    };
    const zavra::test::PeakMeasure refused = decodeAll(Bytes(found.begin(), found.end()));
    EXPECT_EQ(refused.outcome, 0);
    EXPECT_LE(refused.growthMb, 12);
    const zavra::test::PeakMeasure tail =
        decodeAll(swftest::MovieOf({swftest::JpegTag(12, withTail), Tag(1, {}), Tag(0, {})}));
    const zavra::test::PeakMeasure read =
        decodeAll(swftest::MovieOf({swftest::JpegTag(12, withText), Tag(1, {}), Tag(0, {})}));
    EXPECT_EQ(tail.outcome, 1);
    EXPECT_EQ(read.outcome, 1);
    EXPECT_LE(read.growthMb, tail.growthMb + 12);
}

}  // namespace swfbitmap_export_test
}  // namespace zavra::xvg::test
