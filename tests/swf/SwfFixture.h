#pragma once

// Opens test fixtures with the reader under test and walks their tags.

#include "SwfWriter.h"

#include "swf/reader/FileReader.h"
#include "swf/stream/IStreamReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace swftest {

// Delivers at most `chunk` bytes per call, as a slow file or socket would;
// a buffered reader over it gets small blocks.
class TrickleReader : public xvg::IStreamReader {
public:
    TrickleReader(const Bytes& data, int32_t chunk) : data_(data), chunk_(chunk) {}
    int32_t Tell() override { return static_cast<int32_t>(position_); }
    int32_t Read(void* destination, int32_t count) override {
        const size_t n = std::min<size_t>({static_cast<size_t>(std::max(count, 0)), static_cast<size_t>(chunk_),
                                           data_.size() - position_});
        if (destination)
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), n, static_cast<uint8_t*>(destination));
        position_ += n;
        return static_cast<int32_t>(n);
    }

private:
    const Bytes& data_;
    int32_t chunk_;
    size_t position_ = 0;
};

// A file held in memory with a reader opened over it.
struct OpenedFile {
    explicit OpenedFile(Bytes data) : bytes(std::move(data)), source(bytes.data(), bytes.size()) {
        reader.Open(&source);
    }
    Bytes bytes;
    xvg::StreamReader source;
    xvg::swf::FileReader reader;
};

// All tags up to and including the first END, or up to the end of the file;
// `limit` guards the test against a walk that would not end.
inline std::vector<std::unique_ptr<xvg::swf::Tag>> WalkTags(xvg::swf::FileReader& reader, int limit = 10000) {
    std::vector<std::unique_ptr<xvg::swf::Tag>> tags;
    for (int i = 0; i < limit; ++i) {
        xvg::swf::TagAndBody next = reader.NextTag();
        const bool end = next.tag->code == 0;
        tags.push_back(std::move(next.tag));
        if (end || reader.IsEnd()) break;
    }
    return tags;
}

// Parses one tag (header and body) out of `bytes` through the tag factory.
inline std::unique_ptr<xvg::swf::Tag> ParseTag(const Bytes& bytes) {
    xvg::StreamReader source(bytes.data(), bytes.size());
    xvg::Stream stream(&source);
    return xvg::swf::ReadTag(&stream).tag;
}

template <typename T>
std::unique_ptr<T> ParseTagAs(const Bytes& bytes) {
    std::unique_ptr<xvg::swf::Tag> tag = ParseTag(bytes);
    if (!dynamic_cast<T*>(tag.get())) return nullptr;
    return std::unique_ptr<T>(static_cast<T*>(tag.release()));
}

}  // namespace swftest
