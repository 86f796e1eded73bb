#pragma once
// All file access goes through the process-wide file system and Path values.
// A Path names a file under one of eight roots; the file system prefixes the
// root's folder and offers whole-file and streaming reads and writes,
// listing, folder creation, existence tests, removal, copying, renaming and
// zip extraction. Failures are reported by results (null, -1, false, an empty
// list) and logged where the operation says so; nothing throws.
//
// Thread rule: the roots are set by Init before the job worker starts; the
// operations themselves keep no state and may run on any thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/File.h"
#include "foundation/FileAccess.h"
#include "foundation/Path.h"

namespace zavra {

class Stream;
struct EngineInitParams;

struct DirectoryEntry {
    std::string name;  // without the folder
    bool isDirectory = false;
    bool operator==(const DirectoryEntry&) const = default;
};

class FileSystem {
public:
    virtual void Init(const EngineInitParams& params) = 0;
    // Modes of FileMode. Writing modes create missing parent folders first.
    virtual std::unique_ptr<File> Open(const Path& path, int32_t mode) = 0;
    // The whole file plus a terminating 0, size set to the file's size; null
    // when the file cannot be read completely (size -1 when it cannot be
    // opened).
    virtual std::unique_ptr<char[]> ReadFile(const Path& path, int32_t& size) = 0;
    // The same for a file of a package: only a regular file of at most the
    // role's size (MaxFileBytes) is read, opened without blocking; anything
    // else is refused with a log line naming the file and the reason (size
    // -1).
    virtual std::unique_ptr<char[]> ReadFile(const Path& path, int32_t& size, FileRole role) = 0;
    // Creates missing parent folders; bytes written, or -1.
    virtual int32_t WriteFile(const Path& path, const void* data, int32_t size) = 0;
    // One folder level, "." and ".." included, in the system's order.
    virtual std::vector<DirectoryEntry> ListDirectory(const Path& path) = 0;
    virtual Path GetRoot(PathRoot root) = 0;
    virtual void SetCurrentRoot(const Path& path) = 0;
    virtual std::string GetAbsolutePath(const Path& path) = 0;
    // True when the folder exists afterwards (or the path names a file).
    virtual bool MakeDirectories(const Path& path) = 0;
    virtual bool MakeParentDirectories(const Path& path) = 0;
    virtual bool Exists(const Path& path) = 0;
    // A file or an empty folder.
    virtual bool Remove(const Path& path) = 0;
    // Data, permissions and times, recursively for folders; fails when the
    // target exists.
    virtual bool Copy(const Path& from, const Path& to) = 0;
    // Copies the rest of the source stream into the file.
    virtual bool WriteStream(const Path& path, Stream& source) = 0;
    virtual bool Rename(const Path& from, const Path& to) = 0;
    // Unpacks a zip archive under the destination folder.
    virtual bool ExtractZip(const Path& archive, const Path& destination) = 0;

protected:
    FileSystem() = default;
    ~FileSystem() = default;
};

// The process-wide file system; its roots are empty Current paths until
// FileSystem::Init.
FileSystem& GetFileSystem();

}  // namespace zavra
