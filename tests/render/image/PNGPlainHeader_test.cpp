// A PNG's size and kind read from its first bytes without libpng must be
// libpng's answer, word for word: every file here is also read by libpng's
// header reader, and the loader's answer (which takes the short way where it
// can) must match it, with the same log lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "foundation/MemoryStream.h"
#include "tests/foundation/MessageCapture.h"

namespace zavra::render {
namespace png_plain_header_test {

using Bytes = std::vector<uint8_t>;
using zavra::test::PngChunk;

// What one reader said about one file. The info means something only when ok is true; the log
// counts either way.
struct Answer {
    bool ok = false;
    ImageInfo info;
    std::vector<std::string> log;
};

void ExpectSame(const Answer& got, const Answer& expected) {
    EXPECT_EQ(got.ok, expected.ok);
    // A refused file leaves no info worth comparing, so the fields are checked when both readers
    // accepted it. The log is compared in both cases, since a refusal has to be worded the same.
    if (got.ok && expected.ok) {
        EXPECT_EQ(got.info.width, expected.info.width);
        EXPECT_EQ(got.info.height, expected.info.height);
        EXPECT_EQ(got.info.format, expected.info.format);
        EXPECT_EQ(got.info.kind, expected.info.kind);
    }
    EXPECT_EQ(got.log, expected.log);
}

// Runs one reader and keeps all it reports. The capture must exist before the read, or the
// reader's messages would be missed. The level is put in front of the text, so the same words
// logged at another level count as a difference.
template <typename Read>
Answer Capture(Read read) {
    Answer answer;
    zavra::test::MessageCapture capture;
    answer.ok = read(answer.info);
    for (const zavra::test::CapturedMessage& m : capture.messages()) {
        answer.log.push_back(std::to_string(m.level) + " " + m.text);
    }
    return answer;
}

// libpng's own header reader over the bytes.
Answer Libpng(const Bytes& bytes) {
    return Capture([&](ImageInfo& info) {
        MemoryStream stream(bytes.data(), static_cast<int32_t>(bytes.size()));
        return PNG::GetImageInfo(stream, info);
    });
}

// Goes through a real file, as callers of the loader do. A file that cannot be opened counts as
// refused, and messages from opening it are captured as well.
Answer Loader(const std::string& file) {
    return Capture([&](ImageInfo& info) {
        std::unique_ptr<File> opened = zavra::test::OpenFile(file);
        return opened != nullptr && PNGLoader().GetImageInfo(*opened, info);
    });
}

Bytes Picture(int width, int height, int depth, int colorType, bool interlaced,
              const std::function<void(png_structp, png_infop)>& chunks = [](png_structp, png_infop) {}) {
    // Grey and palette pictures both fall through to one channel.
    const int channels = colorType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                         : colorType == PNG_COLOR_TYPE_RGB     ? 3
                         : colorType == PNG_COLOR_TYPE_GA      ? 2
                                                               : 1;
    // Rows are packed in bits and rounded up to whole bytes: 33 pixels of 1-bit grey take (33 + 7)
    // / 8 = 5 bytes, and 5 pixels of 16-bit grey and alpha take 20.
    const size_t stride = (static_cast<size_t>(width) * channels * depth + 7) / 8;
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // The rows point into pixels, which therefore has to stay alive and unresized until WritePNG
    // returns.
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = &pixels[stride * static_cast<size_t>(y)];
    return zavra::test::WritePNG(width, height, depth, colorType, interlaced, rows, chunks);
}

// Where the chunk after the header starts: 8 bytes of signature, then 4 of length, 4 of name, 13
// of fields and 4 of checksum.
constexpr size_t kAfterHeader = 8 + 25;

Bytes Inserted(Bytes file, size_t at, const Bytes& extra) {
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
    return file;
}

// No checksum is worked out again, so changing a byte inside a chunk's name or data also makes its
// checksum wrong. To test a field's value alone, use WithHeaderFields.
Bytes Changed(Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

// Size must not be larger than the file, as resize would then add zeros instead of cutting.
Bytes Cut(Bytes file, size_t size) {
    file.resize(size);
    return file;
}

// A 16 x 16 RGB picture's pixels behind a header chunk of these fields.
Bytes WithHeaderFields(const Bytes& fields) {
    const Bytes plain = Picture(16, 16, 8, PNG_COLOR_TYPE_RGB, false);
    Bytes file(plain.begin(), plain.begin() + 8);
    // The new chunk carries a correct checksum, so a refusal is due to the fields. The pixels
    // still belong to a 16 x 16 picture whatever size is claimed, which is enough here because
    // just the header is asked for.
    const Bytes header = PngChunk("IHDR", fields);
    file.insert(file.end(), header.begin(), header.end());
    file.insert(file.end(), plain.begin() + kAfterHeader, plain.end());
    return file;
}

// The header of an 8-bit RGB picture of 16 x 16 with one field set.
Bytes WithHeaderField(size_t field, uint8_t value) {
    // Bytes 0 to 3 are the width and 4 to 7 the height, high byte first, followed by depth, colour
    // type, compression, filter and interlace at 8 to 12.
    Bytes fields = {0, 0, 0, 16, 0, 0, 0, 16, 8, 2, 0, 0, 0};
    fields[field] = value;
    return WithHeaderFields(fields);
}

// Rest must hold the five bytes after the two sides, from depth to interlace, to make up the 13 of
// a header.
Bytes WithHeader(uint32_t width, uint32_t height, const Bytes& rest) {
    Bytes fields;
    zavra::test::Put32(fields, width);
    zavra::test::Put32(fields, height);
    fields.insert(fields.end(), rest.begin(), rest.end());
    return WithHeaderFields(fields);
}

Bytes WithSide(uint32_t width, uint32_t height) {
    return WithHeader(width, height, {8, 2, 0, 0, 0});
}

struct Case {
    const char* name;
    Bytes bytes;
    // False means that the short way declines and leaves the file to libpng, not that the file is
    // bad: a palette picture or one with a gamma chunk is valid and still false.
    bool plain;  // answered from the first bytes
};

// The shortest file answered from its first bytes ends right after the pixel chunk's length and
// name, at 33 + 8 = 41 bytes; cut at 39 it is declined. Setting the second and third length bytes
// to 0x50 and 0 makes the chunk claim 0x500000 bytes, or 5 MiB, whatever its low byte adds.
std::vector<Case> Cases() {
    // Written without extra chunks, so the pixel chunk follows the header directly and the changes
    // made at kAfterHeader below land in its length.
    const Bytes rgb = Picture(128, 96, 8, PNG_COLOR_TYPE_RGB, false);
    const Bytes text = PngChunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'a'});
    // Flips one bit of the last checksum byte and leaves the text as it was.
    const Bytes brokenText = Changed(text, text.size() - 1, static_cast<uint8_t>(text.back() ^ 1));
    return {
        {"8-bit RGB", rgb, true},
        {"1-bit grey", Picture(33, 7, 1, PNG_COLOR_TYPE_GRAY, false), true},
        {"16-bit grey and alpha, interlaced", Picture(5, 9, 16, PNG_COLOR_TYPE_GA, true), true},
        {"8-bit RGBA", Picture(1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, false), true},
        {"text, time and pixel size before the pixels",
         Picture(20, 10, 8, PNG_COLOR_TYPE_RGB, false,
                 [](png_structp png, png_infop info) {
                     // None of these three chunks bears on size, format or kind, so the short way
                     // may step over them.
                     png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
                     png_time time{2026, 12, 16, 9, 30, 0};
                     png_set_tIME(png, info, &time);
                     png_text entry{};
                     entry.compression = PNG_TEXT_COMPRESSION_zTXt;
                     entry.key = const_cast<char*>("Comment");
                     entry.text = const_cast<char*>("a long comment, squeezed");
                     png_set_text(png, info, &entry, 1);
                 }),
         true},
        {"palette", Picture(8, 8, 8, PNG_COLOR_TYPE_PALETTE, false,
                            [](png_structp png, png_infop info) {
                                // A full table of 256 entries makes each pixel byte that Picture
                                // writes a valid index.
                                png_color colours[256] = {};
                                png_set_PLTE(png, info, colours, 256);
                            }),
         false},
        {"gamma chunk", Picture(8, 8, 8, PNG_COLOR_TYPE_RGB, false,
                                [](png_structp png, png_infop info) { png_set_gAMA_fixed(png, info, 45455); }),
         false},
        {"transparency chunk", Picture(8, 8, 8, PNG_COLOR_TYPE_RGB, false,
                                       [](png_structp png, png_infop info) {
                                           // The transparent colour is red 1, green 2, blue 3.
                                           // Such a chunk can give a picture alpha that its colour
                                           // type does not mention.
                                           png_color_16 colour{0, 1, 2, 3, 0};
                                           png_set_tRNS(png, info, nullptr, 0, &colour);
                                       }),
         false},
        {"text whose checksum is wrong", Inserted(rgb, kAfterHeader, brokenText), false},
        {"header whose checksum is wrong", Changed(rgb, kAfterHeader - 1, static_cast<uint8_t>(rgb[kAfterHeader - 1] ^ 1)),
         false},
        {"signature changed", Changed(rgb, 4, '\n'), false},
        {"cut inside the header", Cut(rgb, 30), false},
        {"cut after the header", Cut(rgb, kAfterHeader), false},
        {"cut inside the pixel chunk's length", Cut(rgb, kAfterHeader + 6), false},
        {"cut after the pixel chunk's name", Cut(rgb, kAfterHeader + 8), true},
        {"cut inside a text chunk", Cut(Inserted(rgb, kAfterHeader, text), kAfterHeader + 10), false},
        {"header chunk of 12 bytes", Changed(rgb, 11, 12), false},
        {"a second header chunk", Inserted(rgb, kAfterHeader, Bytes(rgb.begin() + 8, rgb.begin() + kAfterHeader)), false},
        {"an unknown critical chunk", Inserted(rgb, kAfterHeader, PngChunk("ZAVR", {1, 2})), false},
        {"an unknown ancillary chunk", Inserted(rgb, kAfterHeader, PngChunk("zaVr", {1, 2})), false},
        {"a chunk name with a digit", Inserted(rgb, kAfterHeader, PngChunk("tEX1", {1, 2})), false},
        {"a text chunk longer than a chunk may be",
         Inserted(rgb, kAfterHeader, PngChunk("tEXt", {'k', 0, 'v'}, 0x60000000)), false},
        {"a pixel chunk claiming 2 GiB", Changed(rgb, kAfterHeader, 0x80), false},
        {"a pixel chunk claiming 5 MiB", Changed(Changed(rgb, kAfterHeader + 1, 0x50), kAfterHeader + 2, 0), false},
        {"width 0", WithSide(0, 16), false},
        {"height 1,000,000", WithSide(16, 1000000), true},
        {"width 1,000,001", WithSide(1000001, 16), false},
        {"width 2^31", WithSide(0x80000000u, 16), false},
        {"RGB of 4 bits", WithHeaderField(8, 4), false},
        {"depth 3", WithHeaderField(8, 3), false},
        {"colour type 5", WithHeaderField(9, 5), false},
        {"compression 1", WithHeaderField(10, 1), false},
        {"filter 64", WithHeaderField(11, 64), false},
        {"interlace 2", WithHeaderField(12, 2), false},
    };
}

TEST(PNGPlainHeaderTest, TheAnswerFromTheFirstBytesIsLibpngsAnswer) {
    // The process id keeps test processes running side by side out of each other's folder.
    const std::string dir = ::testing::TempDir() + "png_plain_header_" + std::to_string(::getpid());
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const Answer expected = Libpng(c.bytes);
        ImageInfo plain;
        EXPECT_EQ(PNG::ReadPlainHeader(c.bytes.data(), c.bytes.size(), plain), c.plain);
        if (c.plain) {
            EXPECT_TRUE(expected.ok);
            // The expected log is empty here, so libpng must not only agree but also have nothing
            // to say about the file.
            ExpectSame(Answer{true, plain, {}}, expected);
        }
        const std::string file = dir + "/picture.png";
        zavra::test::WriteFileBytes(file, c.bytes);
        // Runs for the declined files too: the loader must then fall back to libpng and repeat its
        // answer and its messages.
        ExpectSame(Loader(file), expected);
    }
    std::filesystem::remove_all(dir);
}

// Header chunks of random fields with their checksums right, and bytes
// changed and cut at random in plain files: wherever the first bytes answer,
// libpng answers the same without a word, and wherever libpng answers a
// header followed by the pixels without a word, so do the first bytes.
TEST(PNGPlainHeaderTest, ChangedFilesAnsweredFromTheirFirstBytesAreAnsweredSoByLibpng) {
    const Bytes text = PngChunk("tEXt", {'k', 0, 'v'});
    const std::vector<Bytes> plain = {
        Picture(128, 96, 8, PNG_COLOR_TYPE_RGB, false),
        Inserted(Picture(3, 300, 16, PNG_COLOR_TYPE_GRAY, true), kAfterHeader, text),
    };
    // A fixed seed, so running the same build again repeats the same rounds and the number in a
    // failure's trace is enough to find it.
    std::mt19937 random(75);
    int answered = 0;
    int headersRefused = 0;
    // Values on both sides of the limits: 1,000,000 is accepted and 1,000,001 is not, and from
    // 2^31 on the top bit is set.
    const uint32_t sides[] = {0, 1, 16, 1000000, 1000001, 0x7fffffff, 0x80000000u, 0xffffffffu};
    for (int round = 0; round < 4000; ++round) {
        SCOPED_TRACE(round);
        // Even rounds build a header from random fields; odd rounds damage one of the two plain
        // files.
        if (round % 2 == 0) {
            const Bytes header = WithHeader(sides[random() % 8], sides[random() % 8],
                                            {static_cast<uint8_t>(random() % 18), static_cast<uint8_t>(random() % 8),
                                             static_cast<uint8_t>(random() % 2), static_cast<uint8_t>(random() % 3 * 32),
                                             static_cast<uint8_t>(random() % 3)});
            ImageInfo info;
            const bool fromBytes = PNG::ReadPlainHeader(header.data(), header.size(), info);
            const Answer expected = Libpng(header);
            // The colour type sits after 8 bytes of signature, 8 of length and name, and 9 of
            // fields. Palette pictures are always left to libpng, so they are checked for that
            // alone and kept out of the count.
            if (header[8 + 8 + 9] == PNG_COLOR_TYPE_PALETTE) {
                EXPECT_FALSE(fromBytes);
                continue;
            }
            // Holds both ways: a header that libpng reads in silence must be answered, and one
            // that it refuses or remarks on must not.
            EXPECT_EQ(fromBytes, expected.ok && expected.log.empty());
            if (fromBytes) ExpectSame(Answer{true, info, {}}, expected);
            headersRefused += expected.ok ? 0 : 1;
            continue;
        }
        Bytes bytes = plain[static_cast<size_t>(round / 2) % plain.size()];
        // Changes stay within the first 57 bytes. In the second file the 24 bytes past the header
        // cover the 15 of the text chunk and the 8 of the pixel chunk's length and name.
        const size_t reach = std::min<size_t>(bytes.size(), kAfterHeader + 24);
        for (int n = 1 + static_cast<int>(random() % 3); n > 0; --n) {
            bytes[random() % reach] = static_cast<uint8_t>(random());
        }
        // One odd round in five also cuts the file, to between 0 and 56 bytes, so an empty file
        // can occur.
        if (round % 5 == 0) bytes.resize(random() % reach);
        ImageInfo info;
        // Declining is not checked against libpng here, since damage may leave a file that libpng
        // still reads. What is tested is that each answer given is right.
        if (!PNG::ReadPlainHeader(bytes.data(), bytes.size(), info)) continue;
        ++answered;
        const Answer expected = Libpng(bytes);
        ASSERT_TRUE(expected.ok);
        ExpectSame(Answer{true, info, {}}, expected);
    }
    // Changes in the pixel chunk's data or in a text's value leave them plain.
    EXPECT_GT(answered, 100);
    EXPECT_GT(headersRefused, 100);
}

}  // namespace png_plain_header_test
}  // namespace zavra::render
