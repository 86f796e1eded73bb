#pragma once
// Font files as plain files of the C library, by path as given.

#include "text/FileInterface.h"

namespace zavra::text {

class StdFileInterface : public FileInterface {
public:
    Handle* Open(const std::string& path) override;
    size_t Read(Handle* handle, size_t size, void* buffer) override;
    int Seek(Handle* handle, long offset, int whence) override;
    long Tell(Handle* handle) override;
    void Close(Handle* handle) override;
};

}  // namespace zavra::text
