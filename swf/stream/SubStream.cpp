/*
 * Passes reads on to a source, cut to what is left of the limit, and remembers whether one came
 * back short. The window buffers nothing, so reading through it moves the source by the same
 * bytes. The two helpers loop over partial reads and stop at the first short one.
 */
#include "swf/stream/SubStream.h"

#include <algorithm>
#include <limits>

namespace xvg {

SubStream::SubStream(IStreamReader* source) : source_(source) {}

SubStream::SubStream(IStreamReader* source, uint64_t limit)
    : source_(source), limit_(limit), limited_(true) {}

int32_t SubStream::Tell() { return source_ ? source_->Tell() : 0; }

int32_t SubStream::Read(void* destination, int32_t count) {
    if (count <= 0) return 0;
    int32_t allowed = count;
    if (limited_) {
        const uint64_t left = limit_ > consumed_ ? limit_ - consumed_ : 0;
        // With limit 10, 8 consumed and count 5, only 2 bytes are asked for.
        if (static_cast<uint64_t>(allowed) > left) allowed = static_cast<int32_t>(left);
    }
    int32_t delivered = 0;
    if (allowed > 0 && source_) delivered = std::max(0, source_->Read(destination, allowed));
    consumed_ += static_cast<uint64_t>(delivered);
    // Compared with the count, not the allowed part, so a cut by the limit is short too.
    if (delivered < count) shortRead_ = true;
    return delivered;
}

bool SubStream::IsExhausted() const {
    return shortRead_ || (limited_ && consumed_ >= limit_);
}

int64_t Skip(IStreamReader& reader, int64_t count) {
    int64_t skipped = 0;
    while (count > skipped) {
        // Read takes a 32-bit count, so larger skips go in several chunks.
        const int64_t chunk = std::min<int64_t>(count - skipped, std::numeric_limits<int32_t>::max());
        const int32_t got = reader.Read(nullptr, static_cast<int32_t>(chunk));
        if (got <= 0) break;
        skipped += got;
        if (got < chunk) break;
    }
    return skipped;
}

std::vector<uint8_t> ReadBytes(IStreamReader& reader, int64_t count) {
    // Read through a fixed block and appended, so that memory follows the
    // bytes that arrive rather than the count.
    constexpr int32_t kBlock = 8192;
    uint8_t block[kBlock];
    std::vector<uint8_t> bytes;
    while (static_cast<int64_t>(bytes.size()) < count) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(count - static_cast<int64_t>(bytes.size()), kBlock));
        // A negative result becomes 0, or the inserted range would end before it begins.
        const int32_t got = std::max(0, reader.Read(block, want));
        bytes.insert(bytes.end(), block, block + got);
        if (got < want) break;
    }
    return bytes;
}

}  // namespace xvg
