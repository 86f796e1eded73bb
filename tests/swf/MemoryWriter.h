#pragma once

// An IStreamWriter into memory for the copier tests, which can be told to
// stop growing at a size or to refuse seeking, as a full disk or a pipe
// would. Like a full disk, it still lets bytes already written be
// overwritten.

#include "SwfWriter.h"

#include "swf/stream/IStreamWriter.h"

#include <limits>

namespace swftest {

class MemoryWriter : public xvg::IStreamWriter {
public:
    int32_t Seek(int32_t position) override {
        if (!seekable || position < 0 || static_cast<size_t>(position) > bytes.size()) return -1;
        position_ = static_cast<size_t>(position);
        return 0;
    }

    int32_t Write(const void* data, int32_t count) override {
        const auto* in = static_cast<const uint8_t*>(data);
        int32_t accepted = 0;
        for (; accepted < count; ++accepted, ++position_) {
            if (position_ < bytes.size()) {
                bytes[position_] = in[accepted];
            } else if (bytes.size() < capacity) {
                bytes.push_back(in[accepted]);
            } else {
                break;
            }
        }
        return accepted;
    }

    Bytes bytes;
    // The size beyond which writes fall short.
    size_t capacity = std::numeric_limits<size_t>::max();
    bool seekable = true;

private:
    size_t position_ = 0;
};

}  // namespace swftest
