#pragma once

#include "swf/stream/IStreamWriter.h"

#include <cstdint>
#include <memory>

typedef struct z_stream_s z_stream;

namespace xvg {

// Deflates everything written into a zlib stream (header and Adler-32
// trailer) on a sink it does not own. The stream is complete only once it is
// finished: call Finish to learn whether that worked; the destructor
// finishes a writer that was not finished, while the sink must still be alive.
class ZStreamWriter : public IStreamWriter {
public:
    // `level` is a zlib compression level; -1 is zlib's default.
    ZStreamWriter(IStreamWriter* sink, int32_t level);
    ~ZStreamWriter() override;

    ZStreamWriter(const ZStreamWriter&) = delete;
    ZStreamWriter& operator=(const ZStreamWriter&) = delete;

    // The compressed output cannot be positioned: always -1.
    int32_t Seek(int32_t position) override;

    // Returns `count`, or 0 when deflate failed or the sink took less than
    // it was given.
    int32_t Write(const void* data, int32_t count) override;
    // As Write, with a zlib flush mode (Z_NO_FLUSH, Z_SYNC_FLUSH, ...).
    int32_t Write(const void* data, int32_t count, int32_t flush);

    // Writes the rest of the compressed stream into the sink. True when the
    // whole stream reached the sink and nothing failed before; later calls
    // repeat the first answer.
    bool Finish();

private:
    static constexpr int32_t kBlockSize = 8192;

    bool Deflate(int32_t flush);

    IStreamWriter* sink_;
    std::unique_ptr<z_stream> zstream_;
    bool initialised_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool finishResult_ = false;
    uint8_t buffer_[kBlockSize];
};

}  // namespace xvg
