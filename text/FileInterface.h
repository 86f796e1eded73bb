#pragma once
// The small file API through which font files reach FreeType. The font manager
// owns one implementation at a time (FontManager::SetFileInterface).

#include <cstddef>
#include <string>

namespace zavra::text {

class FileInterface {
public:
    // A file opened by Open; each implementation derives its own. Only Close
    // of the implementation that made it frees it.
    struct Handle {
        virtual ~Handle() = default;
    };

    virtual ~FileInterface() = default;

    // Null when the file cannot be opened for reading.
    virtual Handle* Open(const std::string& path) = 0;
    // The number of bytes stored into the buffer (0 at the end or on error).
    virtual size_t Read(Handle* handle, size_t size, void* buffer) = 0;
    // whence: 0 from the start, 1 from the current position, 2 from the end.
    virtual int Seek(Handle* handle, long offset, int whence) = 0;
    virtual long Tell(Handle* handle) = 0;
    // Closes the file and frees the handle; a null handle is ignored.
    virtual void Close(Handle* handle) = 0;
};

}  // namespace zavra::text
