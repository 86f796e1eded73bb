/*
 * Serves font files through the engine's file system. Open probes the roots in order and wraps the
 * first file that opens in a heap-allocated handle; the other calls cast that handle back and
 * forward to the file inside it.
 */
#include "text/CoreFileInterface.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "foundation/File.h"
#include "foundation/FileSystem.h"

namespace zavra::text {

namespace {

struct CoreHandle : FileInterface::Handle {
    explicit CoreHandle(std::unique_ptr<File> f) : file(std::move(f)) {}
    std::unique_ptr<File> file;
};

// The cast is unchecked: the handle must be non-null and come from CoreFileInterface::Open.
File& FileOf(FileInterface::Handle* handle) { return *static_cast<CoreHandle*>(handle)->file; }

// The roots a font file is looked for under, in order.
constexpr PathRoot kSearchRoots[] = {PathRoot::AppData, PathRoot::Cache, PathRoot::Resources, PathRoot::Current,
                                     PathRoot::None};
constexpr const char* kResourcesFolder = "resources/";

std::unique_ptr<File> OpenForReading(const Path& path) { return GetFileSystem().Open(path, kFileRead); }

}  // namespace

FileInterface::Handle* CoreFileInterface::Open(const std::string& path) {
    for (PathRoot root : kSearchRoots) {
        if (std::unique_ptr<File> file = OpenForReading(Path(root, path))) {
            return new CoreHandle(std::move(file));
        }
    }
    if (std::unique_ptr<File> file = OpenForReading(Path(PathRoot::Current, kResourcesFolder + path))) {
        return new CoreHandle(std::move(file));
    }
    return nullptr;
}

size_t CoreFileInterface::Read(Handle* handle, size_t size, void* buffer) {
    if (handle == nullptr || size == 0) {
        return 0;
    }
    // The count is an int32_t, so a larger request is cut to INT32_MAX bytes and the caller sees a
    // short read.
    const auto count = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    const int32_t read = FileOf(handle).Read(buffer, count);
    // A negative result becomes 0, because -1 cast to size_t would look like a huge byte count.
    return read > 0 ? static_cast<size_t>(read) : 0;
}

int CoreFileInterface::Seek(Handle* handle, long offset, int whence) {
    if (handle == nullptr) {
        return -1;
    }
    return FileOf(handle).Seek(offset, whence) < 0 ? -1 : 0;
}

long CoreFileInterface::Tell(Handle* handle) {
    if (handle == nullptr) {
        return -1;
    }
    return static_cast<long>(FileOf(handle).Tell());
}

// Deleting the handle also destroys the File it owns; deleting null does nothing.
void CoreFileInterface::Close(Handle* handle) { delete static_cast<CoreHandle*>(handle); }

}  // namespace zavra::text
