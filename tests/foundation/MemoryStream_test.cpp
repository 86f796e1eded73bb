/*
 * Exercises MemoryStream in its three forms: a buffer it owns and grows, outside bytes it may only
 * read, and outside bytes it may write up to their end. Position, size and returned byte counts
 * are checked after each kind of call, since callers learn of short reads and refused writes from
 * those counts. The growth tests also limit how much copying many small writes may cost. A log
 * capture in the fixture lets a test inspect the errors a refused write reports.
 */
#include "foundation/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LogCapture.h"

namespace zavra {
namespace memory_stream_test {

// GoogleTest builds a new fixture for each test, so log_ starts with no lines and hands the sink
// back when the test ends.
class MemoryStreamTest : public ::testing::Test {
protected:
    test::LogCapture log_;
};

TEST_F(MemoryStreamTest, OwnedStreamGrowsInWholeStepsAndKeepsItsBytes) {
    struct Case {
        int32_t capacity, growBy, write;
        int64_t size;
    };
    // The size is rounded up to whole steps: 25 bytes with a step of 10 need 30, and 5 bytes with
    // a step of 100 give 100, not 4 + 100. A write that just fits does not grow the buffer, and a
    // step of 0 selects the default one.
    const Case cases[] = {
        {16, 16, 20, 32}, {16, 16, 16, 16}, {0, 10, 25, 30}, {4, 100, 5, 100}, {0, 0, 3, 16384},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.capacity, c.growBy);
        std::vector<uint8_t> data(static_cast<size_t>(c.write));
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i * 7);
        }
        EXPECT_EQ(stream.Write(data.data(), c.write), c.write);
        EXPECT_EQ(stream.Size(), c.size) << c.capacity << "/" << c.growBy << "/" << c.write;
        EXPECT_EQ(stream.Tell(), c.write);
        EXPECT_EQ(std::vector<uint8_t>(stream.GetData(), stream.GetData() + c.write), data);
    }
}

// Writing n bytes a few at a time must cost O(n) copying in all, whatever the
// growth step: a fixed step makes it O(n^2 / step), which turned a 16 MB job
// result into a minute of copying.
TEST_F(MemoryStreamTest, SmallWritesGrowTheBufferGeometrically) {
    struct Case {
        int32_t capacity, growBy, piece, total;
    };
    const Case cases[] = {
        {0, 16, 1, 100'000},          {1024, 16384, 12, 4'000'000}, {64, 64, 4096, 3'000'000},
        {16, 100'000, 7, 1'000'000},  {0, 0, 3, 200'000},
    };
    for (const Case& c : cases) {
        MemoryStream stream(c.capacity, c.growBy);
        std::vector<uint8_t> piece(static_cast<size_t>(c.piece));
        int64_t copied = 0;  // bytes moved by reallocations: the old size at each growth
        int32_t growths = 0;
        for (int32_t written = 0; written < c.total; written += c.piece) {
            for (size_t i = 0; i < piece.size(); ++i) {
                // The value depends on the byte's absolute offset in the stream, not on its place
                // in the piece, so the check after the loop can recompute it from the index alone.
                piece[i] = static_cast<uint8_t>((written + static_cast<int32_t>(i)) * 13 >> 3);
            }
            const int64_t before = stream.Size();
            ASSERT_EQ(stream.Write(piece.data(), c.piece), c.piece);
            if (stream.Size() != before) {
                copied += before;
                ++growths;
            }
        }
        // Taken from the stream because the last piece may pass the total: pieces of 12 end at
        // 4,000,008, not 4,000,000.
        const int64_t written = stream.Tell();
        // With doubling, the old sizes form a geometric series, so their sum stays within a small
        // multiple of the final size. A fixed step would break this limit on long runs.
        EXPECT_LE(copied, 2 * written) << c.growBy << "/" << c.piece;
        // Doubling from the first step: log2(total / step) growths and a few.
        const int32_t step = c.growBy > 0 ? c.growBy : MemoryStream::kDefaultGrowBy;
        // For a step of 16 and 100,000 bytes the loop counts the 13 sizes from 16 to 65,536, which
        // makes the bound 15.
        int32_t bound = 2;
        for (int64_t size = step; size < written; size *= 2) {
            ++bound;
        }
        EXPECT_LE(growths, bound) << c.growBy << "/" << c.piece;
        EXPECT_LE(stream.Size(), 2 * written + step);
        // One flag collects the result, so damaged contents give a single failure instead of one
        // for each byte.
        bool intact = true;
        for (int64_t i = 0; i < written && intact; ++i) {
            intact = stream.GetData()[i] == static_cast<uint8_t>(static_cast<int32_t>(i) * 13 >> 3);
        }
        EXPECT_TRUE(intact) << c.growBy << "/" << c.piece;
    }
}

TEST_F(MemoryStreamTest, ReadOnlyStreamRefusesWritesAndLogs) {
    const uint8_t bytes[4] = {1, 2, 3, 4};
    MemoryStream stream(bytes, 4);
    stream.Seek(1, kSeekSet);
    // A refusal returns -1, leaves the position at 1 and logs one line for each attempt. A full
    // but writable buffer returns 0 instead, as the next test shows.
    EXPECT_EQ(stream.Write("x", 1), -1);
    EXPECT_EQ(stream.WriteInt32(5), -1);
    EXPECT_EQ(stream.Tell(), 1);
    ASSERT_EQ(log_.Lines().size(), 2u);
    EXPECT_EQ(log_.Lines()[0], "ERROR|zavra_log:core|MemoryStream::Write: attempted to write to a read-only stream");
    MemoryStream empty;
    EXPECT_EQ(empty.Write("x", 1), -1);
}

TEST_F(MemoryStreamTest, WritableOutsideBytesAreCutAtTheirEnd) {
    uint8_t bytes[6] = {};
    MemoryStream stream(bytes, 6, true);
    // The low byte is stored first, so 0x04030201 lands as 1, 2, 3, 4. Of the second integer only
    // two bytes fit; they are written and counted, and the rest is dropped.
    EXPECT_EQ(stream.WriteInt32(0x04030201), 4);
    EXPECT_EQ(stream.WriteInt32(0x08070605), 2);
    EXPECT_EQ(stream.Write("z", 1), 0);
    EXPECT_EQ(stream.Size(), 6);
    const uint8_t expected[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), std::vector<uint8_t>(expected, expected + 6));
    EXPECT_FALSE(stream.IsOwned());
}

TEST_F(MemoryStreamTest, SeekClampsToTheBuffer) {
    const uint8_t bytes[10] = {};
    struct Case {
        int64_t start, offset;
        int32_t origin;
        int64_t expected;
    };
    // An offset from kSeekEnd counts backwards: 4 gives 6 in ten bytes, and -4 is clamped to 10.
    // The unknown origin 7 leaves the position where it was. The INT64 limits would overflow a
    // plain sum or difference, yet must clamp like other offsets.
    const Case cases[] = {
        {0, 4, kSeekSet, 4},     {0, -3, kSeekSet, 0},    {0, 99, kSeekSet, 10},
        {5, 2, kSeekCurrent, 7}, {5, -9, kSeekCurrent, 0}, {5, 9, kSeekCurrent, 10},
        {0, 0, kSeekEnd, 10},    {0, 4, kSeekEnd, 6},      {0, -4, kSeekEnd, 10},
        {0, 20, kSeekEnd, 0},    {3, 1, 7, 3},             {5, INT64_MAX, kSeekCurrent, 10},
        {5, INT64_MIN, kSeekEnd, 10}, {5, INT64_MIN, kSeekCurrent, 0},
    };
    for (const Case& c : cases) {
        MemoryStream stream(bytes, 10);
        stream.Seek(c.start, kSeekSet);
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected) << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(stream.Tell(), c.expected);
    }
}

TEST_F(MemoryStreamTest, ReadsStopAtTheEnd) {
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    MemoryStream stream(bytes, 5);
    uint8_t out[8] = {};
    EXPECT_EQ(stream.Read(out, 3), 3);
    EXPECT_EQ(stream.Read(out, 8), 2);
    // The second read puts bytes 4 and 5 at the start of out, so the last byte of the stream is at
    // index 1.
    EXPECT_EQ(out[1], 5);
    EXPECT_EQ(stream.Read(out, 8), 0);
    EXPECT_EQ(stream.Read(out, -1), 0);
    EXPECT_EQ(stream.Tell(), 5);
}

TEST_F(MemoryStreamTest, AttachAndClearReleaseOwnedBuffers) {
    MemoryStream stream(64, 64);
    stream.WriteInt32(9);
    const uint8_t outside[2] = {7, 8};
    stream.Attach(outside, 2);
    // The earlier write had moved the position to 4; attaching new bytes must rewind it, or the
    // read below would start past their end.
    EXPECT_EQ(stream.Tell(), 0);
    EXPECT_EQ(stream.Size(), 2);
    EXPECT_FALSE(stream.IsOwned());
    EXPECT_FALSE(stream.IsWritable());
    uint8_t value = 0;
    stream.ReadUInt8(value);
    EXPECT_EQ(value, 7);
    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.GetData(), nullptr);
}

TEST_F(MemoryStreamTest, JobRecordRoundTrip) {
    MemoryStream out(8, 8);
    out.WriteInt32(3);
    out.WriteString("images/a.png");
    out.WriteDouble(0.25);
    out.WriteBool(true);
    // The length comes from Tell, since the growing buffer may be larger than what was written and
    // Remaining would then not reach 0. The reader works on out's buffer, so out must stay alive
    // and unchanged meanwhile.
    MemoryStream in(out.GetData(), static_cast<int32_t>(out.Tell()));
    int32_t kind = 0;
    std::string path;
    double scale = 0;
    bool flag = false;
    EXPECT_EQ(in.ReadInt32(kind), 4);
    // The path has 12 characters; the other 4 bytes counted here are what WriteString stores
    // besides them.
    EXPECT_EQ(in.ReadString(path), 16);
    EXPECT_EQ(in.ReadDouble(scale), 8);
    EXPECT_EQ(in.ReadBool(flag), 1);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(path, "images/a.png");
    EXPECT_EQ(scale, 0.25);
    EXPECT_TRUE(flag);
    EXPECT_EQ(in.Remaining(), 0);
}

}  // namespace memory_stream_test
}  // namespace zavra
