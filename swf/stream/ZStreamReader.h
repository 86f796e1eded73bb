#pragma once

#include "swf/stream/BufferedStreamReader.h"

#include <memory>

typedef struct z_stream_s z_stream;

namespace xvg {

// Inflates a zlib stream (header and Adler-32 trailer) taken straight out of
// a buffered source's block, starting at the source's current position, into
// its own blocks. Tell counts inflated bytes. Corrupt data ends the stream:
// what was inflated before the fault is delivered, then nothing.
class ZStreamReader : public BufferedStreamReader {
public:
    explicit ZStreamReader(BufferedStreamReader* source);
    ~ZStreamReader() override;

    ZStreamReader(const ZStreamReader&) = delete;
    ZStreamReader& operator=(const ZStreamReader&) = delete;

    int32_t Fill() override;

    // True when the data ended in a fault (corrupt input, or input that ran
    // out before the end of the zlib stream); false while reading goes on
    // and after a clean end.
    bool HasFailed() const { return state_ == State::Failed; }
    // True once the whole zlib stream, trailer included, has been inflated.
    bool HasEnded() const { return state_ == State::Ended; }

private:
    enum class State { Reading, Ended, Failed };

    BufferedStreamReader* compressed_;
    std::unique_ptr<z_stream> zstream_;
    State state_ = State::Reading;
};

}  // namespace xvg
