// Feeds arbitrary bytes through the SWF reader and the tag copier. The first
// byte picks how the rest is presented, so that the fuzzer reaches the
// inflating paths with valid zlib data as well as with corrupt data:
//   0: the bytes are a whole file
//   1: an uncompressed header is put in front of the bytes
//   2: the bytes are deflated behind a compressed header
//   3: the bytes go straight to the inflating reader
//   4: the bytes are a whole file for the tag copier
//   5: the tag copier gets the bytes behind an uncompressed header
//   6: the bytes are pixel data for a lossless bitmap stream whose size,
//      format and colour count come from their first bytes
//   7: as 2
// Every tag is parsed and its bulk data read as the converter reads it:
// shapes and glyphs converted to paths, JPEG and alpha data, lossless
// pixels. A copy that succeeds must itself copy cleanly.
//
// Built as every fuzz target is (cmake/ZavraFuzz.cmake; the README gives the
// commands), run with a corpus folder and the seed folder, for example
//   build-fuzz/tests/swf/swf_reader_fuzz -max_total_time=600 -timeout=10 CORPUS_FOLDER tests/swf/fuzz/seeds
// The seed files in tests/swf/fuzz/seeds/ are inputs as the target reads
// them: the mode byte, then the data.
#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/bitmap/LosslessBitmapStream.h"
#include "swf/copy/TagCopier.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/FileReader.h"
#include "swf/shape/IShape.h"
#include "swf/shape/ShapeConverter.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"
#include "swf/stream/ZStreamReader.h"

#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Decoded output is capped so that a small input that inflates to a huge
// bitmap does not make one run take minutes; the reader itself streams.
constexpr int64_t kMaxPixelBytes = 1 << 20;
constexpr std::array<uint16_t, 4> kScriptTags = {12, 59, 76, 82};

std::vector<uint8_t> WithHeader(const char* signature, uint32_t fileLength, const uint8_t* body,
                                size_t size) {
    std::vector<uint8_t> file = {static_cast<uint8_t>(signature[0]), static_cast<uint8_t>(signature[1]),
                                 static_cast<uint8_t>(signature[2]), 10};
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(fileLength >> (8 * i)));
    file.insert(file.end(), body, body + size);
    return file;
}

std::vector<uint8_t> Deflate(const uint8_t* data, size_t size) {
    uLongf length = compressBound(size);
    std::vector<uint8_t> out(length);
    if (compress(out.data(), &length, data, size) != Z_OK) return {};
    out.resize(length);
    return out;
}

void DrainPixels(xvg::swf::LosslessBitmapStream& pixels) {
    uint8_t row[4096];
    for (int64_t total = 0; total < kMaxPixelBytes;) {
        const int32_t got = pixels.Read(row, sizeof row);
        if (got <= 0) break;
        total += got;
    }
}

void ReadLossless(const xvg::swf::DEFINEBITSLOSSLESS& tag, xvg::Stream& body) {
    xvg::BufferedStreamReader compressed(&body);
    xvg::ZStreamReader inflated(&compressed);
    xvg::swf::LosslessBitmapStream pixels(&inflated, tag.width, tag.height, tag.format, tag.hasAlpha,
                                          tag.ColorCount());
    DrainPixels(pixels);
}

// Takes every call and checks that runs nest as the converter promises.
class CheckingShape : public xvg::IShape {
public:
    void BeginShape() override { Expect(!inShape_), inShape_ = true; }
    void BeginFills() override { Expect(inShape_ && !inFills_), inFills_ = true; }
    void BeginFillPath() override { Expect(inFills_ && !inPath_), inPath_ = true; }
    void SetFillStyle(const xvg::swf::FILLSTYLE* style) override { Expect(inPath_ && style); }
    void SetLineStyle(const xvg::swf::LINESTYLE2* style) override { Expect(inShape_ && !inFills_ && style); }
    void MoveTo(const int32_t*) override {}
    void CurveTo(const int32_t*, const int32_t*) override {}
    void LineTo(const int32_t*) override {}
    void EndFillPath() override { Expect(inPath_), inPath_ = false; }
    void EndFills() override { Expect(inFills_ && !inPath_), inFills_ = false; }
    void EndShape() override { Expect(inShape_ && !inFills_), inShape_ = false; }
    void EndLinePath() override { Expect(inShape_); }

private:
    static void Expect(bool condition) {
        if (!condition) std::abort();
    }
    bool inShape_ = false, inFills_ = false, inPath_ = false;
};

void ReadFont(const xvg::swf::DEFINEFONT& font) {
    for (size_t i = 0; i < font.glyphs.size(); ++i) {
        xvg::swf::ReadGlyphShapeRecords(font, i);
        CheckingShape visitor;
        xvg::ConvertGlyph(visitor, font.glyphs[i]);
    }
}

// Reads a tag's bulk data the way the converter does.
void ReadBulk(xvg::swf::Tag& tag, xvg::Stream& body, std::vector<uint8_t>& tables) {
    using namespace xvg::swf;
    if (auto* shape = dynamic_cast<DEFINESHAPE*>(&tag)) {
        CheckingShape visitor;
        xvg::ConvertShape(visitor, *shape, body, nullptr);
    } else if (auto* jt = dynamic_cast<JPEGTABLES*>(&tag)) {
        tables = ReadTagBytes(*jt, body, jt->dataOffset);
    } else if (auto* bits = dynamic_cast<DEFINEBITS*>(&tag)) {
        ReadJPEGData(*bits, body, tables);
    } else if (auto* jpeg = dynamic_cast<DEFINEBITSJPEG*>(&tag)) {
        ReadImageData(*jpeg, body);
        ReadAlphaData(*jpeg, body, kMaxPixelBytes);
    } else if (auto* lossless = dynamic_cast<DEFINEBITSLOSSLESS*>(&tag)) {
        ReadLossless(*lossless, body);
    } else if (auto* font = dynamic_cast<DEFINEFONT*>(&tag)) {
        ReadFont(*font);
    }
}

void WalkFile(const std::vector<uint8_t>& file) {
    xvg::StreamReader source(file.data(), file.size());
    xvg::swf::FileReader reader;
    reader.Open(&source);
    std::vector<uint8_t> tables;
    // Each tag takes at least its two header bytes until the data runs out,
    // after which END comes; the bound only guards the harness itself.
    for (int i = 0; i < 1 << 20; ++i) {
        xvg::swf::TagAndBody next = reader.NextTag();
        ReadBulk(*next.tag, *next.body, tables);
        if (next.tag->code == 0 || reader.IsEnd()) break;
    }
    reader.Close();
}

void Inflate(const uint8_t* data, size_t size) {
    xvg::StreamReader source(data, size);
    xvg::BufferedStreamReader buffered(&source);
    xvg::ZStreamReader inflater(&buffered);
    uint8_t sink[4096];
    while (inflater.Read(sink, sizeof sink) > 0) {
    }
}

class MemoryWriter : public xvg::IStreamWriter {
public:
    int32_t Seek(int32_t position) override {
        if (position < 0 || static_cast<size_t>(position) > bytes.size()) return -1;
        position_ = static_cast<size_t>(position);
        return 0;
    }
    int32_t Write(const void* data, int32_t count) override {
        const auto* in = static_cast<const uint8_t*>(data);
        for (int32_t i = 0; i < count; ++i, ++position_) {
            if (position_ < bytes.size())
                bytes[position_] = in[i];
            else
                bytes.push_back(in[i]);
        }
        return count;
    }
    std::vector<uint8_t> bytes;

private:
    size_t position_ = 0;
};

void Copy(const std::vector<uint8_t>& file) {
    xvg::StreamReader counting(file.data(), file.size());
    const int counted = xvg::swf::StripTags(&counting, nullptr, kScriptTags);
    xvg::StreamReader source(file.data(), file.size());
    MemoryWriter output;
    const int copied = xvg::swf::StripTags(&source, &output, kScriptTags);
    if (copied != counted) std::abort();  // both passes read the same tags
    if (copied < 0) return;
    // The copy is a whole compressed file without a listed tag.
    xvg::StreamReader again(output.bytes.data(), output.bytes.size());
    if (xvg::swf::StripTags(&again, nullptr, kScriptTags) != 0) std::abort();
    WalkFile(output.bytes);
}

void DecodePixels(const uint8_t* data, size_t size) {
    if (size < 6) return;
    const uint16_t width = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t height = static_cast<uint16_t>(data[2] | data[3] << 8);
    const uint8_t format = static_cast<uint8_t>(3 + (data[4] & 3));
    const bool alpha = (data[4] & 4) != 0;
    xvg::StreamReader source(data + 6, size - 6);
    xvg::BufferedStreamReader buffered(&source);
    xvg::swf::LosslessBitmapStream pixels(&buffered, width, height, format, alpha, format == 3 ? data[5] + 1 : 0);
    DrainPixels(pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] & 7;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    switch (mode) {
        case 0:
            WalkFile(std::vector<uint8_t>(rest, rest + restSize));
            break;
        case 1:
            WalkFile(WithHeader("FWS", static_cast<uint32_t>(restSize + 8), rest, restSize));
            break;
        case 3:
            Inflate(rest, restSize);
            break;
        case 4:
            Copy(std::vector<uint8_t>(rest, rest + restSize));
            break;
        case 5:
            Copy(WithHeader("FWS", static_cast<uint32_t>(restSize + 8), rest, restSize));
            break;
        case 6:
            DecodePixels(rest, restSize);
            break;
        default: {
            const std::vector<uint8_t> body = Deflate(rest, restSize);
            WalkFile(WithHeader("CWS", static_cast<uint32_t>(restSize + 8), body.data(), body.size()));
            break;
        }
    }
    return 0;
}
