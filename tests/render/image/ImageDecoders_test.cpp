/*
 * Runs the PNG, JPEG, GIF and TGA decoders over a corpus of sample files and over altered copies
 * of them. Intact files are compared with stored reference pixels or with libjpeg's own output,
 * and the loader is chosen from the file's content. Altered files are built as byte vectors,
 * written to a test folder and decoded from there, so they take the same route as real ones. A
 * refused file must give an empty image pointer, and usually a particular logged message too, so
 * that it fails for the intended reason. Where both matter, each decode is tried with and without
 * power-of-two rounding.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>

#include "ImageTestSupport.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace image_decoders_test {

using zavra::test::CorpusDir;
using zavra::test::CorpusEntry;

TEST(ImageDecodersTest, CorpusDecodesLikeTheReference) {
    const std::vector<CorpusEntry> entries = zavra::test::LoadManifest();
    // Without a lower bound, an empty manifest would let the loop run zero times and the test
    // pass.
    ASSERT_GE(entries.size(), 40u);
    for (const CorpusEntry& e : entries) {
        SCOPED_TRACE(e.file);
        const std::string file = CorpusDir() + "/" + e.file;
        std::unique_ptr<File> opened = zavra::test::OpenFile(file);
        ASSERT_TRUE(opened);
        const zavra::test::NamedLoader* loader = zavra::test::FindLoader(*opened);
        ASSERT_NE(loader, nullptr);
        EXPECT_STREQ(loader->name, e.loader.c_str());
        // Recognising a file reads its first bytes, so the position has to be put back before a
        // loader starts from the beginning.
        EXPECT_EQ(opened->Tell(), 0);

        ImageInfo info;
        ASSERT_TRUE(loader->loader->GetImageInfo(*opened, info));
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        EXPECT_EQ(info.format, e.format);

        // Reading the info has consumed the header, and LoadImage expects to start at the first
        // byte.
        opened->Seek(0, 0);
        ImageBufferPtr image = loader->loader->LoadImage(*opened, false);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->kind, info.kind);
        // Checked against its own manifest field, apart from the format in the info above, because
        // the two are allowed to differ.
        EXPECT_EQ(image->format, e.decodedFormat);
        const int difference = zavra::test::MaxDifference(*image, zavra::test::ReadFileBytes(CorpusDir() + "/" + e.expected));
        // A negative result stands for pictures of different size. Without this check it would
        // slip under any tolerance in the next line.
        EXPECT_GE(difference, 0) << "size differs";
        EXPECT_LE(difference, e.tolerance);

        // Power-of-two rounding changes the allocation, not the pixels.
        ImageBufferPtr rounded = zavra::test::DecodeFile(file, true);
        ASSERT_TRUE(rounded);
        // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
        EXPECT_EQ(rounded->allocatedWidth & (rounded->allocatedWidth - 1), 0);
        EXPECT_EQ(rounded->allocatedHeight & (rounded->allocatedHeight - 1), 0);
        for (int y = 0; y < image->height; ++y) {
            // Compared row by row because the two allocations can have different strides; the
            // bytes past the visible width are left out.
            ASSERT_EQ(std::memcmp(image->Row(y), rounded->Row(y), 4 * static_cast<size_t>(image->width)), 0);
        }
    }
}

// Demands equality byte for byte, where the corpus test accepts each entry's tolerance. The loader
// must therefore add no colour or rounding differences of its own to what libjpeg yields.
TEST(ImageDecodersTest, JPEGPixelsAreLibjpegsOwn) {
    for (const char* name : {"colour.jpg", "grey.jpg", "progressive.jpg", "odd_size.jpg", "cmyk.jpg"}) {
        SCOPED_TRACE(name);
        const zavra::test::PlainPicture want = zavra::test::LibjpegDecode(zavra::test::ReadFileBytes(CorpusDir() + "/" + name));
        const int width = want.width, height = want.height;
        ImageBufferPtr image = zavra::test::DecodeFile(CorpusDir() + "/" + name, false);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, width);
        ASSERT_EQ(image->height, height);
        for (int y = 0; y < height; ++y) {
            // The reference is packed with no padding, so its row y starts at 4 * y * width, while
            // the decoded image is addressed through its own stride.
            ASSERT_EQ(std::memcmp(image->Row(y), &want.rgba[4 * static_cast<size_t>(y) * width], 4 * static_cast<size_t>(width)),
                      0)
                << "row " << y;
        }
    }
}

TEST(ImageDecodersTest, KindsOfTheLoaders) {
    struct Case {
        const char* file;
        int kind;
    } cases[] = {{"rgb8.png", kImageKindPNG}, {"colour.jpg", kImageKindJPEG}, {"plain.gif", kImageKindGIF},
                 {"pillow_raw.tga", kImageKindTGA}};
    for (const Case& c : cases) {
        ImageBufferPtr image = zavra::test::DecodeFile(CorpusDir() + "/" + c.file, false);
        ASSERT_TRUE(image) << c.file;
        EXPECT_EQ(image->kind, c.kind) << c.file;
    }
}

// Matching is on the whole string: neither upper case nor a trailing space is accepted. The JPEG
// loader is the one here that answers to two spellings.
TEST(ImageDecodersTest, ExtensionsAreExactAndCaseSensitive) {
    struct Case {
        const char* loader;
        const char* extension;
        bool accepted;
    } cases[] = {{"png", "png", true},  {"png", "PNG", false},  {"png", "jpg", false}, {"jpeg", "jpg", true},
                 {"jpeg", "jpeg", true}, {"jpeg", "JPG", false}, {"gif", "gif", true},  {"gif", "gif ", false},
                 {"tga", "tga", true},  {"tga", "", false}};
    for (const Case& c : cases) {
        for (const zavra::test::NamedLoader& l : zavra::test::Loaders()) {
            if (std::string(l.name) == c.loader) {
                EXPECT_EQ(l.loader->CanLoadExtension(c.extension), c.accepted) << c.loader << " " << c.extension;
            }
        }
    }
}

// Each signature is tried whole and one byte short: 2 of 3 bytes for JPEG, 7 of 8 for PNG, 5 of 6
// for GIF. Files this short, down to an empty one, must be turned down rather than matched on a
// prefix.
TEST(ImageDecodersTest, SignaturesNeedTheirWholeLength) {
    zavra::test::TestFolder folder;
    struct Case {
        std::vector<uint8_t> bytes;
        const char* recognisedBy;  // null: nobody
    } cases[] = {
        {{0xFF, 0xD8}, nullptr},
        {{0xFF, 0xD8, 0xFF}, "jpeg"},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A}, nullptr},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "png"},
        {{'G', 'I', 'F', '8', '9'}, nullptr},
        {{'G', 'I', 'F', '8', '9', 'a'}, "gif"},
        {{}, nullptr},
    };
    for (const Case& c : cases) {
        zavra::test::WriteFileBytes(folder / "head", c.bytes);
        std::unique_ptr<File> file = zavra::test::OpenFile(folder / "head");
        ASSERT_TRUE(file);
        const zavra::test::NamedLoader* loader = zavra::test::FindLoader(*file);
        if (c.recognisedBy == nullptr) {
            EXPECT_EQ(loader, nullptr) << c.bytes.size();
        } else {
            ASSERT_NE(loader, nullptr);
            EXPECT_STREQ(loader->name, c.recognisedBy);
        }
        // Holds whether or not a loader was found, so a caller can go on to treat the file in
        // another way.
        EXPECT_EQ(file->Tell(), 0);
    }
}

// Cut-off files of every format: PNG, GIF and TGA fail with a message, a JPEG
// cut after its header still decodes (with a premature-end warning).
TEST(ImageDecodersTest, TruncatedFilesFailCleanly) {
    zavra::test::TestFolder folder;
    struct Case {
        const char* file;
        double keep;  // fraction of the file kept
        bool decodes;
        const char* message;
    } cases[] = {
        {"rgba8.png", 0.5, false, "PNGLoader::LoadImage"},
        {"interlaced.png", 0.9, false, "PNGLoader::LoadImage"},
        {"colour.jpg", 0.6, true, "JPEG: Premature end of JPEG file"},
        {"progressive.jpg", 0.5, true, "JPEG: Premature end of JPEG file"},
        {"plain.gif", 0.5, false, "GIFLoader::LoadImage"},
        {"pillow_raw.tga", 0.5, false, "TGAReadImage: pixel data is truncated"},
        {"pillow_rle_topdown.tga", 0.5, false, "TGAReadImage: pixel data is truncated"},
        {"colormap24.tga", 0.3, false, "TGAReadImage: file is truncated before the pixel data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = zavra::test::ReadFileBytes(CorpusDir() + "/" + c.file);
        // The fraction decides which stage runs out of data. For the colour-mapped TGA, 0.3 ends
        // the file ahead of its pixels, which has a message of its own, while 0.5 cuts the other
        // TGA files within theirs.
        bytes.resize(static_cast<size_t>(bytes.size() * c.keep));
        zavra::test::WriteFileBytes(folder / "cut", bytes);
        // Made anew for each case, so that a message from an earlier file cannot satisfy this one.
        zavra::test::MessageCapture log;
        ImageBufferPtr image = zavra::test::DecodeFile(folder / "cut", false);
        EXPECT_EQ(static_cast<bool>(image), c.decodes);
        EXPECT_TRUE(log.ContainsText(c.message));
    }
}

// Damaged copies of every corpus file: whatever the decoders make of them,
// they must stay inside their buffers (this test earns its keep under
// AddressSanitizer) and never report success with a wrong-sized picture.
TEST(ImageDecodersTest, DamagedFilesNeverCrash) {
    zavra::test::TestFolder folder;
    // The fixed seed repeats the same damage on each run. One generator serves the whole corpus,
    // so adding or reordering entries changes the damage done to those that follow.
    std::mt19937 rng(1234);
    // Collects the many messages that damaged files are expected to cause; none of them is
    // examined.
    zavra::test::MessageCapture quiet;
    for (const CorpusEntry& e : zavra::test::LoadManifest()) {
        const std::vector<uint8_t> original = zavra::test::ReadFileBytes(CorpusDir() + "/" + e.file);
        for (int round = 0; round < 25; ++round) {
            std::vector<uint8_t> bytes = original;
            const int flips = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < flips; ++i) {
                // One to six bytes are overwritten. The same position may be drawn twice or get
                // its old value back, so a copy can remain intact. The remainder needs a file that
                // is not empty.
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            }
            // Every fifth round also cuts the file to somewhere between 0 bytes and one less than
            // its full length. Rounds 0, 10 and 20 are then decoded with power-of-two rounding,
            // and rounds 5 and 15 without.
            if (round % 5 == 0) {
                bytes.resize(rng() % bytes.size());
            }
            zavra::test::WriteFileBytes(folder / "damaged", bytes);
            ImageBufferPtr image = zavra::test::DecodeFile(folder / "damaged", round % 2 == 0);
            // An empty result is just as acceptable as a picture, since some damage leaves a file
            // readable. Only a reported success has to meet the size checks.
            if (image) {
                EXPECT_GT(image->width, 0);
                EXPECT_GT(image->height, 0);
                EXPECT_LE(image->width, image->allocatedWidth);
            }
        }
    }
}

// Headers that announce pictures too large for a buffer, or no pixels at all.
TEST(ImageDecodersTest, ImpossibleDimensionsAreRefused) {
    zavra::test::TestFolder folder;
    // Overwrites a 16-bit field in the byte order of the format: JPEG stores the high byte first,
    // TGA and GIF the low byte. 65500 is 0xFFDC, written as FF DC or DC FF.
    auto patch16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v, bool bigEndian) {
        b[at] = static_cast<uint8_t>(bigEndian ? v >> 8 : v & 0xFF);
        b[at + 1] = static_cast<uint8_t>(bigEndian ? v & 0xFF : v >> 8);
    };
    // Finds the frame header of a baseline (C0) or progressive (C2) JPEG. The height sits 5 bytes
    // after the marker's start and the width 7. Returning 0 can mean not found, because a JPEG
    // begins with FF D8 and its frame header cannot be at offset 0.
    auto findSOF = [](const std::vector<uint8_t>& b) {
        for (size_t i = 0; i + 1 < b.size(); ++i) {
            if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
                return i;
            }
        }
        return size_t{0};
    };
    // Each patch works on a fresh copy of its source file. An ASSERT inside a patch leaves only
    // that lambda, so the loop below still decodes the bytes as they then stand.
    struct Case {
        const char* name;
        const char* source;
        std::function<void(std::vector<uint8_t>&)> patch;
        const char* message;
    } cases[] = {
        {"tga_huge", "pillow_raw.tga",
         [&](std::vector<uint8_t>& b) {
             // A TGA header keeps the width at byte 12 and the height at byte 14. The expected
             // message is about too little pixel data, not about the size.
             patch16(b, 12, 65535, false);
             patch16(b, 14, 65535, false);
         },
         "TGAReadImage: pixel data is truncated"},
        {"tga_huge_rle", "pillow_rle_topdown.tga",
         [&](std::vector<uint8_t>& b) {
             patch16(b, 12, 40000, false);
             patch16(b, 14, 40000, false);
         },
         "TGAReadImage: pixel data is truncated"},
        {"tga_zero_width", "pillow_raw.tga", [&](std::vector<uint8_t>& b) { patch16(b, 12, 0, false); },
         "TGAReadImage: image has no pixels"},
        {"gif_huge", "offset_frames.gif",
         [&](std::vector<uint8_t>& b) {
             // The first image descriptor follows the 13-byte screen and a 64-entry table.
             const size_t at = 13 + 64 * 3;
             // Confirms that the offset really lands on an image descriptor, whose first byte is
             // 0x2C, before the width at + 5 and the height at + 7 are overwritten.
             ASSERT_EQ(b[at], 0x2C);
             patch16(b, at + 5, 65535, false);
             patch16(b, at + 7, 65535, false);
         },
         "GIF::LoadImage: image of 65535x65535 pixels is too large"},
        // 5126 x 40734 fits a buffer (835 MB), but the file's few hundred
        // bytes of LZW codes can hold at most a few million pixels: refused
        // before the buffer is made, instead of taking seconds to fill it.
        {"gif_larger_than_its_data", "offset_frames.gif",
         [&](std::vector<uint8_t>& b) {
             const size_t at = 13 + 64 * 3;
             patch16(b, at + 5, 5126, false);
             patch16(b, at + 7, 40734, false);
         },
         "GIF::LoadImage: image of 5126x40734 pixels is larger than its "},
        {"gif_zero", "offset_frames.gif",
         [&](std::vector<uint8_t>& b) {
             const size_t at = 13 + 64 * 3;
             patch16(b, at + 5, 0, false);
         },
         "GIF::LoadImage: image has no pixels"},
        {"jpeg_huge", "colour.jpg",
         [&](std::vector<uint8_t>& b) {
             const size_t sof = findSOF(b);
             ASSERT_NE(sof, 0u);
             patch16(b, sof + 5, 65500, true);
             patch16(b, sof + 7, 65500, true);
         },
         "JPEGLoader::LoadImage: image of 65500x65500 pixels is too large"},
        // 1288 x 6406 fits a buffer, but not a file of a few hundred bytes:
        // each 8 x 8 block of a scan costs at least a bit.
        {"jpeg_larger_than_its_data", "colour.jpg",
         [&](std::vector<uint8_t>& b) {
             const size_t sof = findSOF(b);
             ASSERT_NE(sof, 0u);
             // 1288 x 6406 is 161 x 801 blocks, or 128961. At one bit each they need over 16000
             // bytes, far more than the 300 kept from the scan on.
             patch16(b, sof + 5, 6406, true);
             patch16(b, sof + 7, 1288, true);
             // Keep the headers and 300 bytes of the scan.
             for (size_t i = sof; i + 1 < b.size(); ++i) {
                 // FF DA starts the scan. Searching from the frame header onwards skips any such
                 // byte pair in the segments before it.
                 if (b[i] == 0xFF && b[i + 1] == 0xDA) {
                     b.resize(i + 300);
                     break;
                 }
             }
         },
         "JPEGLoader::LoadImage: image of 1288x6406 pixels is larger than its "},
        {"png_huge", "rgb8.png",
         [&](std::vector<uint8_t>& b) {
             // IHDR with a fresh CRC: 65535 x 65535 fits libpng's limits, not a buffer.
             const uint8_t big[8] = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
             std::memcpy(&b[16], big, 8);
             // The checksum covers the chunk's type and its 13 data bytes, 17 in all from offset
             // 12, and is stored high byte first at offset 29. With the old value libpng would
             // object to the checksum and the size check would not be reached.
             const uint32_t crc = ::crc32(0, &b[12], 17);
             const uint8_t crcBytes[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                          static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
             std::memcpy(&b[29], crcBytes, 4);
         },
         "PNGLoader::LoadImage: image of 65535x65535 pixels is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = zavra::test::ReadFileBytes(CorpusDir() + "/" + c.source);
        c.patch(bytes);
        zavra::test::WriteFileBytes(folder / c.name, bytes);
        zavra::test::MessageCapture log;
        EXPECT_FALSE(zavra::test::DecodeFile(folder / c.name, false));
        // The size must be refused under both roundings; one matching message from the two
        // attempts is enough for the check that follows.
        EXPECT_FALSE(zavra::test::DecodeFile(folder / c.name, true));
        EXPECT_TRUE(log.ContainsText(c.message));
    }
}

// With no table at either level, the pixel indices have no colours to refer to. Decoding must fail
// with the logged error, and asking for the info alone must fail as well.
TEST(ImageDecodersTest, GifWithoutColourMapFails) {
    // Screen without a global table, one 2 x 1 image without a local one.
    const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0,
                                      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,
                                      2, 2, 0x44, 0x01, 0, 0x3B};
    zavra::test::TestFolder folder;
    zavra::test::WriteFileBytes(folder / "nomap.gif", gif);
    zavra::test::MessageCapture log;
    EXPECT_FALSE(zavra::test::DecodeFile(folder / "nomap.gif", false));
    EXPECT_TRUE(log.Contains("GIF::LoadImage: no colormaps", kLogError));
    // Opened afresh, so GetImageInfo starts at the first byte whatever the decode above has read.
    std::unique_ptr<File> file = zavra::test::OpenFile(folder / "nomap.gif");
    ImageInfo info;
    EXPECT_FALSE(GIFLoader().GetImageInfo(*file, info));
}

TEST(ImageDecodersTest, MemoryEntryPointsMatchTheFileOnes) {
    struct Case {
        const char* file;
        // This pointer type picks the overload that takes a memory block and its length, as the
        // loaders also have a LoadImage that takes a File.
        ImageBufferPtr (*decode)(const void*, int32_t, bool);
    } cases[] = {{"palette_trns.png", &PNGLoader::LoadImage},
                 {"progressive.jpg", &JPEGLoader::LoadImage},
                 {"transparent_interlaced.gif", &GIFLoader::LoadImage}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = zavra::test::ReadFileBytes(CorpusDir() + "/" + c.file);
        ImageBufferPtr fromMemory = c.decode(bytes.data(), static_cast<int32_t>(bytes.size()), false);
        ImageBufferPtr fromFile = zavra::test::DecodeFile(CorpusDir() + "/" + c.file, false);
        ASSERT_TRUE(fromMemory && fromFile) << c.file;
        // Equal byte sizes show that both routes allocate alike; the rows are then compared over
        // the visible width only.
        ASSERT_EQ(image::GetByteSize(*fromMemory), image::GetByteSize(*fromFile));
        for (int y = 0; y < fromFile->height; ++y) {
            EXPECT_EQ(std::memcmp(fromMemory->Row(y), fromFile->Row(y), 4 * static_cast<size_t>(fromFile->width)), 0);
        }
        zavra::test::MessageCapture log;
        // A length of zero with a valid pointer, and a null pointer with a positive length, must
        // both give an empty result.
        EXPECT_FALSE(c.decode(bytes.data(), 0, false)) << c.file;
        EXPECT_FALSE(c.decode(nullptr, 10, false)) << c.file;
    }
}

}  // namespace image_decoders_test
}  // namespace zavra::render
