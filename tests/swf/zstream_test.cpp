// Compressed streams: inflating and deflating zlib streams, with zlib's own
// one-shot functions as the oracle.
#include "SwfFixture.h"

#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/StreamReader.h"
#include "swf/stream/ZStreamReader.h"
#include "swf/stream/ZStreamWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace zstream_test {

using swftest::Bytes;

using swftest::TrickleReader;

// An in-memory writer whose optional limit makes it accept fewer bytes than offered. Tests use the
// limit to produce short writes, and read the public `bytes` afterwards as the finished stream.
class MemorySink : public xvg::IStreamWriter {
public:
    explicit MemorySink(size_t capacity = SIZE_MAX) : capacity_(capacity) {}
    // Succeeds only when asked for the current end, so it never moves anything; output can only be
    // appended.
    int32_t Seek(int32_t position) override { return position == static_cast<int32_t>(bytes.size()) ? 0 : -1; }
    int32_t Write(const void* data, int32_t count) override {
        // The count is clamped to the room left. With a capacity of 1000 and 990 bytes held, a
        // write of 50 stores 10 and returns 10, and the next one returns 0.
        const size_t n = std::min<size_t>(static_cast<size_t>(count), capacity_ - bytes.size());
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        return static_cast<int32_t>(n);
    }
    Bytes bytes;

private:
    size_t capacity_;
};

// The same arguments give the same bytes, since the mt19937 sequence is fixed by the standard.
// `alphabet` sets how well the data compresses: 4 letters carry about 2 bits per byte, 250 nearly
// 8. Values past 255 wrap in the cast but stay distinct while `alphabet` is at most 256.
Bytes Pattern(size_t size, uint32_t seed, int alphabet) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>('a' + random() % static_cast<uint32_t>(alphabet));
    return data;
}

// Stops at the first zero or negative count, so a normal end and a failure look the same here;
// callers tell them apart through HasEnded and HasFailed. Short reads are fine, as only the `got`
// bytes are appended.
Bytes ReadAll(xvg::IStreamReader& reader, int32_t step) {
    Bytes out;
    Bytes chunk(static_cast<size_t>(step));
    for (;;) {
        const int32_t got = reader.Read(chunk.data(), step);
        if (got <= 0) break;
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    return out;
}

// Sizes on both sides of every block boundary of the first few blocks.
std::vector<size_t> BoundarySizes() {
    std::vector<size_t> sizes = {0, 1, 20000};
    // Block 1 gives 8190 to 8194 and block 4 gives 32766 to 32770. A negative delta wraps when
    // cast to size_t, and the unsigned addition wraps back to the intended size.
    for (size_t block = 1; block <= 4; ++block)
        for (int delta : {-2, -1, 0, 1, 2}) sizes.push_back(block * 8192 + static_cast<size_t>(delta));
    return sizes;
}

TEST(ZStreamReader, InflatesEverySizeAcrossBlockBoundaries) {
    for (size_t size : BoundarySizes()) {
        for (int level : {0, 1, 9}) {
            // 1 << 30 is larger than any input here, while 8191 falls one short of a block, so the
            // source's limit drifts against the 8192-byte boundary.
            for (int32_t chunk : {1 << 30, 1, 7, 8191}) {
                const Bytes data = Pattern(size, static_cast<uint32_t>(size), level == 0 ? 250 : 4);
                const Bytes compressed = swftest::Deflate(data, level);
                TrickleReader source(compressed, chunk);
                xvg::BufferedStreamReader buffered(&source);
                xvg::ZStreamReader inflater(&buffered);
                // 4093 does not divide the block size: two reads cover 8186 bytes and the third
                // crosses 8192.
                const Bytes out = ReadAll(inflater, 4093);
                ASSERT_EQ(out.size(), data.size()) << "size " << size << " level " << level << " chunk " << chunk;
                EXPECT_EQ(out, data);
                EXPECT_EQ(inflater.Tell(), static_cast<int32_t>(size));
                EXPECT_TRUE(inflater.HasEnded());
                EXPECT_FALSE(inflater.HasFailed());
            }
        }
    }
}

TEST(ZStreamReader, InputThatInflatesToNothingIsNotTheEnd) {
    // Thousands of empty stored blocks between two runs of data: more than
    // a whole 8 KiB block of input that produces no output at all.
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 6), Z_OK);
    Bytes compressed(1 << 20);
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
    Bytes head = Pattern(3000, 1, 20), tail = Pattern(3000, 2, 20);
    z.next_in = head.data();
    z.avail_in = static_cast<uInt>(head.size());
    ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);  // leaves the output byte-aligned
    // Trims the buffer to the bytes produced so far, so that the empty blocks follow the flushed
    // data directly.
    compressed.resize(z.total_out);
    // 4000 blocks of 5 bytes make 20000 bytes of input without output. They add nothing to the
    // window or the checksum, so the tail deflated afterwards by the same z_stream still fits.
    for (int i = 0; i < 4000; ++i) {
        // A non-final stored block of length 0: header bits and padding, LEN, NLEN.
        for (uint8_t b : {0x00, 0x00, 0x00, 0xFF, 0xFF}) compressed.push_back(b);
    }
    Bytes rest(1 << 16);
    z.next_out = rest.data();
    z.avail_out = static_cast<uInt>(rest.size());
    z.next_in = tail.data();
    z.avail_in = static_cast<uInt>(tail.size());
    ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    rest.resize(rest.size() - z.avail_out);
    deflateEnd(&z);
    compressed.insert(compressed.end(), rest.begin(), rest.end());
    ASSERT_GT(compressed.size(), 2u * 8192u);
    ASSERT_EQ(swftest::Inflate(compressed), swftest::Concat({head, tail}));  // the oracle agrees it is valid

    xvg::StreamReader source(compressed.data(), compressed.size());
    xvg::BufferedStreamReader buffered(&source);
    xvg::ZStreamReader inflater(&buffered);
    const Bytes out = ReadAll(inflater, 1000);
    EXPECT_EQ(out, swftest::Concat({head, tail}));
    EXPECT_TRUE(inflater.HasEnded());
}

TEST(ZStreamReader, ReadsOfTheWholeSizeThenNothing) {
    const Bytes data = Pattern(20000, 5, 6);
    const Bytes compressed = swftest::Deflate(data);
    xvg::StreamReader source(compressed.data(), compressed.size());
    xvg::BufferedStreamReader buffered(&source);
    xvg::ZStreamReader inflater(&buffered);
    Bytes out(20000);
    // One call has to deliver all 20000 bytes, although they span several 8 KiB blocks.
    EXPECT_EQ(inflater.Read(out.data(), 20000), 20000);
    EXPECT_EQ(out, data);
    EXPECT_EQ(inflater.Tell(), 20000);
    EXPECT_EQ(inflater.Read(out.data(), 10), 0);
}

TEST(ZStreamReader, StartsAtTheSourcesPositionInsideItsBlock) {
    const Bytes data = Pattern(30000, 9, 3);
    const Bytes file = swftest::Concat({Bytes{'C', 'W', 'S', 10, 1, 2, 3, 4}, swftest::Deflate(data)});
    xvg::StreamReader source(file.data(), file.size());
    xvg::BufferedStreamReader buffered(&source);
    uint8_t header[8];
    // Reading the header through the buffered reader leaves it 8 bytes into its block. The
    // inflater must begin there, yet its own Tell counts from 0.
    ASSERT_EQ(buffered.Read(header, 8), 8);
    xvg::ZStreamReader inflater(&buffered);
    EXPECT_EQ(inflater.Tell(), 0);
    EXPECT_EQ(ReadAll(inflater, 777), data);
}

TEST(ZStreamReader, DamagedInputEndsTheDataWithoutFault) {
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        // Cut data delivers a true prefix; corrupt data may decode to
        // wrong bytes before inflate notices.
        bool prefix;
    };
    // With 200 letters the data barely shrinks, so the damaged range 4000 to 4099 and the halfway
    // cut both fall well inside the compressed stream.
    const Bytes data = Pattern(60000, 11, 200);
    const Case cases[] = {
        {"corruptAfterFewKilobytes", [](Bytes& c) { for (size_t i = 4000; i < 4100; ++i) c[i] ^= 0x5A; }, false},
        {"truncated", [](Bytes& c) { c.resize(c.size() / 2); }, true},
        {"trailerMissing", [](Bytes& c) { c.resize(c.size() > 4 ? c.size() - 4 : 0); }, true},
        {"notZlib", [](Bytes& c) { c[0] = 0x12; }, true},
        {"empty", [](Bytes& c) { c.clear(); }, true},
    };
    // Each case starts from a fresh stream. Dropping the last 4 bytes removes the Adler-32
    // checksum, so even fully decoded data must count as failed; 0x12 names method 2 in its low
    // four bits, where deflate is 8.
    for (const Case& c : cases) {
        Bytes compressed = swftest::Deflate(data, 1);
        c.damage(compressed);
        xvg::StreamReader source(compressed.data(), compressed.size());
        xvg::BufferedStreamReader buffered(&source);
        xvg::ZStreamReader inflater(&buffered);
        const Bytes out = ReadAll(inflater, 8192);
        EXPECT_LE(out.size(), data.size()) << c.name;
        if (c.prefix) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin())) << c.name;
        }
        EXPECT_TRUE(inflater.HasFailed()) << c.name;
        // The null buffer checks that a failed reader returns before storing anything.
        EXPECT_EQ(inflater.Read(nullptr, 10), 0) << c.name;
    }
}

TEST(ZStreamWriter, OutputInflatesBackToWhatWasWritten) {
    for (size_t size : BoundarySizes()) {
        const Bytes data = Pattern(size * 3, static_cast<uint32_t>(size), 50);
        MemorySink sink;
        {
            xvg::ZStreamWriter writer(&sink, -1);
            size_t written = 0;
            std::mt19937 random(static_cast<uint32_t>(size));
            while (written < data.size()) {
                // The + 1 keeps every write at 1 byte or more, so the loop always advances.
                const size_t n = std::min<size_t>(data.size() - written, random() % 10000 + 1);
                ASSERT_EQ(writer.Write(data.data() + written, static_cast<int32_t>(n)), static_cast<int32_t>(n));
                written += n;
            }
            EXPECT_TRUE(writer.Finish());
            // Finish can be repeated with the same result, and the destructor then runs on a
            // writer already finished.
            EXPECT_TRUE(writer.Finish());
        }
        const std::optional<Bytes> back = swftest::Inflate(sink.bytes);
        ASSERT_TRUE(back.has_value()) << size;
        EXPECT_EQ(*back, data);
    }
}

// Nothing calls Finish here, so closing the inner scope must complete the stream. Even without
// data, a zlib stream needs a header, a final block and a checksum.
TEST(ZStreamWriter, EmptyStreamIsCompleteWhenTheWriterIsDestroyed) {
    MemorySink sink;
    {
        xvg::ZStreamWriter writer(&sink, -1);
        EXPECT_EQ(writer.Write(nullptr, 0), 0);
        EXPECT_EQ(writer.Seek(0), -1);
    }
    const std::optional<Bytes> back = swftest::Inflate(sink.bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->empty());
}

TEST(ZStreamWriter, ShortSinkIsReportedNotHidden) {
    const Bytes data = Pattern(100000, 4, 250);
    MemorySink sink(1000);
    xvg::ZStreamWriter writer(&sink, 0);
    // Level 0 stores the data uncompressed, so 100000 bytes cannot fit in 1000. Write then returns
    // 0, not the number of bytes that got through.
    EXPECT_EQ(writer.Write(data.data(), static_cast<int32_t>(data.size())), 0);
    EXPECT_FALSE(writer.Finish());
    EXPECT_FALSE(swftest::Inflate(sink.bytes).has_value());
}

TEST(ZStreamWriter, ShortSinkWhileFinishingIsReported) {
    const Bytes data = Pattern(50000, 4, 250);
    // Room for everything but the last bytes of the stream.
    MemorySink probe;
    {
        xvg::ZStreamWriter writer(&probe, 6);
        writer.Write(data.data(), static_cast<int32_t>(data.size()));
    }
    // The probe run measures the full length, which repeats for equal input and settings. Leaving
    // out 3 bytes cuts into the 4-byte checksum, which is written only on finishing, so Write
    // still reports success and Finish has to report the shortage.
    MemorySink sink(probe.bytes.size() - 3);
    xvg::ZStreamWriter writer(&sink, 6);
    EXPECT_EQ(writer.Write(data.data(), static_cast<int32_t>(data.size())), static_cast<int32_t>(data.size()));
    EXPECT_FALSE(writer.Finish());
}

}  // namespace zstream_test
