/*
 * Tests the buffering of FileStream over a file in memory that counts calls, and its typed reads
 * over real files. The stream keeps a logical position of its own while the file beneath may run
 * ahead by whatever is buffered, and the tests check that reads, seeks and writes follow the
 * logical one. The stream works through a plain pointer, so the file must outlive it; a null
 * pointer is allowed.
 */
#include "foundation/FileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/File.h"
#include "TestFolder.h"

namespace zavra {
namespace file_stream_test {

// A file in memory that counts the calls reaching it.
class CountingFile final : public File {
public:
    explicit CountingFile(std::string bytes) : bytes_(std::move(bytes)) {}
    int32_t Read(void* buffer, int32_t count) override {
        ++reads;
        // What is left may be zero or negative, since Seek sets no bounds; both read as the end of
        // the file.
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(bytes_.size()) - position_);
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void* data, int32_t count) override {
        // Overwrites in place, and grows the content where the data runs over the end, because
        // replace removes at most the characters that are there.
        bytes_.replace(static_cast<size_t>(position_), static_cast<size_t>(count), static_cast<const char*>(data),
                       static_cast<size_t>(count));
        position_ += count;
        return count;
    }
    int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t Tell() override { return position_; }
    int64_t Seek(int64_t offset, int32_t origin) override {
        ++seeks;
        position_ = origin == 0 ? offset : origin == 1 ? position_ + offset : Size() + offset;
        return position_;
    }
    void Flush() override {}
    const std::string& Bytes() const { return bytes_; }

    int reads = 0;
    int seeks = 0;

private:
    std::string bytes_;
    int64_t position_ = 0;
};

// The letter tells the position modulo 26, so a wrong position shows up as a wrong letter: byte 41
// gives 41 - 26 = 15, a p.
std::string Alphabet(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += static_cast<char>('a' + i % 26);
    }
    return s;
}

TEST(FileStream, ReadsAcrossBufferRefillsForEveryBufferSize) {
    const std::string content = Alphabet(1000);
    // The sizes lie below and above the 13-byte chunk and around the 1000 bytes of content, so a
    // chunk may need several refills or the whole file may fit at once.
    for (int32_t bufferSize : {1, 7, 64, 999, 1000, 4096}) {
        CountingFile file(content);
        FileStream stream(&file, bufferSize);
        std::string out;
        char chunk[13];
        for (;;) {
            const int32_t got = stream.Read(chunk, sizeof chunk);
            if (got == 0) {
                break;
            }
            out.append(chunk, static_cast<size_t>(got));
            // Tell must count the bytes handed out, not those already fetched into the buffer.
            EXPECT_EQ(stream.Tell(), static_cast<int64_t>(out.size()));
        }
        EXPECT_EQ(out, content) << bufferSize;
        EXPECT_EQ(stream.Size(), 1000);
    }
}

TEST(FileStream, SeekInsideTheBufferDoesNotTouchTheFile) {
    CountingFile file(Alphabet(100));
    FileStream stream(&file, 32);
    char c = 0;
    stream.Seek(10, kSeekSet);  // outside the (empty) buffer: the file moves
    stream.Read(&c, 1);
    EXPECT_EQ(c, 'k');
    const int seeks = file.seeks;
    const int reads = file.reads;
    struct Case {
        int64_t offset;
        int32_t origin;
        int64_t position;
        char next;
    };
    // The read at 10 has filled the 32-byte buffer with bytes 10 to 41, so 41 is the last position
    // reachable without the file. The offset -5 starts from 21, after the u was read, and gives
    // 16.
    const Case inside[] = {
        {20, kSeekSet, 20, 'u'}, {-5, kSeekCurrent, 16, 'q'}, {10, kSeekSet, 10, 'k'}, {41, kSeekSet, 41, 'p'},
    };
    for (const Case& k : inside) {
        EXPECT_EQ(stream.Seek(k.offset, k.origin), k.position);
        stream.Read(&c, 1);
        EXPECT_EQ(c, k.next) << k.offset;
    }
    EXPECT_EQ(file.seeks, seeks);
    EXPECT_EQ(file.reads, reads);
    const int64_t position = stream.Tell();
    EXPECT_EQ(stream.Seek(INT64_MIN, kSeekSet), position);  // impossible targets leave the stream where it is
    EXPECT_EQ(stream.Seek(INT64_MAX, kSeekCurrent), position);
    EXPECT_EQ(stream.Seek(INT64_MIN, kSeekEnd), position);
    // The offset of kSeekEnd counts back from the end: 100 - 10 = 90, an m. CountingFile adds it
    // to the size instead, so the two conventions must not be mixed up.
    EXPECT_EQ(stream.Seek(10, kSeekEnd), 90);  // beyond the buffer
    EXPECT_EQ(file.seeks, seeks + 1);
    stream.Read(&c, 1);
    EXPECT_EQ(c, 'm');
}

TEST(FileStream, TypedReadsOverARealFile) {
    test::TestFolder folder;
    const std::string path = folder / "record.bin";
    // A little-endian length of 3, the text xyz, then the float 0x3F800000, which is 1.0. The
    // explicit 11 is needed because of the zero bytes.
    test::WriteBytes(path, std::string("\x03\x00\x00\x00xyz\x00\x00\x80\x3F", 11));
    std::unique_ptr<FileStd> file = FileStd::Open(path, kFileRead);
    ASSERT_NE(file, nullptr);
    // A buffer of 4 cannot hold the 11-byte record, so the fields are read across refills.
    FileStream stream(file.get(), 4);
    std::string text;
    float value = 0;
    EXPECT_EQ(stream.ReadString(text), 7);
    EXPECT_EQ(text, "xyz");
    EXPECT_EQ(stream.ReadFloat(value), 4);
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(stream.ReadFloat(value), 0);
}

TEST(FileStream, CorruptLengthInAFileFailsWithoutAllocating) {
    test::TestFolder folder;
    const std::string path = folder / "corrupt.bin";
    // The length reads as 0x7FFFFFF0, over two billion, with 3 bytes behind it. The literal is
    // split because a, b and c are hex digits and would otherwise join the escape before them.
    test::WriteBytes(path, std::string("\xF0\xFF\xFF\x7F" "abc", 7));
    std::unique_ptr<FileStd> file = FileStd::Open(path, kFileRead);
    ASSERT_NE(file, nullptr);
    FileStream stream(file.get(), FileStream::kDefaultBufferSize);
    std::string text = "unchanged";
    // Just the 4 length bytes are consumed and the old text is kept.
    EXPECT_EQ(stream.ReadString(text), 4);
    EXPECT_EQ(text, "unchanged");
    stream.Rewind();
    int32_t count = 0;
    EXPECT_FALSE(stream.ReadArrayLength(count, 1));
}

TEST(FileStream, WriteAfterReadsLandsAtTheLogicalPosition) {
    CountingFile file(Alphabet(10));
    FileStream stream(&file, 8);
    char two[2];
    stream.Read(two, 2);
    // The buffered read may have left the file's own position at 8 while the logical one is 2. The
    // write must land at 2, and the read after it must continue at 4 with ef.
    EXPECT_EQ(stream.Write("XY", 2), 2);
    EXPECT_EQ(file.Bytes(), "abXYefghij");
    EXPECT_EQ(stream.Tell(), 4);
    stream.Read(two, 2);
    EXPECT_EQ(std::string(two, 2), "ef");
}

TEST(FileStream, NullFileReadsNothing) {
    FileStream stream(nullptr, 16);
    char c;
    // Without a file, a read reports the end with 0 while a write reports failure with -1.
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_EQ(stream.Write("x", 1), -1);
    EXPECT_EQ(stream.Size(), 0);
}

}  // namespace file_stream_test
}  // namespace zavra
