#pragma once

// Opens test fixtures with the reader under test and walks their tags.

#include "SwfWriter.h"

#include "swf/reader/FileReader.h"
#include "swf/stream/Stream.h"
#include "swf/stream/StreamReader.h"

#include <memory>
#include <vector>

namespace swftest {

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
