#pragma once

// Adapters that let the SWF streams read and write the engine's open files
// (zavra::File, or anything with its Tell, Read, Seek and Write). Each holds
// a pointer to a file it does not own, which must outlive it. The strip job
// uses them on its worker thread.

#include "swf/stream/IStreamReader.h"
#include "swf/stream/IStreamWriter.h"

#include <cstdint>

namespace zavra::xvg {

template <typename FileType>
class CoreReaderAdapter : public ::xvg::IStreamReader {
public:
    explicit CoreReaderAdapter(FileType* file) : file_(file) {}

    int32_t Tell() override { return static_cast<int32_t>(file_->Tell()); }

    // A null destination skips by seeking, so that skipping a tag body
    // costs no copy.
    int32_t Read(void* destination, int32_t count) override {
        if (count <= 0) return 0;
        if (destination) return file_->Read(destination, count);
        const int64_t size = file_->Size();
        const int64_t from = file_->Tell();
        if (size < 0 || from < 0) return 0;
        const int64_t step = size - from < count ? size - from : count;
        if (step <= 0 || file_->Seek(from + step, 0) != from + step) return 0;
        return static_cast<int32_t>(step);
    }

private:
    FileType* file_;
};

// Also counts the bytes that reached the file, so that its owner can check
// the finished file against them.
template <typename FileType>
class CoreWriterAdapter : public ::xvg::IStreamWriter {
public:
    explicit CoreWriterAdapter(FileType* file) : file_(file) {}

    int32_t Seek(int32_t position) override { return file_->Seek(position, 0) == position ? 0 : -1; }

    int32_t Write(const void* data, int32_t count) override {
        const int32_t written = file_->Write(data, count);
        if (written > 0) {
            const int64_t end = file_->Tell();
            if (end > extent_) extent_ = end;
        }
        return written;
    }

    // The furthest position any write reached: the file's size once the
    // writes are all on disk.
    int64_t GetExtent() const { return extent_; }

private:
    FileType* file_;
    int64_t extent_ = 0;
};

}  // namespace zavra::xvg
