/*
 * Runs the caller's bytes through deflate and hands each filled or partly filled block to the
 * sink. Both Write and Finish go through Deflate, and a failure in any write is kept, so that
 * Finish reports it even if later writes succeed.
 */
#include "swf/stream/ZStreamWriter.h"

#include <zlib.h>

namespace xvg {

ZStreamWriter::ZStreamWriter(IStreamWriter* sink, int32_t level)
    : sink_(sink), zstream_(std::make_unique<z_stream>()) {
    *zstream_ = z_stream{};
    initialised_ = deflateInit(zstream_.get(), level) == Z_OK;
    if (!initialised_) failed_ = true;
}

ZStreamWriter::~ZStreamWriter() {
    // Must come before deflateEnd, since finishing still needs the compressor's state.
    Finish();
    if (initialised_) deflateEnd(zstream_.get());
}

int32_t ZStreamWriter::Seek(int32_t) { return -1; }

int32_t ZStreamWriter::Write(const void* data, int32_t count) {
    return Write(data, count, Z_NO_FLUSH);
}

int32_t ZStreamWriter::Write(const void* data, int32_t count, int32_t flush) {
    if (!initialised_ || finished_ || count < 0 || (count > 0 && !data)) {
        failed_ = true;
        return 0;
    }
    z_stream& z = *zstream_;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(count);
    if (!Deflate(flush)) {
        failed_ = true;
        return 0;
    }
    return count;
}

bool ZStreamWriter::Deflate(int32_t flush) {
    z_stream& z = *zstream_;
    int result = Z_OK;
    do {
        z.next_out = buffer_;
        z.avail_out = kBlockSize;
        result = deflate(&z, flush);
        // Z_BUF_ERROR is let through: it only means there was nothing more to do, as when the
        // previous pass exactly filled the block.
        if (result == Z_STREAM_ERROR) return false;
        const int32_t produced = kBlockSize - static_cast<int32_t>(z.avail_out);
        if (produced > 0 && (!sink_ || sink_->Write(buffer_, produced) != produced)) return false;
    } while (z.avail_out == 0);
    // Z_FINISH has only succeeded once deflate says the stream is complete.
    return flush != Z_FINISH || result == Z_STREAM_END;
}

bool ZStreamWriter::Finish() {
    if (finished_) return finishResult_;
    // Set first, so later writes are refused and a repeated call returns the stored result.
    finished_ = true;
    if (!initialised_) return finishResult_ = false;
    zstream_->next_in = nullptr;
    zstream_->avail_in = 0;
    const bool ok = Deflate(Z_FINISH);
    finishResult_ = ok && !failed_;
    return finishResult_;
}

}  // namespace xvg
