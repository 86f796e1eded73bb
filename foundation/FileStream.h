#pragma once
// A buffered reader over an open File, for decoders that read a few bytes at
// a time. The file is neither closed nor deleted by the stream.

#include <cstdint>
#include <memory>

#include "foundation/Stream.h"

namespace zavra {

class File;

class FileStream final : public Stream {
public:
    static constexpr int32_t kDefaultBufferSize = 4096;

    // bufferSize 4096, or the whole file's size to read it in one block.
    FileStream(File* file, int32_t bufferSize);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int32_t Read(void* buffer, int32_t count) override;
    // Writes at the stream's logical position: the read-ahead buffer is
    // dropped and the file moved back first.
    int32_t Write(const void* data, int32_t count) override;
    int64_t Size() override;
    int64_t Tell() override;
    int64_t Seek(int64_t offset, int32_t origin) override;

private:
    void DropBuffer();

    File* file_;
    int32_t bufferSize_;
    int32_t available_ = 0;       // unread bytes left in the buffer
    int32_t bufferPosition_ = 0;  // index of the next unread byte
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace zavra
