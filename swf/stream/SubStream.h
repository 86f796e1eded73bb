#pragma once

#include "swf/stream/IStreamReader.h"

#include <cstdint>
#include <vector>

namespace xvg {

// A window over another reader, optionally limited to a number of bytes.
// It has no origin of its own: Tell reports the position of the first reader
// below it that is not a window.
class SubStream : public IStreamReader {
public:
    // A window without limit.
    explicit SubStream(IStreamReader* source);
    // A window that delivers at most `limit` bytes; a limit of 0 delivers
    // nothing (an empty tag body must not read into the next tag).
    SubStream(IStreamReader* source, uint64_t limit);

    int32_t Tell() override;
    int32_t Read(void* destination, int32_t count) override;

    bool HasLimit() const { return limited_; }
    uint64_t GetLimit() const { return limit_; }
    uint64_t GetConsumed() const { return consumed_; }

    // True once a read came back short (the source ran dry or the limit cut
    // it) or the limit is used up. Readers of counted arrays stop here, so
    // what they allocate is bounded by the bytes actually present.
    bool IsExhausted() const;
    // True once a read came back short: the data ended before what a field
    // or a count promised.
    bool HasShortRead() const { return shortRead_; }

private:
    IStreamReader* source_;
    uint64_t limit_ = 0;
    uint64_t consumed_ = 0;
    bool limited_ = false;
    bool shortRead_ = false;
};

// Skips up to `count` bytes of `reader` (through null-destination reads) and
// returns how many were skipped; non-positive counts skip nothing.
int64_t Skip(IStreamReader& reader, int64_t count);

// Reads up to `count` bytes of `reader` and returns those that arrived. The
// vector grows with the data, so a count from a file that promises more
// than the file holds costs no more memory than the bytes that are there.
std::vector<uint8_t> ReadBytes(IStreamReader& reader, int64_t count);

}  // namespace xvg
