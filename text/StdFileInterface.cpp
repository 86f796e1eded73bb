/*
 * Serves file access through C library streams. Open wraps a stream in a heap-allocated handle,
 * which the caller passes to the other calls and gives back to Close to end both. Read, Seek and
 * Tell share the stream's single position.
 */
#include "text/StdFileInterface.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "foundation/FileAccess.h"

namespace zavra::text {

namespace {

struct StdHandle : FileInterface::Handle {
    explicit StdHandle(std::FILE* f) : file(f) {}
    std::FILE* file;
};

// The cast is unchecked, so the handle must be one that Open made.
std::FILE* FileOf(FileInterface::Handle* handle) { return static_cast<StdHandle*>(handle)->file; }

int ToStdWhence(int whence) {
    switch (whence) {
        case 1:
            return SEEK_CUR;
        case 2:
            return SEEK_END;
        default:
            return SEEK_SET;
    }
}

}  // namespace

FileInterface::Handle* StdFileInterface::Open(const std::string& path) {
    // Only a regular file, opened without waiting on a FIFO.
    int64_t size = 0;
    std::string reason;
    const int fd = OpenRegularFile(path, MaxFileBytes(FileRole::Media), size, reason);
    if (fd < 0) {
        return nullptr;
    }
    // Once fdopen succeeds the stream owns fd and fclose closes it; on failure fd still has to be
    // closed here.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return new StdHandle(file);
}

size_t StdFileInterface::Read(Handle* handle, size_t size, void* buffer) {
    if (handle == nullptr || size == 0) {
        return 0;
    }
    // An element size of 1 makes the result a byte count, short at the end of the file or on an
    // error.
    return std::fread(buffer, 1, size, FileOf(handle));
}

int StdFileInterface::Seek(Handle* handle, long offset, int whence) {
    if (handle == nullptr) {
        return -1;
    }
    return std::fseek(FileOf(handle), offset, ToStdWhence(whence));
}

long StdFileInterface::Tell(Handle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    return std::ftell(FileOf(handle));
}

void StdFileInterface::Close(Handle* handle) {
    if (handle == nullptr) {
        return;
    }
    std::fclose(FileOf(handle));
    delete handle;
}

}  // namespace zavra::text
