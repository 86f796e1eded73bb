#pragma once

#include "swf/stream/IStreamReader.h"

#include <cstdint>

namespace xvg {

// Buffers another reader in blocks of kBlockSize bytes, so that the bit
// reader's one-byte reads are copies out of memory. Subclasses produce the
// blocks themselves (inflating, decoding) by overriding Fill.
class BufferedStreamReader : public IStreamReader {
public:
    static constexpr int32_t kBlockSize = 8192;

    explicit BufferedStreamReader(IStreamReader* source);

    // Bytes delivered so far (all earlier blocks plus the position in this one).
    int32_t Tell() override;

    // A null destination skips. The total delivered never passes INT32_MAX,
    // the largest position Tell can report.
    int32_t Read(void* destination, int32_t count) override;

    // Produces the next block into the buffer; 0 means the end of the data.
    virtual int32_t Fill();

    // Moves on to the next block, dropping what is left of the current one.
    void Refill();

protected:
    // The inflating reader takes its input straight out of its source's block.
    friend class ZStreamReader;

    IStreamReader* source_;
    int32_t position_ = 0;
    int32_t base_ = 0;
    int32_t length_ = 0;
    uint8_t buffer_[kBlockSize];

private:
    int32_t SafeFill();
};

}  // namespace xvg
