// The tag copier: what it leaves out, what it keeps byte for byte, the
// header of the copy and every failure code, with the copy's tags checked
// against the input's by walking both. (The copy's agreement with an
// independent parser is in yaswfp_test.cpp.)
#include "MemoryWriter.h"
#include "SwfFixture.h"

#include "swf/copy/TagCopier.h"
#include "swf/reader/DEFINESPRITE.h"

#include <gtest/gtest.h>

#include <array>

namespace tag_copier_test {

using swftest::BitWriter;
using swftest::Bytes;
using swftest::Concat;
using swftest::MemoryWriter;
using swftest::Tag;

// StripTags gets this list in both Copy and Count, so their results can be compared for the same
// input.
constexpr std::array<uint16_t, 4> kScripts = {12, 59, 76, 82};

struct Copied {
    int result;
    Bytes output;
};

// The writer is taken by value, so a caller's writer, with its capacity and seek setting, can
// serve several copies and each starts from the same state. The bytes come back on failure too, so
// check result before using output.
Copied Copy(const Bytes& input, MemoryWriter writer = {}) {
    xvg::StreamReader source(input.data(), input.size());
    const int result = xvg::swf::StripTags(&source, &writer, kScripts);
    return {result, writer.bytes};
}

// Without an output the same pass only counts: it returns the number of listed tags, or the
// failure code that reading ran into.
int Count(const Bytes& input) {
    xvg::StreamReader source(input.data(), input.size());
    return xvg::swf::StripTags(&source, nullptr, kScripts);
}

// The length is little-endian in bytes 4 to 7, and nothing here checks that the file has them. The
// last byte is made unsigned before the shift, because as an int a value from 0x80 up would reach
// the sign bit.
uint32_t LengthField(const Bytes& file) {
    return static_cast<uint32_t>(file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24);
}

// Codes and lengths of the top-level tags, END included.
std::vector<std::pair<uint16_t, uint32_t>> TagList(const Bytes& file) {
    swftest::OpenedFile opened(file);
    std::vector<std::pair<uint16_t, uint32_t>> list;
    for (const auto& tag : swftest::WalkTags(opened.reader)) list.emplace_back(tag->code, tag->length);
    return list;
}

// The body is id 30 and frame count 1 (4 bytes), a one-byte tag 12 (3 bytes), ShowFrame (2) and
// END (2): the 11 bytes that the tag list below expects. The nested 12 is a listed code, but not
// at top level.
Bytes Sprite() {
    BitWriter w;
    w.U16(30).U16(1).Raw(Tag(12, {0})).Raw(Tag(1, {})).Raw(Tag(0, {}));
    return Tag(39, w.Take());
}

const Bytes kShowFrame = Tag(1, {});
const Bytes kEnd = Tag(0, {});

TEST(TagCopier, LeavesOutListedTopLevelTagsOnly) {
    const Bytes background = Tag(9, {1, 2, 3});
    const Bytes abc = Tag(82, Bytes(100, 7));
    const Bytes action = Tag(12, {5, 0});
    // The last argument asks for the long header form although three bytes would fit the short
    // one. A copier that rebuilt headers instead of copying them would shorten this tag and fail
    // the byte comparison.
    const Bytes longUnlisted = Tag(9, {4, 5, 6}, true);
    swftest::Movie movie;
    movie.version = 10;
    movie.compressed = true;
    // Three listed tags stand at top level: action twice and abc once. An action takes 2 + 2 bytes
    // and abc, too long for a short header, 6 + 100, so the length field has to drop by 8 + 106 =
    // 114.
    movie.tags = Concat({background, action, Sprite(), abc, longUnlisted, action, kShowFrame, kEnd});
    const Bytes input = swftest::File(movie);

    EXPECT_EQ(Count(input), 3);
    const Copied copy = Copy(input);
    ASSERT_EQ(copy.result, 3);
    ASSERT_GE(copy.output.size(), 8u);
    EXPECT_EQ(Bytes(copy.output.begin(), copy.output.begin() + 4), (Bytes{'C', 'W', 'S', 10}));
    // The input's length less the three tags' headers and bodies.
    EXPECT_EQ(LengthField(copy.output), LengthField(input) - 2 * action.size() - abc.size());

    // The body is the input's, without the three tags: the long header form
    // and the sprite's nested DoAction stay as they were.
    const auto inflated = swftest::Inflate(Bytes(copy.output.begin() + 8, copy.output.end()));
    ASSERT_TRUE(inflated);
    EXPECT_EQ(*inflated, Concat({swftest::FrameHeader(movie), background, Sprite(), longUnlisted, kShowFrame, kEnd}));
    EXPECT_EQ(TagList(copy.output), (std::vector<std::pair<uint16_t, uint32_t>>{{9, 3}, {39, 11}, {9, 3}, {1, 0}, {0, 0}}));
    // A second pass finds nothing more.
    EXPECT_EQ(Count(copy.output), 0);
}

TEST(TagCopier, UncompressedOldFileBecomesCompressedVersion6) {
    swftest::Movie movie;
    // Compressed files exist from version 6 on, so a copy that is written compressed cannot keep
    // version 5.
    movie.version = 5;
    movie.frame = {-40, 5000, 0, 3000, 15};
    movie.tags = Concat({Tag(9, {1, 2, 3}), Tag(2, Bytes(80, 3)), kShowFrame, kEnd});
    const Bytes input = swftest::File(movie);
    const Copied copy = Copy(input);
    // Zero means that nothing was left out, not that nothing was written: the whole copy is still
    // made. Its length field stays the same because it counts the uncompressed size.
    ASSERT_EQ(copy.result, 0);
    EXPECT_EQ(Bytes(copy.output.begin(), copy.output.begin() + 4), (Bytes{'C', 'W', 'S', 6}));
    EXPECT_EQ(LengthField(copy.output), LengthField(input));
    const auto inflated = swftest::Inflate(Bytes(copy.output.begin() + 8, copy.output.end()));
    ASSERT_TRUE(inflated);
    EXPECT_EQ(*inflated, Bytes(input.begin() + 8, input.end()));
}

TEST(TagCopier, FailureCodes) {
    swftest::Movie movie;
    movie.tags = Concat({Tag(12, {1}), Tag(9, Bytes(20000, 9)), kShowFrame, kEnd});
    const Bytes good = swftest::File(movie);
    // The cut takes END, ShowFrame and 11996 of the 20000 body bytes, so the input ends inside a
    // tag that is kept.
    const Bytes cutInBody = Bytes(good.begin(), good.end() - 12000);
    swftest::Movie noEnd;
    noEnd.tags = Tag(9, {1, 2, 3});
    Bytes badZlib = good;
    badZlib[0] = 'C';  // an uncompressed body read as zlib data

    MemoryWriter full;
    // This leaves room for the 8-byte file header and 12 bytes after it.
    full.capacity = 20;
    MemoryWriter noSeek;
    noSeek.seekable = false;
    struct Case {
        const char* name;
        Bytes input;
        MemoryWriter writer;
        int result;
    };
    const Case cases[] = {
        {"twoBytes", {'F', 'W'}, {}, xvg::swf::kCopyTruncated},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, {}, xvg::swf::kCopyNotSwf},
        {"lzma", {'Z', 'W', 'S', 13, 100, 0, 0, 0, 1, 2, 3, 4, 5}, {}, xvg::swf::kCopyLzma},
        {"headerOnly", Bytes(good.begin(), good.begin() + 8), {}, xvg::swf::kCopyTruncated},
        {"cutInBody", cutInBody, {}, xvg::swf::kCopyTruncated},
        {"noEndTag", swftest::File(noEnd), {}, xvg::swf::kCopyTruncated},
        {"corruptZlib", badZlib, {}, xvg::swf::kCopyTruncated},
        {"outputFull", good, full, xvg::swf::kCopyWriteFailed},
        {"outputCannotSeek", good, noSeek, xvg::swf::kCopyWriteFailed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Copy(c.input, c.writer).result, c.result) << c.name;
        // Reading faults show without an output too.
        if (c.result != xvg::swf::kCopyWriteFailed) {
            EXPECT_EQ(Count(c.input), c.result) << c.name;
        }
    }
    // The undamaged file passes with its one listed tag, so the failures above come from the
    // damage and not from the fixture.
    EXPECT_EQ(Count(good), 1);
}

TEST(TagCopier, OutputThatFailsWhileTheCompressedStreamIsFinished) {
    // Room for everything the deflater emits while copying but not for what
    // it emits when it finishes: the copy must not count as done.
    swftest::Movie movie;
    Bytes noise(30000);
    // The multiplication scatters the bits, giving the same poorly compressible bytes on each run.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    movie.tags = Concat({Tag(9, noise), kShowFrame, kEnd});
    const Bytes input = swftest::File(movie);
    const Copied whole = Copy(input);
    ASSERT_EQ(whole.result, 0);
    // The cuts lose the last byte, the 4-byte checksum that ends a zlib stream, the second half,
    // and all but the file header.
    for (size_t cut : {whole.output.size() - 1, whole.output.size() - 4, whole.output.size() / 2, size_t{8}}) {
        MemoryWriter limited;
        limited.capacity = cut;
        EXPECT_EQ(Copy(input, limited).result, xvg::swf::kCopyWriteFailed) << cut;
    }
}

TEST(TagCopier, StepsReadAndWriteTheHeaders) {
    const Bytes bytes = {'F', 'W', 'S', 4, 0x10, 0, 0, 0};
    xvg::StreamReader source(bytes.data(), bytes.size());
    xvg::swf::SwfFileHeader header;
    ASSERT_EQ(xvg::swf::ReadFileHeader(source, header), 0);
    EXPECT_EQ(header.compression, 'F');
    EXPECT_EQ(header.version, 4);
    EXPECT_EQ(header.length, 16u);

    MemoryWriter out;
    // Version 4 is raised to 6 even for an uncompressed header, and 0x01020304 comes out lowest
    // byte first. A null output, as below, counts as success.
    EXPECT_EQ(xvg::swf::WriteFileHeader(&out, false, 4, 0x01020304), 0);
    EXPECT_EQ(out.bytes, (Bytes{'F', 'W', 'S', 6, 4, 3, 2, 1}));
    EXPECT_EQ(xvg::swf::WriteFileHeader(nullptr, true, 9, 1), 0);
    MemoryWriter tight;
    tight.capacity = 3;
    EXPECT_EQ(xvg::swf::WriteFileHeader(&tight, true, 9, 1), xvg::swf::kCopyWriteFailed);

    // Frame header: a rectangle of Nbits 15 takes 9 bytes.
    swftest::Movie movie;
    // 11000 lies between 2^13 and 2^14, so it needs 14 bits and a sign. The rectangle then takes 5
    // + 4 * 15 = 65 bits, padded to 9 bytes.
    movie.frame = {0, 11000, 0, 8000, 15};
    const Bytes frame = swftest::FrameHeader(movie);
    xvg::StreamReader frameSource(frame.data(), frame.size());
    xvg::swf::SwfFrameHeader read;
    ASSERT_EQ(xvg::swf::ReadFrameHeaderBytes(frameSource, read), 0);
    EXPECT_EQ(read.rect.size(), 9u);
    EXPECT_EQ(read.frameRate, movie.frameRate);
    EXPECT_EQ(read.frameCount, movie.frameCount);
    MemoryWriter frameOut;
    EXPECT_EQ(xvg::swf::WriteFrameHeaderBytes(&frameOut, read), 0);
    EXPECT_EQ(frameOut.bytes, frame);
    // One byte less cuts the frame count, the last field, in half.
    xvg::StreamReader shortFrame(frame.data(), frame.size() - 1);
    EXPECT_EQ(xvg::swf::ReadFrameHeaderBytes(shortFrame, read), xvg::swf::kCopyTruncated);
}

}  // namespace tag_copier_test
