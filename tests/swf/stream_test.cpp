// Byte and bit streams: the memory reader, windows, the SWF bit reader and
// the buffered reader.
#include "SwfFixture.h"

#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace stream_test {

using swftest::Bytes;

using swftest::TrickleReader;

// A short read returns the number of bytes really copied, fills the rest of the destination with
// zeros and leaves the position at the end. Asking again, or asking for a negative length, returns
// 0.
TEST(StreamReader, ReadPastTheEndZeroesTheWholeDestinationAndCopiesWhatIsThere) {
    const Bytes data = {1, 2, 3};
    xvg::StreamReader reader(data.data(), data.size());
    uint8_t first = 0;
    ASSERT_EQ(reader.Read(&first, 1), 1);
    // Filled with 9 so that the zeros found later must have been written by the reader.
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(reader.Read(out, 4), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
    EXPECT_EQ(reader.Tell(), 3);
    EXPECT_EQ(reader.Read(out, 1), 0);
    EXPECT_EQ(reader.Read(out, -5), 0);
}

// With a null destination the reader still advances and returns the count, so callers can skip
// without a scratch buffer. After skipping 1 and 2, the next byte is 3.
TEST(StreamReader, NullDestinationSkips) {
    const Bytes data = {1, 2, 3, 4};
    xvg::StreamReader reader(data.data(), data.size());
    EXPECT_EQ(reader.Read(nullptr, 2), 2);
    uint8_t b = 0;
    EXPECT_EQ(reader.Read(&b, 1), 1);
    EXPECT_EQ(b, 3);
}

TEST(SubStream, LimitCutsReadsAndTellReportsTheBottomReader) {
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    xvg::StreamReader reader(data.data(), data.size());
    uint8_t skip[2];
    reader.Read(skip, 2);
    // The outer window covers bytes 3 to 8 and the inner one bytes 3 to 6. The smaller inner limit
    // is the one that must stop the reads below.
    xvg::SubStream outer(&reader, 6);
    xvg::Stream window(&outer, 4);
    // The position is counted from the start of the bottom reader, so a new window already reports
    // the two bytes skipped before it.
    EXPECT_EQ(window.Tell(), 2);
    EXPECT_EQ(window.ReadUI32(), 0x06050403u);
    // A limited window counts as exhausted as soon as its limit is used up, before any read fails.
    EXPECT_TRUE(window.IsExhausted());
    EXPECT_EQ(window.ReadUI8(), 0);
    EXPECT_EQ(window.ReadUB(7), 0u);
    uint8_t b = 0xAA;
    EXPECT_EQ(window.Read(&b, 1), 0);
    EXPECT_EQ(window.Tell(), 6);
    // The reads after the limit gave zeros without being passed down, so the outer window has
    // counted only the four real bytes and could still deliver 7 and 8.
    EXPECT_EQ(outer.GetConsumed(), 4u);
}

// A limit of 0 is a real, empty window and must not be taken for "no limit", which is what leaving
// out the argument means.
TEST(SubStream, ZeroLimitDeliversNothingAndNoLimitDeliversAll) {
    const Bytes data = {1, 2, 3};
    xvg::StreamReader reader(data.data(), data.size());
    xvg::SubStream empty(&reader, 0);
    uint8_t out[3] = {};
    EXPECT_EQ(empty.Read(out, 3), 0);
    EXPECT_TRUE(empty.IsExhausted());
    xvg::SubStream open(&reader);
    EXPECT_EQ(open.Read(out, 3), 3);
    // Without a limit the window cannot know that the data has ended. It reports exhaustion only
    // after a read has come back empty, even when the previous one took the last byte.
    EXPECT_FALSE(open.IsExhausted());
    EXPECT_EQ(open.Read(out, 1), 0);
    EXPECT_TRUE(open.IsExhausted());
}

struct BitCase {
    // Also becomes part of the test's name through the generator at the end of the list, so it
    // must be unique and use letters and digits only.
    const char* name;
    Bytes data;
    std::function<int64_t(xvg::Stream&)> read;
    // Sixty-four bits wide so that both -1 and 0xDEADBEEF fit. Cases with fractions multiply the
    // result first, for example 24.5 * 2 = 49.
    int64_t expected;
    // A byte counts as consumed once its first bit has been taken: after 12 bits the position is
    // 2.
    int32_t tellAfter;
};

// GoogleTest finds this function by the argument's namespace and prints the name instead of the
// raw bytes of the struct.
void PrintTo(const BitCase& c, std::ostream* os) { *os << c.name; }

class StreamBits : public testing::TestWithParam<BitCase> {};

TEST_P(StreamBits, ReadsTheField) {
    const BitCase& c = GetParam();
    xvg::StreamReader reader(c.data.data(), c.data.size());
    xvg::Stream stream(&reader);
    EXPECT_EQ(c.read(stream), c.expected);
    EXPECT_EQ(stream.Tell(), c.tellAfter);
}

// Some of the sums behind the rows: FB18 reads 0x10000 from its first 18 bits, which is 1.0 in
// 16.16 form. FixedNegative is 0xFFFF8000, or -0.5, and times 4 gives -2. EncodedU32TwoBytes adds
// 0 from the first byte and 1 << 7 from the second, giving 128.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamBits,
    testing::Values(
        BitCase{"UB0ConsumesNothing", {0xFF}, [](xvg::Stream& s) { return s.ReadUB(0); }, 0, 0},
        BitCase{"SB0IsZero", {0xFF}, [](xvg::Stream& s) { return s.ReadSB(0); }, 0, 0},
        BitCase{"UB12", {0xAB, 0xCD}, [](xvg::Stream& s) { return s.ReadUB(12); }, 0xABC, 2},
        BitCase{"UB12LeavesFourBits", {0xAB, 0xCD},
                [](xvg::Stream& s) { s.ReadUB(12); return s.ReadUB(4); }, 0xD, 2},
        BitCase{"SB4Negative", {0xF0}, [](xvg::Stream& s) { return s.ReadSB(4); }, -1, 1},
        BitCase{"SB32Unchanged", {0x80, 0, 0, 1}, [](xvg::Stream& s) { return s.ReadSB(32); },
                static_cast<int32_t>(0x80000001u), 4},
        BitCase{"UB32", {0xDE, 0xAD, 0xBE, 0xEF}, [](xvg::Stream& s) { return s.ReadUB(32); }, 0xDEADBEEF, 4},
        BitCase{"FB18One", {0x40, 0x00, 0x00},
                [](xvg::Stream& s) { return static_cast<int64_t>(s.ReadFB(18)); }, 1, 3},
        BitCase{"FB17MinusOne", {0x80, 0x00, 0x00},
                [](xvg::Stream& s) { return static_cast<int64_t>(s.ReadFB(17)); }, -1, 3},
        BitCase{"UI8AlignsAfterBits", {0xFF, 0x42},
                [](xvg::Stream& s) { s.ReadUB(3); return s.ReadUI8(); }, 0x42, 2},
        BitCase{"RawReadKeepsBitState", {0xA0, 0x42},
                [](xvg::Stream& s) {
                    // Takes 101 from 0xA0 and leaves five bits waiting. The raw read must fetch
                    // 0x42 from the reader without touching them.
                    s.ReadUB(3);
                    uint8_t b = 0;
                    s.Read(&b, 1);
                    return (static_cast<int64_t>(b) << 8) | s.ReadUB(5);
                },
                (0x42 << 8) | 0x00, 2},
        BitCase{"RawReadThenRestOfFirstByte", {0xBF, 0x42},
                [](xvg::Stream& s) {
                    s.ReadUB(3);
                    uint8_t b = 0;
                    s.Read(&b, 1);
                    // The five bits left in 0xBF are all ones. Had the raw read dropped them, this
                    // would read zeros past the end of the data, which the case before could not
                    // tell from its own five zero bits.
                    return s.ReadUB(5);
                },
                0x1F, 2},
        BitCase{"UI16LittleEndian", {0x34, 0x12}, [](xvg::Stream& s) { return s.ReadUI16(); }, 0x1234, 2},
        BitCase{"SI16", {0xFE, 0xFF}, [](xvg::Stream& s) { return s.ReadSI16(); }, -2, 2},
        BitCase{"UI32PastTheEndKeepsZeros", {0x01, 0x02}, [](xvg::Stream& s) { return s.ReadUI32(); }, 0x0201, 2},
        BitCase{"FixedNegative", {0x00, 0x80, 0xFF, 0xFF},
                [](xvg::Stream& s) { return static_cast<int64_t>(s.ReadFixed() * 4); }, -2, 4},
        BitCase{"Fixed8", {0x80, 0x18}, [](xvg::Stream& s) { return static_cast<int64_t>(s.ReadFixed8() * 2); }, 49, 2},
        BitCase{"EncodedU32OneByte", {0x7F, 0xFF}, [](xvg::Stream& s) { return s.ReadEncodedU32(); }, 0x7F, 1},
        BitCase{"EncodedU32TwoBytes", {0x80, 0x01}, [](xvg::Stream& s) { return s.ReadEncodedU32(); }, 128, 2},
        BitCase{"EncodedU32FiveBytes", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F},
                [](xvg::Stream& s) { return s.ReadEncodedU32(); }, 0xFFFFFFFF, 5}),
    [](const testing::TestParamInfo<BitCase>& info) { return info.param.name; });

// The fixed seed gives the same 2000 fields on each run with the same library, so a failing index
// can be reproduced.
TEST(StreamBits, RandomFieldsReadBackAsWritten) {
    // Reference model: a sequence of fields written by the test writer.
    std::mt19937 random(7);
    struct Field {
        int kind;  // 0 UB, 1 SB, 2 UI8, 3 UI16, 4 UI32
        // Used by kinds 0 and 1 only; the others have a fixed size and start on a full byte.
        int bits;
        int64_t value;
    };
    std::vector<Field> fields;
    swftest::BitWriter w;
    for (int i = 0; i < 2000; ++i) {
        Field f{static_cast<int>(random() % 5), static_cast<int>(random() % 32) + 1, 0};
        switch (f.kind) {
            // The 32-bit mask is a separate case because shifting a 32-bit value by 32 is
            // undefined.
            case 0: f.value = random() & ((f.bits == 32) ? 0xFFFFFFFFu : ((1u << f.bits) - 1)); w.UB(static_cast<uint32_t>(f.value), f.bits); break;
            case 1: {
                // Half of the value range. For 4 bits it is 8, so the next line yields -8 to 7.
                // The arithmetic is in 64 bits because 2 * half reaches 2^32 when the field has 32
                // bits.
                const int64_t half = int64_t{1} << (f.bits - 1);
                f.value = static_cast<int64_t>(random() % static_cast<uint64_t>(2 * half)) - half;
                w.SB(static_cast<int32_t>(f.value), f.bits);
                break;
            }
            case 2: f.value = random() & 0xFF; w.U8(static_cast<uint32_t>(f.value)); break;
            case 3: f.value = random() & 0xFFFF; w.U16(static_cast<uint32_t>(f.value)); break;
            default: f.value = random(); w.U32(static_cast<uint32_t>(f.value)); break;
        }
        fields.push_back(f);
    }
    const Bytes data = w.Take();
    xvg::StreamReader reader(data.data(), data.size());
    // Placed between memory and bit reader so that fields also cross the places where the buffer
    // is refilled.
    xvg::BufferedStreamReader buffered(&reader);
    xvg::Stream stream(&buffered);
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        int64_t got = 0;
        switch (f.kind) {
            case 0: got = stream.ReadUB(f.bits); break;
            case 1: got = stream.ReadSB(f.bits); break;
            case 2: got = stream.ReadUI8(); break;
            case 3: got = stream.ReadUI16(); break;
            default: got = stream.ReadUI32(); break;
        }
        // Stops at the first mismatch, since a wrong length would make the later fields fail too.
        ASSERT_EQ(got, f.value) << "field " << i << " kind " << f.kind << " bits " << f.bits;
    }
    // The position must reflect what the stream consumed, including the last partly used byte.
    EXPECT_EQ(stream.Tell(), static_cast<int32_t>(data.size()));
}

TEST(StreamFloat16, KnownHalfPrecisionValues) {
    struct Case {
        uint16_t raw;
        float expected;
    };
    // IEEE 754 binary16 reference values.
    const Case cases[] = {{0x3C00, 1.0f},     {0xC000, -2.0f},         {0x7BFF, 65504.0f},
                          {0x0001, 5.9604645e-8f}, {0x0400, 6.1035156e-5f}, {0x3555, 0.33325195f},
                          {0x8000, -0.0f},    {0x7C00, INFINITY},      {0xFC00, -INFINITY}};
    for (const Case& c : cases) {
        // Low byte first, the order in which the stream reads 16-bit values.
        const Bytes data = {static_cast<uint8_t>(c.raw), static_cast<uint8_t>(c.raw >> 8)};
        xvg::StreamReader reader(data.data(), data.size());
        xvg::Stream stream(&reader);
        EXPECT_FLOAT_EQ(stream.ReadFloat16(), c.expected) << std::hex << c.raw;
    }
    // NaN is unequal to itself, so it cannot go in the table. 0x7E00 has all exponent bits set and
    // a fraction that is not zero.
    const Bytes nan = {0x00, 0x7E};
    xvg::StreamReader reader(nan.data(), nan.size());
    xvg::Stream stream(&reader);
    EXPECT_TRUE(std::isnan(stream.ReadFloat16()));
}

// The terminator is consumed but not returned: "ab;" moves the position by 3 and yields "ab". When
// the budget or the data runs out first, just the returned characters are consumed.
TEST(StreamString, StopsAtZeroStopByteOrBudget) {
    struct Case {
        const char* name;
        std::string data;
        uint32_t maxBytes;
        uint8_t stop;
        std::string expected;
        int32_t consumed;
    };
    // The lengths are given explicitly because a string built from the literal alone would end at
    // the embedded zero.
    const Case cases[] = {
        {"budget", std::string("Arial!", 6), 5, 0, "Arial", 5},
        {"zeroWithinBudget", std::string("abc\0de", 6), 5, 0, "abc", 4},
        {"stopByte", std::string("ab;cd", 5), 100, ';', "ab", 3},
        {"runsOutOfData", std::string("xyz", 3), 100, 0, "xyz", 3},
    };
    for (const Case& c : cases) {
        const Bytes data(c.data.begin(), c.data.end());
        xvg::StreamReader reader(data.data(), data.size());
        xvg::Stream stream(&reader);
        EXPECT_EQ(stream.ReadString(c.maxBytes, c.stop), c.expected) << c.name;
        EXPECT_EQ(stream.Tell(), c.consumed) << c.name;
    }
}

TEST(BufferedStreamReader, SkipsAcrossBlocksAndStopsAtTheEnd) {
    struct Case {
        size_t sourceSize;
        int32_t chunk;
        int32_t expected;
    };
    // The first and last cases differ only in the chunk value given to the source, and the result
    // must be the same. In the middle case the source ends halfway through the skip, so the count
    // is what was available.
    for (const Case& c : {Case{20000, 1 << 30, 10000}, Case{5000, 1 << 30, 5000}, Case{20000, 3, 10000}}) {
        Bytes data(c.sourceSize);
        // Since 31 is odd, 256 neighbouring bytes all differ, and a position that is off by a few
        // bytes gives a wrong value. At index 10000 the byte is 310000 mod 256 = 240.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31);
        TrickleReader source(data, c.chunk);
        xvg::BufferedStreamReader buffered(&source);
        EXPECT_EQ(buffered.Read(nullptr, 10000), c.expected);
        EXPECT_EQ(buffered.Tell(), c.expected);
        uint8_t next = 0;
        if (c.sourceSize > 10000) {
            ASSERT_EQ(buffered.Read(&next, 1), 1);
            EXPECT_EQ(next, static_cast<uint8_t>(10000 * 31));
        } else {
            EXPECT_EQ(buffered.Read(&next, 1), 0);
        }
    }
}

TEST(BufferedStreamReader, CopiesEveryByteWhateverTheReadSizes) {
    Bytes data(50000);
    std::mt19937 random(3);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    xvg::StreamReader source(data.data(), data.size());
    xvg::BufferedStreamReader buffered(&source);
    Bytes out;
    while (out.size() < data.size()) {
        // Sizes run from 1 to 9000, so small reads and large ones mix in changing positions.
        const int32_t want = static_cast<int32_t>(random() % 9000) + 1;
        Bytes chunk(static_cast<size_t>(want));
        const int32_t got = buffered.Read(chunk.data(), want);
        // Guards the loop: with a result of 0 it would never reach the full size.
        ASSERT_GT(got, 0);
        // Only the bytes reported as read are kept, because the last request usually asks for more
        // than is left.
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    EXPECT_EQ(out, data);
    EXPECT_EQ(buffered.Read(out.data(), 1), 0);
    EXPECT_EQ(buffered.Read(out.data(), 0), 0);
    EXPECT_EQ(buffered.Read(out.data(), -1), 0);
}

}  // namespace stream_test
