/*
 * Exercises the PNG, JPEG and TGA writing paths by producing a picture, writing it to a file or a
 * memory stream, and reading it back by other means. NoisyImage supplies the pixels, Packed gives
 * the bytes a correct reader should return, and Pillow and the renderer's own loaders decode the
 * result. ParsePng looks below the pixels at the PNG chunks and the inflated rows, which a decoder
 * hides. The writer class is driven in the order Init, rows, Finish, Close, and further tests
 * break that order, exhaust the stream or block the target path to check what is reported and left
 * behind.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "ImageTestSupport.h"
#include "tests/foundation/MessageCapture.h"
#include "foundation/MemoryStream.h"
#include "render/image/ImageWriter.h"
#include "render/image/JPEGWriter.h"
#include "render/image/PNGWriter.h"

namespace zavra::render {
namespace image_writers_test {

// The seed fixes the random bytes, so two calls with equal arguments give identical pictures; the
// JPEG alpha test depends on that. Smooth pictures get gradients that survive lossy compression,
// but their alpha is still random.
ImageBufferPtr NoisyImage(int w, int h, unsigned seed, bool smooth = false) {
    ImageBufferPtr b = image::CreateImage(w, h, kImageFormatRGBA, kImageKindPNG, true);
    std::mt19937 rng(seed);
    // The loops cover the allocated size, not just w by h, so margin pixels also hold data and
    // would show up if a writer mixed them into its output.
    for (int y = 0; y < b->allocatedHeight; ++y) {
        for (int x = 0; x < b->allocatedWidth; ++x) {
            uint8_t* p = b->Row(y) + 4 * x;
            if (smooth) {
                // The gradient runs from 0 at the left edge to 255 at x = w - 1: with w = 10, x =
                // 4 gives 1020 / 9 = 113. The max keeps a one-pixel-wide picture from dividing by
                // zero.
                p[0] = static_cast<uint8_t>(x * 255 / std::max(1, w - 1));
                p[1] = static_cast<uint8_t>(y * 255 / std::max(1, h - 1));
                p[2] = 128;
            } else {
                p[0] = static_cast<uint8_t>(rng());
                p[1] = static_cast<uint8_t>(rng());
                p[2] = static_cast<uint8_t>(rng());
            }
            p[3] = static_cast<uint8_t>(rng());
        }
    }
    return b;
}

// The chunks of a PNG file by type, and its inflated image data.
struct PngParts {
    // Stays -1 when no IHDR chunk was found, so a comparison with a real colour type then fails.
    int colourType = -1;
    int bitDepth = -1;
    bool hasSRGB = false;
    std::vector<uint8_t> inflated;
};

PngParts ParsePng(const std::vector<uint8_t>& file) {
    PngParts parts;
    std::vector<uint8_t> idat;
    // The walk starts after the 8-byte signature. Each chunk has 12 bytes around its data: length,
    // type and CRC, 4 each. An IHDR with 13 data bytes at offset 8 therefore puts the next chunk
    // at 8 + 12 + 13 = 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        if (type == "IHDR") {
            // IHDR data begins with width and height, 4 bytes each, so bit depth is byte 8 and
            // colour type byte 9.
            parts.bitDepth = data[8];
            parts.colourType = data[9];
        } else if (type == "sRGB") {
            parts.hasSRGB = data[0] == 0;
        } else if (type == "IDAT") {
            // One zlib stream may be split over several IDAT chunks, so their data must be joined
            // before it can be inflated.
            idat.insert(idat.end(), data, data + length);
        }
        at += 12 + length;
    }
    // uncompress takes the buffer's capacity in size and returns the inflated length there. Image
    // data above 4 MiB would fail and come back empty, like damaged data; the largest picture
    // parsed here needs 7 * 1201 = 8407 bytes.
    uLongf size = 4 << 20;
    parts.inflated.resize(size);
    if (uncompress(parts.inflated.data(), &size, idat.data(), idat.size()) == Z_OK) {
        parts.inflated.resize(size);
    } else {
        parts.inflated.clear();
    }
    return parts;
}

// Looks for ".part" anywhere in the full path, at any depth, so neither the test folder nor the
// files a test makes may carry that text in their names.
bool HasTemporaryFiles(const std::string& folder) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().string().find(".part") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The picture's rows as RGBA bytes without the allocation margin.
std::vector<uint8_t> Packed(const ImageBuffer& b, int x, int y, int w, int h) {
    std::vector<uint8_t> out;
    for (int row = y; row < y + h; ++row) {
        // Row finds the start of each row, so padding between rows is never copied. For x = 3 and
        // w = 7 this skips 12 bytes and takes the next 28.
        const uint8_t* p = b.Row(row) + 4 * x;
        out.insert(out.end(), p, p + 4 * w);
    }
    return out;
}

TEST(ImageWritersTest, PngReadsBackInPillowAndInOurLoader) {
    zavra::test::TestFolder folder;
    struct Case {
        bool fast;
        int w, h;
    } cases[] = {{true, 37, 23}, {false, 37, 23}, {true, 1, 1}, {false, 300, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fast=" << c.fast << " " << c.w << "x" << c.h);
        ImageBufferPtr image = NoisyImage(c.w, c.h, 3);
        // Neither deep nor deep/folder exists at first, so the write also has to create the parent
        // folders.
        const std::string file = folder / "deep/folder/out.png";
        ASSERT_TRUE(PNG::WriteImage(Path(PathRoot::None, file), c.w, c.h, image->stride, image->Pixels(), 4, c.fast));
        const zavra::test::OutsideDecode pillow = zavra::test::PillowDecode(file, folder.Path());
        ASSERT_TRUE(pillow.ok);
        EXPECT_EQ(pillow.mode, "RGBA");
        EXPECT_EQ(pillow.rgba, Packed(*image, 0, 0, c.w, c.h));
        ImageBufferPtr back = zavra::test::DecodeFile(file, false);
        ASSERT_TRUE(back);
        EXPECT_EQ(Packed(*back, 0, 0, c.w, c.h), Packed(*image, 0, 0, c.w, c.h));

        const PngParts parts = ParsePng(zavra::test::ReadFileBytes(file));
        EXPECT_EQ(parts.colourType, 6);
        EXPECT_EQ(parts.bitDepth, 8);
        EXPECT_TRUE(parts.hasSRGB);
        // Every inflated row is a filter byte followed by 4 bytes per pixel: 37 x 23 gives 23 *
        // 149 = 3427 bytes.
        ASSERT_EQ(parts.inflated.size(), static_cast<size_t>(c.h) * (1 + 4 * c.w));
        // Fast mode must leave rows unfiltered, which PNG marks with filter type 0 in the first
        // byte of each row.
        if (c.fast) {
            for (int y = 0; y < c.h; ++y) {
                EXPECT_EQ(parts.inflated[static_cast<size_t>(y) * (1 + 4 * c.w)], 0) << "row " << y;
            }
        }
        EXPECT_FALSE(HasTemporaryFiles(folder.Path()));
    }
}

TEST(ImageWritersTest, PngWriterChannelsPickTheColourType) {
    struct Case {
        int channels;
        int colourType;
        // Bytes per pixel in the rows handed to the writer, not per row. One and two channels
        // still take 4-byte pixels and give colour type 6, RGBA; only three channels give type 2,
        // RGB.
        int rowBytes;
    } cases[] = {{3, 2, 3}, {4, 6, 4}, {1, 6, 4}, {2, 6, 4}};
    for (const Case& c : cases) {
        MemoryStream stream(1024, 1024);
        PNGWriter writer;
        ASSERT_TRUE(writer.Init(&stream, 5, 3, c.channels, false, 0));
        std::vector<uint8_t> rows(5 * 3 * c.rowBytes);
        for (size_t i = 0; i < rows.size(); ++i) {
            rows[i] = static_cast<uint8_t>(i * 7);
        }
        ASSERT_TRUE(writer.WriteRows(rows.data(), 5 * c.rowBytes));
        ASSERT_TRUE(writer.Finish());
        ASSERT_TRUE(writer.Close());
        EXPECT_FALSE(writer.IsInitialized());
        // The stream position after Close marks the end of the file, so only bytes really written
        // are parsed.
        const std::vector<uint8_t> file(stream.GetData(), stream.GetData() + stream.Tell());
        const PngParts parts = ParsePng(file);
        EXPECT_EQ(parts.colourType, c.colourType) << c.channels;
        ASSERT_EQ(parts.inflated.size(), 3u * (1 + 5 * c.rowBytes)) << c.channels;
    }
}

TEST(ImageWritersTest, PngWriterMisuseIsReported) {
    zavra::test::MessageCapture log;
    PNGWriter idle;
    // This comes first because closing an idle writer must fail silently; the empty log could not
    // be checked after the calls below, which each log an error.
    EXPECT_FALSE(idle.Close());
    EXPECT_TRUE(log.messages().empty());
    const uint8_t row[16] = {};
    EXPECT_FALSE(idle.WriteRows(row, 16));
    EXPECT_TRUE(log.Contains("The writer is not initialized", kLogError));
    EXPECT_FALSE(idle.WriteRow(row));
    EXPECT_TRUE(log.Contains("PNG::WriteImageRow: empty png structure", kLogError));
    EXPECT_FALSE(idle.Finish());
    EXPECT_TRUE(log.Contains("PNG::WriteImageFinish: empty png structure", kLogError));

    // More rows than the header announced, and fewer.
    MemoryStream stream(1024, 1024);
    PNGWriter writer;
    ASSERT_TRUE(writer.Init(&stream, 4, 1, 4, true, 0));
    EXPECT_TRUE(writer.WriteRow(row));
    // The surplus row is refused, yet Close still succeeds because the one announced row was
    // written.
    EXPECT_FALSE(writer.WriteRow(row));
    EXPECT_TRUE(writer.Close());
    // The same writer is initialised again after Close, so this also covers reuse.
    ASSERT_TRUE(writer.Init(&stream, 4, 3, 4, true, 0));
    EXPECT_TRUE(writer.WriteRow(row));
    EXPECT_FALSE(writer.Close());
    EXPECT_TRUE(log.ContainsText("PNGWriter::Close: 1 of 3 rows written"));
}

// libpng raises its errors from inside its calls; the writer must catch them
// in the frame that made the call, at every stage.
TEST(ImageWritersTest, LibpngErrorsWhileWritingAreCaught) {
    ImageBufferPtr image = NoisyImage(64, 64, 9);
    // The capacities make the stream run full at different points: 4 bytes cannot even hold the
    // 8-byte signature, while 12000 falls short of the 64 * 64 * 4 = 16384 bytes of noise, which
    // hardly compress.
    for (int capacity : {4, 40, 200, 2000, 12000}) {
        SCOPED_TRACE(capacity);
        std::vector<uint8_t> bytes(capacity);
        MemoryStream stream(bytes.data(), capacity, true);  // a full stream refuses the rest
        zavra::test::MessageCapture log;
        PNGWriter writer;
        bool ok = writer.Init(&stream, 64, 64, 4, false, 0);
        if (ok) {
            ok = writer.WriteRows(image->Pixels(), image->stride);
        }
        // Close stands before the && so that it runs even after a failure; the other order would
        // skip it and leave the writer initialised.
        ok = writer.Close() && ok;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.Contains("PNG error: cannot write to the output stream", kLogError));
        EXPECT_FALSE(writer.IsInitialized());
    }
}

TEST(ImageWritersTest, JpegIsCompleteAndIgnoresAlpha) {
    zavra::test::TestFolder folder;
    ImageBufferPtr noisy = NoisyImage(64, 64, 4);
    const std::string file = folder / "noisy.jpg";
    ASSERT_TRUE(JPEG::WriteImage(Path(PathRoot::None, file), 64, 64, noisy->stride, noisy->Pixels(), 95));
    const std::vector<uint8_t> written = zavra::test::ReadFileBytes(file);
    EXPECT_GT(written.size(), 4096u);  // larger than the first output block
    // A complete JPEG ends with the end-of-image marker FF D9; a lost final block would drop it.
    EXPECT_EQ(written[written.size() - 2], 0xFF);
    EXPECT_EQ(written[written.size() - 1], 0xD9);
    const zavra::test::OutsideDecode pillow = zavra::test::PillowDecode(file, folder.Path());
    ASSERT_TRUE(pillow.ok);
    EXPECT_EQ(pillow.mode, "RGB");
    ImageBufferPtr ours = zavra::test::DecodeFile(file, false);
    ASSERT_TRUE(ours);
    EXPECT_LE(zavra::test::MaxDifference(*ours, pillow.rgba), 1);

    // Only alpha differs: the files are identical.
    ImageBufferPtr other = NoisyImage(64, 64, 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // XOR with a non-zero constant changes every alpha value, while the equal seed keeps
            // the colours the same.
            other->Row(y)[4 * x + 3] ^= 0x5A;
        }
    }
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(JPEG::EncodeImage(64, 64, noisy->stride, noisy->Pixels(), 95, a));
    ASSERT_TRUE(JPEG::EncodeImage(64, 64, other->stride, other->Pixels(), 95, b));
    EXPECT_EQ(a, b);
    // Writing to a file and encoding into memory must give the same bytes for the same picture and
    // quality.
    EXPECT_EQ(a, written);

    // A smooth picture survives the lossy round trip closely.
    ImageBufferPtr smooth = NoisyImage(10, 10, 1, true);
    ASSERT_TRUE(JPEG::EncodeImage(10, 10, smooth->stride, smooth->Pixels(), 95, a));
    ImageBufferPtr decoded = JPEGLoader::LoadImage(a.data(), static_cast<int32_t>(a.size()), false);
    ASSERT_TRUE(decoded);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(decoded->Row(y)[4 * x + c], smooth->Row(y)[4 * x + c], 24);
            }
            // JPEG stores no alpha, so the loader returns opaque pixels although the source had
            // random alpha.
            EXPECT_EQ(decoded->Row(y)[4 * x + 3], 255);
        }
    }
}

TEST(ImageWritersTest, WriteImageByKind) {
    zavra::test::TestFolder folder;
    ImageBufferPtr image = NoisyImage(20, 12, 8, true);
    // A 7 x 5 rectangle at (3, 4).
    const std::vector<uint8_t> expected = Packed(*image, 3, 4, 7, 5);
    struct Case {
        int kind;
        const char* file;
        bool written;
        const char* mode;
        int tolerance;
    } cases[] = {{kImageKindTGA, "a.tga", true, "RGBA", 0},
                 {kImageKindJPEG, "a.jpg", true, "RGB", 16},
                 {kImageKindPNG, "a.png", true, "RGBA", 0},
                 {kImageKindGIF, "a.gif", false, "", 0},
                 {7, "a.x", false, "", 0},
                 {-1, "a.y", false, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        zavra::test::MessageCapture log;
        const std::string file = folder / c.file;
        EXPECT_EQ(image::WriteImage(*image, 3, 4, 7, 5, Path(PathRoot::None, file), c.kind), c.written);
        EXPECT_EQ(std::filesystem::exists(file), c.written);
        if (c.kind == kImageKindGIF) {
            EXPECT_TRUE(log.Contains("image::WriteImage: GIF compression is not supported (" + file + ")", kLogError));
        } else if (!c.written) {
            // Unknown kinds are refused without a message, unlike GIF, which logs an error naming
            // the file.
            EXPECT_TRUE(log.messages().empty());
        }
        if (!c.written) {
            continue;
        }
        const zavra::test::OutsideDecode pillow = zavra::test::PillowDecode(file, folder.Path());
        ASSERT_TRUE(pillow.ok);
        EXPECT_EQ(pillow.mode, c.mode);
        ASSERT_EQ(pillow.width, 7);
        ASSERT_EQ(pillow.height, 5);
        for (size_t i = 0; i < expected.size(); ++i) {
            // Pillow reports 255 for the alpha of a JPEG, while the source's alpha is random, so
            // only the colours are compared.
            if (i % 4 == 3 && c.kind == kImageKindJPEG) {
                continue;
            }
            ASSERT_NEAR(pillow.rgba[i], expected[i], c.tolerance) << i;
        }
    }
    zavra::test::MessageCapture log;
    // The image is 20 pixels wide, so a rectangle starting at x = 30 lies wholly outside it and
    // must be refused.
    EXPECT_FALSE(image::WriteImage(*image, 30, 0, 7, 5, Path(PathRoot::None, folder / "b.png"), kImageKindPNG));
    EXPECT_TRUE(log.ContainsText("lies outside the image"));
}

// A write that cannot complete reports failure, leaves no temporary file and
// does not disturb what was there before.
TEST(ImageWritersTest, FailedWritesAreReported) {
    zavra::test::TestFolder folder;
    zavra::test::WriteFileBytes(folder / "plain-file", {1, 2, 3});
    ImageBufferPtr image = NoisyImage(8, 8, 2);
    zavra::test::MessageCapture log;
    for (int kind : {kImageKindTGA, kImageKindJPEG, kImageKindPNG}) {
        // A regular file stands where the path needs a folder, so no writer can create its output
        // there.
        EXPECT_FALSE(image::WriteImage(*image, 0, 0, 8, 8, Path(PathRoot::None, folder / "plain-file/x.img"), kind));
    }
    // The target is a folder: the new file cannot take its place.
    std::filesystem::create_directories(folder / "taken.png/inside");
    EXPECT_FALSE(image::WriteImage(*image, 0, 0, 8, 8, Path(PathRoot::None, folder / "taken.png"), kImageKindPNG));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "taken.png/inside"));
    EXPECT_FALSE(HasTemporaryFiles(folder.Path()));
    EXPECT_EQ(zavra::test::ReadFileBytes(folder / "plain-file"), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace image_writers_test
}  // namespace zavra::render
