// The SWF file and tag reader: headers, the tag walk, the tag factory and
// sprites, including files that lie about their lengths.
#include "SwfFixture.h"

#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/PLACEOBJECT.h"

#include <gtest/gtest.h>

namespace file_reader_test {

using swftest::Bytes;
using swftest::Concat;
using swftest::Movie;
using swftest::OpenedFile;
using swftest::Tag;
using xvg::swf::FileReader;

// The body runs in wire order: a flags byte, 16-bit depth, 16-bit character id, then the matrix.
// In 0x06, bit 0x02 announces the character id and 0x04 the matrix, so the flags must change
// together with the fields written here.
Bytes PlaceObject2(uint16_t depth, uint16_t character) {
    swftest::BitWriter w;
    w.U8(0x06).U16(depth).U16(character);
    swftest::WriteMatrix(w, {});
    return Tag(26, w.Take());
}

// Both constants have empty bodies, so each is nothing but a two-byte record header. The offset
// arithmetic in the tests below counts on that size.
const Bytes kShowFrame = Tag(1, {});
const Bytes kEnd = Tag(0, {});

// Byte 3 of a prefix is the version and bytes 4 to 7 the file length, lowest byte first: 0x10,
// 0x27, 0, 0 gives 0x2710, which is 10000. No body follows the prefix, so these checks rest on the
// header bytes alone.
TEST(FileReader, HeaderSignatures) {
    struct Case {
        const char* name;
        Bytes prefix;
        uint8_t compression;
        uint8_t version;
        uint32_t fileLength;
    };
    const Case cases[] = {
        {"uncompressed", {'F', 'W', 'S', 10, 100, 0, 0, 0}, FileReader::kUncompressed, 10, 100},
        {"zlib", {'C', 'W', 'S', 7, 0x10, 0x27, 0, 0}, FileReader::kZlib, 7, 10000},
        {"lzma", {'Z', 'W', 'S', 13, 9, 0, 0, 0}, FileReader::kLzma, 13, 9},
        {"wrongFirstLetter", {'X', 'W', 'S', 10, 100, 0, 0, 0}, FileReader::kNoSignature, 0, 0},
        {"wrongSecondLetter", {'F', 'X', 'S', 10, 100, 0, 0, 0}, FileReader::kNoSignature, 0, 0},
        {"wrongThirdLetter", {'F', 'W', 'X', 10, 100, 0, 0, 0}, FileReader::kNoSignature, 0, 0},
        {"twoBytes", {'F', 'W'}, FileReader::kNoSignature, 0, 0},
        {"empty", {}, FileReader::kNoSignature, 0, 0},
    };
    for (const Case& c : cases) {
        OpenedFile file(c.prefix);
        EXPECT_EQ(file.reader.GetCompression(), c.compression) << c.name;
        EXPECT_EQ(file.reader.GetVersion(), c.version) << c.name;
        EXPECT_EQ(file.reader.GetFileLength(), c.fileLength) << c.name;
        // Without a signature the version and length stay zero and the reader is at its end from
        // the start. NextTag still hands back a tag, with code 0, so a loop that stops on END
        // needs no extra null check.
        if (c.compression == FileReader::kNoSignature) {
            EXPECT_TRUE(file.reader.IsEnd()) << c.name;
            EXPECT_EQ(file.reader.NextTag().tag->code, 0) << c.name;
        }
    }
}

// The rate is stored as 8.8 fixed point and reported as its whole part: 0x1880 is 24.5 and reads
// as 24, while 0x0C00 is exactly 12.
TEST(FileReader, FrameHeaderFields) {
    struct Case {
        const char* name;
        swftest::Rect frame;
        uint16_t rawRate;
        uint16_t rate;
    };
    const Case cases[] = {
        {"fractionalRateTruncates", {0, 11000, 0, 8000, std::nullopt}, 0x1880, 24},
        {"negativeRectangle", {-200, 300, -7, 9, 15}, 0x0C00, 12},
        {"wideFields", {-1000000, 1000000, -5, 5, 31}, 0x0100, 1},
    };
    for (const Case& c : cases) {
        // The frame header lies behind the eight-byte file header, inside the part that gets
        // compressed, so the same values have to come out of raw bytes and inflated ones.
        for (bool compressed : {false, true}) {
            Movie movie;
            movie.frame = c.frame;
            movie.frameRate = c.rawRate;
            movie.frameCount = 77;
            movie.tags = kEnd;
            movie.compressed = compressed;
            OpenedFile file(swftest::File(movie));
            const xvg::swf::RECT& r = file.reader.GetFrameRect();
            EXPECT_EQ(r.xMin, c.frame.xMin) << c.name;
            EXPECT_EQ(r.xMax, c.frame.xMax) << c.name;
            EXPECT_EQ(r.yMin, c.frame.yMin) << c.name;
            EXPECT_EQ(r.yMax, c.frame.yMax) << c.name;
            EXPECT_EQ(file.reader.GetFrameRate(), c.rate) << c.name;
            EXPECT_EQ(file.reader.GetFrameCount(), 77) << c.name;
        }
    }
}

// A tag's offset names the first byte of its body, after the record header, and not the header
// itself. The expected values are built up from there.
TEST(FileReader, TagOffsetsCountFileBytesOrInflatedBytes) {
    Movie movie;
    movie.tags = Concat({Tag(9, {1, 2, 3}), kShowFrame, kEnd});
    // The frame rectangle is bit-packed and its size depends on its values, so the length is taken
    // from the fixture instead of being written as a number.
    const int32_t frameHeader = static_cast<int32_t>(swftest::FrameHeader(movie).size());
    for (bool compressed : {false, true}) {
        movie.compressed = compressed;
        OpenedFile file(swftest::File(movie));
        auto tags = swftest::WalkTags(file.reader);
        ASSERT_EQ(tags.size(), 3u);
        // In an uncompressed file the offsets include the eight-byte file header. In a compressed
        // one they count from the start of the inflated data, which begins with the frame header,
        // so the base is 0.
        const int32_t base = compressed ? 0 : 8;
        EXPECT_EQ(tags[0]->offset, base + frameHeader + 2);
        // From the first body, step over its 3 bytes and then over the 2-byte header of the next
        // tag.
        EXPECT_EQ(tags[1]->offset, base + frameHeader + 2 + 3 + 2);
        EXPECT_EQ(tags[2]->code, 0);
        EXPECT_TRUE(file.reader.IsEnd()) << "compressed " << compressed;
    }
}

TEST(FileReader, RecordHeaderShortAndLongForms) {
    struct Case {
        const char* name;
        Bytes bytes;
        uint16_t code;
        uint32_t length;
    };
    // The first 16 bits hold the code above a six-bit length. 0x0C03 splits into 48 and 3. 0x04BF
    // splits into 18 and 63, and 63 means that the real length follows in four more bytes. The
    // last case shows that the long form is also accepted for a length that would have fitted the
    // short one.
    const Case cases[] = {
        {"short", Concat({{0x03, 0x0C}, Bytes(3, 0)}), 48, 3},
        {"long", Concat({{0xBF, 0x04, 100, 0, 0, 0}, Bytes(100, 0)}), 18, 100},
        {"longFormForSmallLength", Concat({{0xBF, 0x04, 5, 0, 0, 0}, Bytes(5, 0)}), 18, 5},
    };
    for (const Case& c : cases) {
        auto tag = swftest::ParseTag(c.bytes);
        EXPECT_EQ(tag->code, c.code) << c.name;
        EXPECT_EQ(tag->length, c.length) << c.name;
    }
}

TEST(FileReader, WalkResumesAtTheRecordedEndOfEveryTag) {
    // An unmodelled tag is skipped whole; a placement whose body is longer
    // than what it parses is skipped to its declared end.
    swftest::BitWriter place;
    place.U8(0x02).U16(5).U16(9);  // HasCharacter: depth, character id
    Bytes placeBody = place.Take();
    // Five bytes are parsed and fifteen are filler. A walk that went on from where parsing stopped
    // would take 0xEE 0xEE for a record header.
    placeBody.resize(20, 0xEE);
    Movie movie;
    movie.tags = Concat({Tag(7, Bytes(30, 0xAB)), Tag(26, placeBody), Tag(9, {4, 5, 6}), kEnd});
    OpenedFile file(swftest::File(movie));
    auto tags = swftest::WalkTags(file.reader);
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0]->code, 7);
    const xvg::swf::Tag& first = *tags[0];
    // The exact type is compared because a dynamic_cast to the base would succeed for a modelled
    // tag as well.
    EXPECT_EQ(typeid(first), typeid(xvg::swf::Tag));
    auto* placement = dynamic_cast<xvg::swf::PLACEOBJECT*>(tags[1].get());
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->characterId, 9);
    // The distance is the declared 20 bytes plus the next tag's 2-byte header, however little of
    // the body the placement used.
    EXPECT_EQ(tags[2]->offset, tags[1]->offset + 20 + 2);
    EXPECT_EQ(tags[2]->code, 9);
}

TEST(FileReader, SpritesHoldTheirNestedTags) {
    // A sprite body opens with a 16-bit id and a 16-bit frame count, here 7 and 3, and its own tag
    // stream follows.
    const Bytes sprite = Tag(39, Concat({{7, 0, 3, 0}, PlaceObject2(1, 2), PlaceObject2(2, 3), kShowFrame, kEnd}));
    // This stream has no END, so the nested walk has to stop at the end of the sprite's body.
    // Running on would swallow the tag with code 9 that comes after it.
    const Bytes noEnd = Tag(39, Concat({{8, 0, 1, 0}, PlaceObject2(1, 2), kShowFrame}));
    Movie movie;
    movie.tags = Concat({sprite, noEnd, Tag(9, {1, 2, 3}), kEnd});
    for (bool compressed : {false, true}) {
        movie.compressed = compressed;
        OpenedFile file(swftest::File(movie));
        auto tags = swftest::WalkTags(file.reader);
        ASSERT_EQ(tags.size(), 4u);
        auto* first = dynamic_cast<xvg::swf::DEFINESPRITE*>(tags[0].get());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->spriteId, 7);
        EXPECT_EQ(first->frameCount, 3);
        EXPECT_EQ(first->tagsOffset, first->offset + 4);
        // The nested END is kept as an entry of its own: two placements, one frame and the END
        // make four.
        ASSERT_EQ(first->tags.size(), 4u);
        EXPECT_EQ(first->tags[0]->code, 26);
        EXPECT_EQ(dynamic_cast<xvg::swf::PLACEOBJECT&>(*first->tags[1]).characterId, 3);
        EXPECT_EQ(first->tags[3]->code, 0);
        auto* second = dynamic_cast<xvg::swf::DEFINESPRITE*>(tags[1].get());
        ASSERT_NE(second, nullptr);
        // No END is made up for a sprite that lacks one, so the list holds just the placement and
        // the frame.
        ASSERT_EQ(second->tags.size(), 2u);
        EXPECT_EQ(second->tags[1]->code, 1);
        EXPECT_EQ(tags[2]->code, 9);
    }
}

// Sprites nested `depth` deep, each holding the next one and an END.
Bytes NestedSprites(int depth) {
    // The innermost sprite holds a lone END. Each turn wraps what exists so far and adds an END
    // behind it, so for a depth of 1 or more the top level is one sprite and one END. The id byte
    // wraps after 255, so ids repeat in very deep nests.
    Bytes inner = kEnd;
    for (int i = 0; i < depth; ++i) inner = Concat({Tag(39, Concat({{static_cast<uint8_t>(i), 0, 1, 0}, inner})), kEnd});
    return inner;
}

TEST(FileReader, DeeplyNestedSpritesStopAtTheNestingLimit) {
    // The depths lie below the limit, at the deepest nest still read whole, and far beyond it. The
    // last would cost thousands of recursive calls if nesting were not bounded.
    for (int depth : {3, xvg::swf::kMaxSpriteNesting + 1, 5000}) {
        Movie movie;
        movie.tags = NestedSprites(depth);
        OpenedFile file(swftest::File(movie));
        auto tags = swftest::WalkTags(file.reader);
        ASSERT_GE(tags.size(), 1u);
        int levels = 0;
        const xvg::swf::Tag* tag = tags[0].get();
        // Descends through the first nested tag. The innermost END fails the cast, and an empty
        // list yields a null pointer, which also casts to null, so the loop ends either way.
        while (auto* sprite = dynamic_cast<const xvg::swf::DEFINESPRITE*>(tag)) {
            ++levels;
            tag = sprite->tags.empty() ? nullptr : sprite->tags[0].get();
        }
        // The outermost sprite is not itself nested, hence one level more than the limit.
        EXPECT_EQ(levels, std::min(depth, xvg::swf::kMaxSpriteNesting + 1)) << depth;
        // The walk still finds the file's END after the outermost sprite.
        EXPECT_EQ(tags.back()->code, 0) << depth;
        EXPECT_EQ(tags.size(), 2u) << depth;
    }
}

// The lengths near the integer limits matter for the end of a tag: as a signed 32-bit value
// 0xFFFFFFFF is -1, and 0x7FFFFFF0 overflows once an offset above 15 is added. A wrapped end would
// lie before the tag and could send the walk backwards.
TEST(FileReader, LyingLengthsEndTheWalkWithoutFault) {
    struct Case {
        const char* name;
        Bytes tags;
    };
    const Case cases[] = {
        {"tagPastTheEnd", Concat({Tag(9, {1, 2, 3}, false, 5000)})},
        {"tagLengthNearFourGigabytes", Concat({Tag(9, {1, 2, 3}, true, 0xFFFFFFFFu), kEnd})},
        {"tagLengthPastInt32", Concat({Tag(2, Bytes(10, 0xFF), true, 0x80000001u), kEnd})},
        {"spriteLongerThanFile", Tag(39, Concat({{1, 0, 1, 0}, PlaceObject2(1, 1)}), true, 0x7FFFFFF0u)},
        {"nestedTagLongerThanSprite", Tag(39, Concat({{1, 0, 1, 0}, Tag(26, {0x06, 1, 0}, true, 0xFFFFFFFFu), kEnd}))},
        {"zeroLengthPlacementBeforeTags", Concat({Tag(26, {}), Tag(9, {1, 2, 3}), kEnd})},
        {"truncatedHeader", Bytes{0xBF}},
        {"noEndTag", Tag(9, {1, 2, 3})},
    };
    for (const Case& c : cases) {
        for (bool compressed : {false, true}) {
            Movie movie;
            movie.tags = c.tags;
            movie.compressed = compressed;
            OpenedFile file(swftest::File(movie));
            auto tags = swftest::WalkTags(file.reader, 100);
            // A walk that stops advancing would fill the cap of 100, so staying below it shows
            // that the walk ended by itself.
            EXPECT_LT(tags.size(), 100u) << c.name << " compressed " << compressed;
            EXPECT_TRUE(tags.back()->code == 0 || file.reader.IsEnd()) << c.name;
        }
    }
}

// The two bytes after the empty body are the next header, 0x43 0x02. If the placement read past
// its end, flags would become 0x43 and depth 0x0102 instead of zero.
TEST(FileReader, EmptyTagBodyDoesNotReadTheNextTag) {
    Movie movie;
    movie.tags = Concat({Tag(26, {}), Tag(9, {1, 2, 3}), kEnd});
    OpenedFile file(swftest::File(movie));
    auto tags = swftest::WalkTags(file.reader);
    ASSERT_EQ(tags.size(), 3u);
    auto* placement = dynamic_cast<xvg::swf::PLACEOBJECT*>(tags[0].get());
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->flags, 0);
    EXPECT_EQ(placement->depth, 0);
    EXPECT_EQ(tags[1]->code, 9);
}

TEST(FileReader, CompressedFileReachesItsEnd) {
    // Tags run to the end of the data without END or SHOWFRAME.
    Movie movie;
    movie.tags = Concat({Tag(9, {1, 2, 3}), Tag(9, {4, 5, 6})});
    movie.compressed = true;
    OpenedFile file(swftest::File(movie));
    EXPECT_FALSE(file.reader.IsEnd());
    // The returned body is left unread. The reader's position must follow the tag's declared end,
    // not what a caller consumed.
    file.reader.NextTag();
    EXPECT_FALSE(file.reader.IsEnd());
    file.reader.NextTag();
    EXPECT_TRUE(file.reader.IsEnd());
}

TEST(FileReader, TruncatedAndDamagedCompressedBodies) {
    Movie movie;
    Bytes many;
    // This makes 3000 tags of five bytes, so with the END an undamaged walk returns 3001. WalkTags
    // is called with its default cap, which must not be lower than that.
    for (int i = 0; i < 3000; ++i) many = Concat({many, Tag(9, {static_cast<uint8_t>(i), 2, 3})});
    movie.tags = Concat({many, kEnd});
    movie.compressed = true;
    const Bytes whole = swftest::File(movie);
    struct Case {
        const char* name;
        size_t keep;
        bool damaged;
    };
    // Keeping eight bytes leaves the file header without any compressed data, which counts as
    // damage just like a stream cut halfway.
    for (const Case& c : {Case{"whole", whole.size(), false}, Case{"half", whole.size() / 2, true},
                          Case{"headerOnly", 8, true}}) {
        OpenedFile file(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.keep)));
        auto tags = swftest::WalkTags(file.reader);
        EXPECT_EQ(file.reader.IsBodyDamaged(), c.damaged) << c.name;
        EXPECT_EQ(tags.back()->code == 0 || file.reader.IsEnd(), true) << c.name;
        // How many tags survive a cut depends on how far the data inflates, so the count is
        // checked for the whole file alone.
        if (!c.damaged) {
            EXPECT_EQ(tags.size(), 3001u) << c.name;
        }
    }
}

// The declared length wins over the bytes present: the signature is still recognised, but the tags
// behind the header are not delivered.
TEST(FileReader, ZeroFileLengthIsAnEmptyFile) {
    Movie movie;
    movie.tags = Concat({Tag(9, {1, 2, 3}), kEnd});
    movie.fileLength = 0;
    OpenedFile file(swftest::File(movie));
    EXPECT_EQ(file.reader.GetCompression(), FileReader::kUncompressed);
    EXPECT_TRUE(file.reader.IsEnd());
    EXPECT_EQ(file.reader.NextTag().tag->code, 0);
}

TEST(FileReader, BodyWindowKeepsBulkDataForTheCaller) {
    Movie movie;
    movie.tags = Concat({Tag(12, {1, 2, 3, 4, 5, 6, 7, 8}), kEnd});
    OpenedFile file(swftest::File(movie));
    xvg::swf::TagAndBody tag = file.reader.NextTag();
    uint8_t bulk[16] = {};
    // Sixteen bytes are asked for and eight returned, because the window closes at the end of the
    // tag's body. Without that bound the END header would land in the buffer too.
    EXPECT_EQ(tag.body->Read(bulk, 16), 8);
    EXPECT_EQ(bulk[7], 8);
    EXPECT_EQ(file.reader.NextTag().tag->code, 0);
}

}  // namespace file_reader_test
