#pragma once
// Font files through the engine's file system: a path is tried under the
// AppData, Cache, Resources and current roots, then as given, then as
// "resources/" + path under the current root; the first that opens wins.

#include "text/FileInterface.h"

namespace zavra::text {

class CoreFileInterface : public FileInterface {
public:
    Handle* Open(const std::string& path) override;
    size_t Read(Handle* handle, size_t size, void* buffer) override;
    int Seek(Handle* handle, long offset, int whence) override;
    long Tell(Handle* handle) override;
    void Close(Handle* handle) override;
};

}  // namespace zavra::text
