// The floor of the SWF shape benchmarks: the program's own reader walks a
// file and decodes every shape record, converting nothing.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

#include "SwfContent.h"

#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/FileReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

namespace zavra::xvg::bench {

// The number of shape records the file's shapes hold.
inline int64_t ParseShapeRecords(const swftest::Bytes& file) {
    ::xvg::StreamReader source(file.data(), file.size());
    ::xvg::swf::FileReader reader;
    reader.Open(&source);
    int64_t records = 0;
    for (;;) {
        ::xvg::swf::TagAndBody next = reader.NextTag();
        if (next.tag->code == 0) break;
        if (auto* shape = dynamic_cast<::xvg::swf::DEFINESHAPE*>(next.tag.get())) {
            const auto decoded = ::xvg::swf::ReadShapeRecords(shape->shape, *next.body);
            records += static_cast<int64_t>(decoded.size());
            benchmark::DoNotOptimize(decoded.data());
        }
        if (reader.IsEnd()) break;
    }
    reader.Close();
    return records;
}

}  // namespace zavra::xvg::bench
