/*
 * Serves small reads from a block of memory that is refilled from the file, so a decoder does not
 * cause a file read for each few bytes. While unread bytes remain in the block, the file's own
 * position lies ahead of the stream's by that count, and the position reported here corrects for
 * it. Seeks inside the block only move an index; a write with bytes still unread first brings the
 * file back to the stream's position.
 */
#include "foundation/FileStream.h"

#include <algorithm>
#include <cstring>

#include "foundation/File.h"

namespace zavra {

FileStream::FileStream(File* file, int32_t bufferSize)
    : file_(file),
      bufferSize_(bufferSize > 0 ? bufferSize : kDefaultBufferSize),
      buffer_(std::make_unique<uint8_t[]>(static_cast<size_t>(bufferSize_))) {}

FileStream::~FileStream() = default;

// Copies what the block still holds, then refills it until count is reached or the file gives
// nothing more, so a result below count means the end or a failed read.
int32_t FileStream::Read(void* buffer, int32_t count) {
    if (file_ == nullptr || buffer == nullptr || count <= 0) {
        return 0;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    while (copied < count) {
        if (available_ == 0) {
            const int32_t got = file_->Read(buffer_.get(), bufferSize_);
            available_ = got > 0 ? got : 0;
            bufferPosition_ = 0;
            if (got <= 0) {
                break;
            }
        }
        const int32_t n = std::min(count - copied, available_);
        std::memcpy(out + copied, buffer_.get() + bufferPosition_, static_cast<size_t>(n));
        copied += n;
        bufferPosition_ += n;
        available_ -= n;
    }
    return copied;
}

void FileStream::DropBuffer() {
    available_ = 0;
    bufferPosition_ = 0;
}

int32_t FileStream::Write(const void* data, int32_t count) {
    if (file_ == nullptr) {
        return -1;
    }
    if (available_ > 0) {
        // The position must be taken before the buffer is dropped, since Tell subtracts the unread
        // count.
        const int64_t logical = Tell();
        DropBuffer();
        if (file_->Seek(logical, kSeekSet) < 0) {
            return -1;
        }
    }
    return file_->Write(data, count);
}

int64_t FileStream::Size() { return file_ != nullptr ? file_->Size() : 0; }

// With 4096 bytes fetched from the start and 100 consumed, the file stands at 4096, 3996 are
// unread, and the result is 100.
int64_t FileStream::Tell() { return file_ != nullptr ? file_->Tell() - available_ : 0; }

int64_t FileStream::Seek(int64_t offset, int32_t origin) {
    if (file_ == nullptr) {
        return 0;
    }
    const int64_t current = Tell();
    int64_t displacement = 0;
    bool overflow = false;
    switch (origin) {
        case kSeekSet:
            overflow = __builtin_sub_overflow(offset, current, &displacement);
            break;
        case kSeekCurrent: {
            int64_t target = 0;
            overflow = __builtin_add_overflow(current, offset, &target);
            displacement = offset;
            break;
        }
        case kSeekEnd:
            overflow = __builtin_sub_overflow(Size() - current, offset, &displacement);
            break;
        default:
            return current;
    }
    if (overflow) {
        return current;  // no file is that large
    }
    // With 100 bytes consumed and 3996 unread, a displacement from -100 to 3996 stays in the
    // block: going back 50 leaves index 50 and 4046 unread, and the file itself is not touched.
    if (displacement >= -bufferPosition_ && displacement <= available_) {
        bufferPosition_ += static_cast<int32_t>(displacement);
        available_ -= static_cast<int32_t>(displacement);
        return current + displacement;
    }
    DropBuffer();
    // A target before the start is clamped to 0 instead of failing.
    const int64_t target = std::max<int64_t>(current + displacement, 0);
    const int64_t reached = file_->Seek(target, kSeekSet);
    return reached >= 0 ? reached : Tell();
}

}  // namespace zavra
