/*
 * Tests the stream through which FreeType reads a font file, and the file interface beneath it. A
 * file may start with a 16-byte marker; the stream then begins behind it, so its offsets and size
 * count font bytes alone. Table rows are written to a scratch file, opened as a stream, read
 * directly and then handed to FreeType, which closes the file through the stream. The last test
 * drives the file interface on its own.
 */
#include "text/FontStream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "FontTestSupport.h"
#include "text/StdFileInterface.h"

namespace zavra::text {
namespace font_stream_test {

using fonttest::ReadBytes;
using fonttest::ScratchFolder;
using fonttest::WriteBytes;

std::vector<uint8_t> WithPrefix(const std::vector<uint8_t>& prefix, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes = prefix;
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Opens the stream as FreeType does and reports the face's family, or "" when
// FreeType refuses it.
std::string OpenAsFace(FT_Library library, FT_StreamRec* stream) {
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // FreeType closes a stream it was given whether the open succeeds or fails, so the caller must
    // not read from it afterwards.
    if (FT_Open_Face(library, &args, 0, &face) != 0) {
        return "";
    }
    std::string family = face->family_name != nullptr ? face->family_name : "?";
    FT_Done_Face(face);
    return family;
}

TEST(FontStream, MarkedAndPlainFilesOpen) {
    const std::vector<uint8_t> font = ReadBytes(fonttest::kDejaVuSans);
    const std::vector<uint8_t> marker(kFontFileMarker.begin(), kFontFileMarker.end());
    // Fifteen of the 16 bytes, so the marker check must compare its whole length.
    const std::vector<uint8_t> almostMarker(kFontFileMarker.begin(), kFontFileMarker.begin() + 15);
    std::vector<uint8_t> wrongLastByte = marker;
    wrongLastByte.back() = 0x0B;
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        unsigned long streamSize;
        size_t firstFontByte;  // the file offset that stream offset 0 reads
        std::string family;    // "" when FreeType must refuse it
    };
    // A marker counts when all 16 bytes match; otherwise nothing is skipped and FreeType meets
    // those bytes as font data. The stream size is the file size less a full marker: the marker
    // alone gives 0, and a 5-byte file keeps its 5.
    const std::vector<Case> cases = {
        {"plain", font, font.size(), 0, "DejaVu Sans"},
        {"marked", WithPrefix(marker, font), font.size(), 16, "DejaVu Sans"},
        {"first 15 marker bytes", WithPrefix(almostMarker, font), font.size() + 15, 0, ""},
        {"marker with a wrong last byte", WithPrefix(wrongLastByte, font), font.size() + 16, 0, ""},
        {"marker alone", marker, 0, 16, ""},
        {"shorter than the marker", std::vector<uint8_t>(marker.begin(), marker.begin() + 5), 5, 0, ""},
        {"empty file", {}, 0, 0, ""},
    };
    ScratchFolder scratch;
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    StdFileInterface files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch / "font.bin";
        WriteBytes(path, c.bytes);
        FontStreamPtr stream = OpenFontStream(files, path);
        // Opening succeeds even for an empty file; refusing bad data is left to FreeType.
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->size, c.streamSize);
        // The empty streams can't supply four bytes to compare.
        if (c.streamSize >= 4) {
            unsigned char head[4] = {};
            ASSERT_EQ(stream->read(stream.get(), 0, head, 4), 4u);
            EXPECT_EQ(0, std::memcmp(head, &c.bytes[c.firstFontByte], 4));
            // A read of zero bytes only positions the stream.
            EXPECT_EQ(stream->read(stream.get(), 8, head, 0), 0u);
        }
        EXPECT_EQ(OpenAsFace(library, stream.get()), c.family);
        // FreeType closed the file through the stream.
        EXPECT_EQ(stream->descriptor.pointer, nullptr);
        EXPECT_EQ(stream->size, 0u);
    }
    FT_Done_FreeType(library);
}

TEST(FontStream, ReadPastTheEndIsShort) {
    ScratchFolder scratch;
    WriteBytes(scratch / "f", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    StdFileInterface files;
    FontStreamPtr stream = OpenFontStream(files, scratch / "f");
    ASSERT_NE(stream, nullptr);
    unsigned char buffer[8] = {};
    // Of ten bytes, four remain from offset 6, and the first of them is 7.
    EXPECT_EQ(stream->read(stream.get(), 6, buffer, 8), 4u);
    EXPECT_EQ(buffer[0], 7);
    // Starting beyond the end gives no bytes at all.
    EXPECT_EQ(stream->read(stream.get(), 20, buffer, 8), 0u);
    // Dropping a stream that FreeType never saw closes its file.
}

TEST(FontStream, MissingFileGivesNoStream) {
    StdFileInterface files;
    EXPECT_EQ(OpenFontStream(files, "/nonexistent/zavra/font.ttf"), nullptr);
}

TEST(StdFileInterface, ReadSeekTellClose) {
    ScratchFolder scratch;
    WriteBytes(scratch / "f", {10, 11, 12, 13, 14});
    StdFileInterface files;
    FileInterface::Handle* handle = files.Open(scratch / "f");
    ASSERT_NE(handle, nullptr);
    uint8_t buffer[8] = {};
    EXPECT_EQ(files.Read(handle, 2, buffer), 2u);
    EXPECT_EQ(files.Tell(handle), 2);
    // The last argument works as in fseek on Linux: 0 counts from the start, 1 from the current
    // position and 2 from the end. One back from the end leads to the last byte, 14.
    EXPECT_EQ(files.Seek(handle, -1, 2), 0);
    EXPECT_EQ(files.Read(handle, 8, buffer), 1u);
    EXPECT_EQ(buffer[0], 14);
    EXPECT_EQ(files.Read(handle, 8, buffer), 0u);
    EXPECT_EQ(files.Seek(handle, 1, 0), 0);
    // Moves on from 1, so the position becomes 3.
    EXPECT_EQ(files.Seek(handle, 2, 1), 0);
    EXPECT_EQ(files.Tell(handle), 3);
    files.Close(handle);
    files.Close(nullptr);  // ignored
    EXPECT_EQ(files.Open(scratch / "missing"), nullptr);
}

}  // namespace font_stream_test
}  // namespace zavra::text
