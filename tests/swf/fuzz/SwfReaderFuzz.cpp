// Feeds arbitrary bytes through the SWF reader. The first byte picks how the
// rest is presented, so that the fuzzer reaches the inflating paths with
// valid zlib data as well as with corrupt data:
//   0: the bytes are a whole file
//   1: an uncompressed header is put in front of the bytes
//   2: the bytes are deflated behind a compressed header
//   3: the bytes go straight to the inflating reader
// Every tag is parsed and every shape's records are read to their end.
//
// Build and run with clang, in a build folder of its own:
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZAVRA_FUZZ=ON
//   cmake --build build-fuzz --target swf_reader_fuzz
//   build-fuzz/tests/swf/swf_reader_fuzz -max_total_time=600 -rss_limit_mb=2048 CORPUS_FOLDER
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/FileReader.h"
#include "swf/stream/BufferedStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"
#include "swf/stream/ZStreamReader.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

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

void ReadShape(xvg::swf::DEFINESHAPE& shape, xvg::Stream& body) {
    xvg::swf::ReadShapeRecords(shape.shape, body);
}

void WalkFile(const std::vector<uint8_t>& file) {
    xvg::StreamReader source(file.data(), file.size());
    xvg::swf::FileReader reader;
    reader.Open(&source);
    // Each tag takes at least its two header bytes until the data runs out,
    // after which END comes; the bound only guards the harness itself.
    for (int i = 0; i < 1 << 20; ++i) {
        xvg::swf::TagAndBody next = reader.NextTag();
        if (auto* shape = dynamic_cast<xvg::swf::DEFINESHAPE*>(next.tag.get())) ReadShape(*shape, *next.body);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0] & 3;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    switch (mode) {
        case 0:
            WalkFile(std::vector<uint8_t>(rest, rest + restSize));
            break;
        case 1:
            WalkFile(WithHeader("FWS", static_cast<uint32_t>(restSize + 8), rest, restSize));
            break;
        case 2: {
            const std::vector<uint8_t> body = Deflate(rest, restSize);
            WalkFile(WithHeader("CWS", static_cast<uint32_t>(restSize + 8), body.data(), body.size()));
            break;
        }
        default:
            Inflate(rest, restSize);
            break;
    }
    return 0;
}
