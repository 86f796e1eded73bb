/*
 * Turns Path values into absolute strings and carries out file operations on them. Path resolution
 * goes through one function, which refuses unsuitable names and prefixes the folder of the path's
 * root from a shared table. Reading and writing of contents then use FileStd and OpenRegularFile
 * directly, while listing, existence tests, folder creation, removal, copying and renaming go to
 * the registered platform. Init has to fill the table before rooted paths resolve to real folders,
 * and the platform must be registered before Init if default folders are wanted.
 */
#include "foundation/FileSystemImpl.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/EngineInitParams.h"
#include "foundation/Log.h"
#include "foundation/Stream.h"
#include "foundation/StringUtils.h"
#include "foundation/ZipArchive.h"
#include "foundation/platform/PlatformInterface.h"

namespace zavra {

namespace {

constexpr const char* kLogTagFileSystem = "zavra_log:FileSystemCommon";
constexpr int32_t kStreamCopyChunk = 10240;

// The registered platform; logs when there is none, so a program that forgot
// to register one finds out at its first file operation.
std::shared_ptr<PlatformInterface> Platform() {
    // The local shared pointer keeps the platform alive until the operation is over, even if
    // another one is registered meanwhile.
    std::shared_ptr<PlatformInterface> platform = PlatformInterface::Get();
    if (!platform) {
        Log(kLogError, kLogTagFileSystem, "FileSystemImpl: no platform registered for files and folders");
    }
    return platform;
}

// Without a platform the folder is empty, and Init stores it like that.
std::string DefaultRootFolder(PathRoot root) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform ? platform->GetDefaultRootFolder(root) : std::string();
}

// Why the path must not reach the platform, or null when it may: a NUL would
// cut the name short, and a rooted path may not climb above its root folder,
// whatever a document or an archive asks for.
const char* RefusalReason(const Path& path) {
    const std::string& text = path.GetString();
    if (text.find('\0') != std::string::npos) {
        return "it holds a NUL character";
    }
    // PATH_MAX counts the terminating NUL, so a text of exactly that length is already too long.
    if (text.size() >= PATH_MAX) {
        return "it is longer than the system allows";
    }
    // Paths with root None are exempt: they have no root folder to climb out of.
    if (path.GetRoot() != PathRoot::None && !Path::StaysInside(text)) {
        return "it climbs above its root folder";
    }
    return nullptr;
}

// A value out of range falls back to the slot of Current, so the index stays below kPathRootCount.
size_t RootIndex(PathRoot root) {
    const auto index = static_cast<int32_t>(root);
    return index >= 0 && index < kPathRootCount ? static_cast<size_t>(index) : static_cast<size_t>(PathRoot::Current);
}

}  // namespace

FileSystemImpl::FileSystemImpl() { roots_.fill(Path(PathRoot::Current, "")); }

void FileSystemImpl::Init(const EngineInitParams& params) {
    roots_[RootIndex(PathRoot::None)] = Path(PathRoot::None, "");
    for (int32_t index = static_cast<int32_t>(PathRoot::AppRoot); index < kPathRootCount; ++index) {
        const auto root = static_cast<PathRoot>(index);
        // rootPaths starts at AppRoot while the table also has slots for None and Current, hence
        // the subtraction: AppRoot reads entry 0, the next root entry 1. The roots from AppRoot up
        // to kPathRootCount must therefore stay consecutive and in the order of rootPaths.
        std::string folder = params.rootPaths[static_cast<size_t>(index - static_cast<int32_t>(PathRoot::AppRoot))];
        if (folder.empty()) {
            folder = DefaultRootFolder(root);
        }
        roots_[static_cast<size_t>(index)] = Path(PathRoot::None, folder);
    }
    // Must follow the loop, because it copies the folder that AppData has just been given.
    roots_[RootIndex(PathRoot::Current)] = roots_[RootIndex(PathRoot::AppData)];
}

// An empty result means the path was refused, or had no text to begin with. Callers in this class
// that open files or make folders treat it as failure, so a new caller should test for it before
// using the string.
std::string FileSystemImpl::GetAbsolutePath(const Path& path) {
    if (const char* reason = RefusalReason(path)) {
        Log(kLogError, kLogTagFileSystem, StringFormat("FileSystemImpl: refused path %s: %s", path.GetString(), reason));
        return {};
    }
    if (path.GetRoot() == PathRoot::None) {
        return path.GetString();
    }
    Path resolved = roots_[RootIndex(path.GetRoot())];
    resolved.Append(path.GetString());
    return resolved.GetString();
}

Path FileSystemImpl::GetRoot(PathRoot root) { return roots_[RootIndex(root)]; }

// The path is resolved first, so one given relative to Current is taken from the old current
// folder, and the stored value has root None and does not refer to itself. A refused path leaves
// the current root as it was.
void FileSystemImpl::SetCurrentRoot(const Path& path) {
    const std::string resolved = GetAbsolutePath(path);
    if (!resolved.empty()) {
        roots_[RootIndex(PathRoot::Current)] = Path(PathRoot::None, resolved);
    }
}

std::unique_ptr<File> FileSystemImpl::Open(const Path& path, int32_t mode) {
    if (mode == kFileWrite || mode == kFileAppend) {
        // The result is not needed here: if the parent is still missing, the open below fails and
        // returns null.
        MakeParentDirectories(path);
    }
    std::unique_ptr<File> file = FileStd::Open(GetAbsolutePath(path), mode);
    if (file != nullptr && mode == kFileAppend) {
        // Where an "a+" stream first stands is up to the C library; seeking makes the position
        // start at the end, so Tell reports the file's length at once.
        file->Seek(0, kSeekEnd);
    }
    return file;
}

std::unique_ptr<char[]> FileSystemImpl::ReadFile(const Path& path, int32_t& size) {
    // The size travels as int32 and one byte more is needed for the terminator.
    return ReadBounded(path, size, INT32_MAX - 1, nullptr);
}

std::unique_ptr<char[]> FileSystemImpl::ReadFile(const Path& path, int32_t& size, FileRole role) {
    // The role's limit still has to fit an int32 size: Media allows 4 GiB but is cut to 2147483646
    // bytes here, while Document keeps its 512 MiB.
    return ReadBounded(path, size, std::min<int64_t>(MaxFileBytes(role), INT32_MAX - 1), FileRoleName(role));
}

// Shared by both ReadFile forms; role only adds words to the log line and is null for the plain
// form. Success is told by the pointer, not by the size: an empty file gives a one-byte array
// holding the terminator and size 0, and a file that changed during the read gives null with its
// measured size.
std::unique_ptr<char[]> FileSystemImpl::ReadBounded(const Path& path, int32_t& size, int64_t maxBytes,
                                                    const char* role) {
    size = -1;
    const std::string absolute = GetAbsolutePath(path);
    if (absolute.empty()) {
        return nullptr;
    }
    auto refuse = [&](const std::string& reason) {
        Log(kLogError, kLogTagFileSystem,
            StringFormat("FileSystemImpl::ReadFile: cannot read %s%s%s: %s", path.GetString(),
                         role != nullptr ? " as " : "", role != nullptr ? role : "", reason));
        return nullptr;
    };
    int64_t fileSize = 0;
    std::string reason;
    const int fd = OpenRegularFile(absolute, maxBytes, fileSize, reason);
    if (fd < 0) {
        // A missing file is an answer the callers give themselves.
        if (errno == ENOENT) {
            // Relies on OpenRegularFile leaving errno as the failed open set it. The result is
            // null and size -1 as for other refusals, but nothing is logged.
            return nullptr;
        }
        return refuse(reason);
    }
    std::FILE* handle = ::fdopen(fd, "rb");
    if (handle == nullptr) {
        ::close(fd);
        return refuse(std::strerror(errno));
    }
    // From here on this object owns the handle, so the returns below close the file without
    // further code.
    FileStd file(handle);
    // The nothrow form gives null when memory runs out, which becomes a logged refusal instead of
    // an exception.
    std::unique_ptr<char[]> data(new (std::nothrow) char[static_cast<size_t>(fileSize) + 1]);
    if (data == nullptr) {
        return refuse("there is no memory for it");
    }
    // One byte more than the file held when it was measured: a file that
    // grew meanwhile is not taken in part.
    const int32_t got = file.Read(data.get(), static_cast<int32_t>(fileSize));
    char more = 0;
    // For a 10-byte file the first read must give 10 and the next one 0. Fewer than 10 means the
    // file shrank or a read failed; an eleventh byte means it grew.
    if (got != fileSize || file.Read(&more, 1) != 0) {
        size = static_cast<int32_t>(fileSize);  // as a short read leaves it
        return refuse("it changed while it was read");
    }
    data[static_cast<size_t>(fileSize)] = '\0';
    size = static_cast<int32_t>(fileSize);
    return data;
}

int32_t FileSystemImpl::WriteFile(const Path& path, const void* data, int32_t size) {
    // Both argument checks come before Open, which would empty an existing file. A size of 0 with
    // a valid pointer is accepted: it leaves an empty file and returns 0.
    if (data == nullptr) {
        Log(kLogError, kLogTagFileSystem, "FileSystemImpl::WriteFile: NULL buffer");
        return -1;
    }
    if (size < 0) {
        Log(kLogError, kLogTagFileSystem, StringFormat("FileSystemImpl::WriteFile: negative size %d", size));
        return -1;
    }
    std::unique_ptr<File> file = Open(path, kFileWrite);
    if (file == nullptr) {
        Log(kLogError, kLogTagFileSystem, StringFormat("Failed to open %s for writing\n", path.GetString()));
        return -1;
    }
    return file->Write(data, size);
}

// The target is created or emptied before the first read from the source, so an empty source
// leaves an empty file and returns true. When a write falls short, the part already written stays
// in place.
bool FileSystemImpl::WriteStream(const Path& path, Stream& source) {
    std::unique_ptr<File> file = Open(path, kFileWrite);
    if (file == nullptr) {
        return false;
    }
    std::unique_ptr<char[]> chunk(new char[kStreamCopyChunk]);
    for (;;) {
        const int32_t got = source.Read(chunk.get(), kStreamCopyChunk);
        if (got <= 0) {
            return true;
        }
        if (file->Write(chunk.get(), got) < got) {
            return false;
        }
    }
}

std::vector<DirectoryEntry> FileSystemImpl::ListDirectory(const Path& path) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform ? platform->ListDirectory(GetAbsolutePath(path)) : std::vector<DirectoryEntry>();
}

// Searches upwards for the deepest existing folder, then makes the missing ones downwards. For
// "/data/cache/a/b" with only "/data/cache" present, it finds "/data/cache/a" missing and stops at
// "/data/cache"; it then makes "/data/cache/a" in the loop and "/data/cache/a/b" in the last call.
bool FileSystemImpl::MakeDirectories(const Path& path) {
    std::string resolved = GetAbsolutePath(path);
    std::shared_ptr<PlatformInterface> platform = Platform();
    if (resolved.empty() || !platform) {
        return false;
    }
    if (!platform->FileExists(resolved)) {
        // Only the missing tail is made, from the deepest folder that is
        // there: writers of a cache put many files into new folders whose
        // parents all exist, and asking for every folder from the top down
        // each time is a storm of calls that find them there.
        std::vector<size_t> missing;
        // Stops before index 0, so the leading slash of an absolute path is never cut down to an
        // empty name.
        for (size_t i = resolved.size() - 1; i > 0; --i) {
            if (!IsPathSeparator(resolved[i])) {
                continue;
            }
            // Writing a NUL over the separator shortens the name in place. c_str() is needed with
            // it, because the string object itself still has its full length; the separator is put
            // back before the next step.
            resolved[i] = '\0';
            const bool there = platform->FileExists(resolved.c_str());
            resolved[i] = '/';
            if (there) {
                break;
            }
            missing.push_back(i);
        }
        // The positions were collected from the deepest up, so walking them in reverse makes a
        // parent before its child.
        for (auto separator = missing.rbegin(); separator != missing.rend(); ++separator) {
            resolved[*separator] = '\0';
            const bool made = platform->MakeDirectory(resolved.c_str());
            resolved[*separator] = '/';
            if (!made) {
                return false;
            }
        }
    }
    // Also reached when the path already exists; the result is then whatever the platform answers
    // for an existing name.
    return platform->MakeDirectory(resolved);
}

bool FileSystemImpl::MakeParentDirectories(const Path& path) { return MakeDirectories(path.GetParent()); }

bool FileSystemImpl::Exists(const Path& path) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform && platform->FileExists(GetAbsolutePath(path));
}

bool FileSystemImpl::Remove(const Path& path) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform && platform->RemoveFile(GetAbsolutePath(path));
}

bool FileSystemImpl::Copy(const Path& from, const Path& to) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform && platform->CopyFile(GetAbsolutePath(from), GetAbsolutePath(to));
}

bool FileSystemImpl::Rename(const Path& from, const Path& to) {
    std::shared_ptr<PlatformInterface> platform = Platform();
    return platform && platform->RenameFile(GetAbsolutePath(from), GetAbsolutePath(to));
}

bool FileSystemImpl::ExtractZip(const Path& archive, const Path& destination) {
    // A destination that cannot be made ends the operation before the archive is looked at.
    if (!MakeDirectories(destination)) {
        return false;
    }
    return ExtractZipArchive(archive, destination);
}

FileSystem& GetFileSystem() {
    // Built on the first call, which C++ guarantees to happen once even with several threads
    // calling; Init is a separate step that the caller still has to make.
    static FileSystemImpl fileSystem;
    return fileSystem;
}

}  // namespace zavra
