#include "swf/stream/ZStreamReader.h"

#include <zlib.h>

namespace xvg {

ZStreamReader::ZStreamReader(BufferedStreamReader* source)
    : BufferedStreamReader(nullptr), compressed_(source), zstream_(std::make_unique<z_stream>()) {
    *zstream_ = z_stream{};
    if (!compressed_ || inflateInit(zstream_.get()) != Z_OK) {
        compressed_ = nullptr;
        state_ = State::Failed;
    }
}

ZStreamReader::~ZStreamReader() {
    if (compressed_) inflateEnd(zstream_.get());
}

int32_t ZStreamReader::Fill() {
    if (!compressed_ || state_ != State::Reading) return 0;
    z_stream& z = *zstream_;
    z.next_out = buffer_;
    z.avail_out = kBlockSize;
    // Keep feeding blocks of input until some output appears: a block of
    // input can be used up without producing a byte (a stored header, a
    // dictionary of codes), and that is not the end of the stream.
    while (z.avail_out == static_cast<uInt>(kBlockSize)) {
        BufferedStreamReader& in = *compressed_;
        if (in.position_ >= in.length_) {
            in.Refill();
            if (in.length_ <= 0) {
                state_ = State::Failed;  // compressed data ended early
                break;
            }
        }
        z.next_in = in.buffer_ + in.position_;
        z.avail_in = static_cast<uInt>(in.length_ - in.position_);
        const uInt inBefore = z.avail_in;
        int result = Z_OK;
        while (result == Z_OK && z.avail_in > 0 && z.avail_out > 0) result = inflate(&z, Z_SYNC_FLUSH);
        in.position_ = in.length_ - static_cast<int32_t>(z.avail_in);
        if (result == Z_STREAM_END) {
            state_ = State::Ended;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR) {
            state_ = State::Failed;
            break;
        }
        if (result == Z_BUF_ERROR && z.avail_in == inBefore && z.avail_in > 0) {
            state_ = State::Failed;  // no progress with input at hand
            break;
        }
    }
    return kBlockSize - static_cast<int32_t>(z.avail_out);
}

}  // namespace xvg
