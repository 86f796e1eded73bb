/*
 * Wraps a C library FILE in the File interface, so that callers share one buffered file with
 * 32-bit counts and 64-bit positions. Opening takes one of two ways: reading goes through
 * OpenRegularFile and turns the checked descriptor into a FILE, while writing and appending call
 * fopen and then turn folders away. The resulting object owns the handle and closes it on
 * destruction; reads, writes and seeks use it without a null test.
 */
#include "foundation/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/FileAccess.h"
#include "foundation/Log.h"
#include "foundation/StringFormat.h"

namespace zavra {

namespace {

// An unknown mode gives an empty string, not null, so Open can test the first character and refuse
// before it touches the file system.
const char* ModeString(int32_t mode) {
    switch (mode) {
        case kFileRead:
            return "rb";
        case kFileWrite:
            return "w+b";
        case kFileAppend:
            return "a+b";
        default:
            return "";
    }
}

}  // namespace

std::unique_ptr<FileStd> FileStd::Open(const std::string& path, int32_t mode) {
    const char* modeString = ModeString(mode);
    if (*modeString == '\0' || path.empty()) {
        return nullptr;
    }
    if (mode == kFileRead) {
        // Without blocking, and only a regular file: a FIFO would hold the
        // caller in open() until someone writes to it, and a device or a
        // socket has no end to read to.
        int64_t size = 0;
        std::string reason;
        const int fd = OpenRegularFile(path, INT64_MAX, size, reason);
        if (fd < 0) {
            const int error = errno;
            if (error != ENOENT) {
                Log(kLogError, kLogTagCore, StringFormat("FileStd::Open: cannot read %s: %s", path, reason));
            }
            // Logging may change errno, so the saved value is put back for the caller.
            errno = error;
            return nullptr;
        }
        // On success the FILE takes over the descriptor and fclose closes both; on failure the
        // descriptor still belongs to this function.
        std::FILE* handle = ::fdopen(fd, modeString);
        if (handle == nullptr) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<FileStd>(handle);
    }
    std::FILE* handle = std::fopen(path.c_str(), modeString);
    if (handle == nullptr) {
        return nullptr;
    }
    // The C library opens a folder for reading; its "size" would then be
    // whatever the file system reports for a folder.
    struct stat status {};
    if (::fstat(::fileno(handle), &status) == 0 && S_ISDIR(status.st_mode)) {
        std::fclose(handle);
        errno = EISDIR;
        return nullptr;
    }
    return std::make_unique<FileStd>(handle);
}

FileStd::FileStd(std::FILE* handle) : handle_(handle) {}

FileStd::~FileStd() {
    if (handle_ != nullptr) {
        std::fclose(handle_);
    }
}

int32_t FileStd::Read(void* buffer, int32_t count) {
    if (count <= 0 || buffer == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(std::fread(buffer, 1, static_cast<size_t>(count), handle_));
}

int32_t FileStd::Write(const void* data, int32_t count) {
    if (count <= 0 || data == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(std::fwrite(data, 1, static_cast<size_t>(count), handle_));
}

// Measures by seeking to the end and back: at position 10 of a 50-byte file it returns 50 and
// leaves the position at 10.
int64_t FileStd::Size() {
    const int64_t position = ftello(handle_);
    if (position < 0 || fseeko(handle_, 0, SEEK_END) != 0) {
        return -1;
    }
    const int64_t size = ftello(handle_);
    fseeko(handle_, position, SEEK_SET);
    return size;
}

int64_t FileStd::Tell() { return ftello(handle_); }

// fseeko reports only success or failure, so the new position is asked for separately.
int64_t FileStd::Seek(int64_t offset, int32_t origin) {
    int whence = SEEK_SET;
    if (origin == 1) {
        whence = SEEK_CUR;
    } else if (origin == 2) {
        whence = SEEK_END;
    } else if (origin != 0) {
        return -1;
    }
    if (fseeko(handle_, offset, whence) != 0) {
        return -1;
    }
    return ftello(handle_);
}

void FileStd::Flush() { std::fflush(handle_); }

}  // namespace zavra
