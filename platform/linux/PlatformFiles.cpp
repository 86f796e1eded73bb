/*
 * Puts thin wrappers over the POSIX helpers next to a recursive copy that removes its partial
 * result on failure. CopyFile checks both paths, then CopyTree picks a copier by file type, and
 * CopyFolder calls CopyTree again for its entries. Creating a target fails if something is already
 * there, and the created flag, set once the top-level target has been made, tells CopyFile whether
 * there is anything of its own to remove. Metadata goes on last, because filling a file or folder
 * changes its times.
 */
#include "platform/linux/PlatformFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/linux/PosixFileSystem.h"

namespace zavra::platform {

namespace {

// Copies extended attributes (access-control lists included) as far as the
// target's file system takes them; a missing attribute is not a failure.
void CopyExtendedAttributes(int from, int to) {
    // A call without a buffer only asks for the size. Zero means no attributes, and a negative
    // result means they cannot be listed; neither stops the copy.
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize <= 0) {
        return;
    }
    std::vector<char> names(static_cast<size_t>(listSize));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    // The names lie back to back, each ended by a NUL: "user.a" and "user.bc" take 7 and 8 bytes,
    // so offset goes 0, 7, 15. If the list outgrew the buffer since it was measured, got is
    // negative and the loop does not run.
    for (ssize_t offset = 0; offset < got;) {
        const char* name = names.data() + offset;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize >= 0) {
            // The extra byte keeps the buffer size above zero for an empty value; a size of zero
            // would ask for the length again instead of reading.
            std::vector<char> value(static_cast<size_t>(valueSize) + 1);
            const ssize_t valueGot = ::fgetxattr(from, name, value.data(), value.size());
            if (valueGot >= 0) {
                ::fsetxattr(to, name, value.data(), static_cast<size_t>(valueGot), 0);
            }
        }
        offset += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
    }
}

// Attributes go first, while the target still has its owner-writable creation mode; the source's
// mode may be read-only, which would refuse user attributes. The times come from info, taken
// before the copy read the source, so that reading does not show in the access time.
bool CopyMetadata(int from, int to, const struct stat& info) {
    CopyExtendedAttributes(from, to);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    // The mask drops the file type and keeps the set-id and sticky bits: 0100644 becomes 0644.
    // Unlike a creation mode, fchmod is not cut by the umask.
    return ::fchmod(to, info.st_mode & 07777) == 0 && ::futimens(to, times) == 0;
}

// One write may take fewer bytes than asked: if 4096 of 65536 are taken, the loop goes on with the
// remaining 61440. An interrupted call is repeated, and a size of zero succeeds at once.
bool WriteAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool CopyRegularFile(const std::string& from, const std::string& to, const struct stat& info, bool followLink,
                     bool* created) {
    // Without followLink the path was seen as a regular file by lstat; O_NOFOLLOW makes the open
    // fail if a link has taken its place since.
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (source < 0) {
        return false;
    }
    // O_EXCL: the target must not exist, with no window for a race.
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0) {
        ::close(source);
        return false;
    }
    // Set only after the exclusive open succeeded, so a target made by someone else is never
    // reported as ours.
    if (created != nullptr) {
        *created = true;
    }
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(source, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // Zero is the end of the file; a negative count is a read error.
            ok = got == 0;
            break;
        }
        if (!WriteAll(target, buffer.data(), got)) {
            ok = false;
            break;
        }
    }
    ok = ok && CopyMetadata(source, target, info);
    ::close(source);
    // The close stands before the && so that it runs even after a failure. Its own result counts
    // too, since some file systems report a write error only there.
    ok = ::close(target) == 0 && ok;
    if (!ok) {
        ::unlink(to.c_str());
    }
    return ok;
}

// Copies the link's text unchanged, so a relative link is resolved from its new place. The link's
// own times and attributes are not carried over.
bool CopyLink(const std::string& from, const std::string& to, bool* created) {
    std::vector<char> target(PATH_MAX + 1);
    // readlink adds no terminator, so one byte of the buffer is held back for the NUL set below.
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size() - 1);
    if (length < 0) {
        return false;
    }
    target[static_cast<size_t>(length)] = '\0';
    const bool ok = ::symlink(target.data(), to.c_str()) == 0;
    if (ok && created != nullptr) {
        *created = true;
    }
    return ok;
}

// Removes a partly made copy; the target did not exist before, so nothing of
// the user's is lost.
void RemoveTree(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return;
    }
    // lstat reports a link as a link, so a link to a folder is unlinked and the folder behind it
    // is not entered.
    if (S_ISDIR(info.st_mode)) {
        for (const DirectoryEntry& entry : PosixListDirectory(path)) {
            if (entry.name != "." && entry.name != "..") {
                RemoveTree(path + "/" + entry.name);
            }
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

bool CopyTree(const std::string& from, const std::string& to, bool followLink, bool* created);

bool CopyFolder(const std::string& from, const std::string& to, const struct stat& info, bool* created) {
    // Private until filled, then given the source's permissions.
    if (::mkdir(to.c_str(), 0700) != 0) {
        return false;
    }
    if (created != nullptr) {
        *created = true;
    }
    for (const DirectoryEntry& entry : PosixListDirectory(from)) {
        if (entry.name == "." || entry.name == "..") {
            continue;
        }
        // Entries get no created flag: after a failure CopyFile removes the whole tree from its
        // top.
        if (!CopyTree(from + "/" + entry.name, to + "/" + entry.name, false, nullptr)) {
            return false;
        }
    }
    // The folder is opened only now, after its entries are in: adding them changes its
    // modification time, and a source mode without write permission would have blocked them.
    const int source = ::open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int target = ::open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = source >= 0 && target >= 0 && CopyMetadata(source, target, info);
    if (source >= 0) {
        ::close(source);
    }
    if (target >= 0) {
        ::close(target);
    }
    return ok;
}

// The named source itself is followed when it is a link; links met inside a
// copied folder are copied as links.
bool CopyTree(const std::string& from, const std::string& to, bool followLink, bool* created) {
    struct stat info {};
    if ((followLink ? ::stat(from.c_str(), &info) : ::lstat(from.c_str(), &info)) != 0) {
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        return CopyRegularFile(from, to, info, followLink, created);
    }
    if (S_ISDIR(info.st_mode)) {
        return CopyFolder(from, to, info, created);
    }
    if (S_ISLNK(info.st_mode)) {
        return CopyLink(from, to, created);
    }
    return false;  // devices, sockets and pipes are not copied
}

// The canonical form of a path whose last component may not exist yet.
std::string Canonical(const std::string& path) {
    // Only the parent must exist. With "/new" the parent is "/" and the result "/new"; with a bare
    // "new" the current folder is resolved and put in front. An empty result means the parent
    // could not be resolved.
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    char* resolved = ::realpath(parent.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string result = resolved;
    std::free(resolved);
    if (result.size() > 1) {
        result += '/';
    }
    return result + (slash == std::string::npos ? path : path.substr(slash + 1));
}

// Copying a folder into itself would never end.
bool IsInside(const std::string& inner, const std::string& outer) {
    // The slash check keeps siblings apart: "/a/bc" starts with "/a/b" but is not inside it, while
    // "/a/b/c" is.
    return !outer.empty() && inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

}  // namespace

std::unique_ptr<File> OpenFile(const Path& path, int32_t mode) {
    return FileStd::Open(GetFileSystem().GetAbsolutePath(path), mode);
}

std::vector<DirectoryEntry> ListDirectory(const std::string& folder) { return PosixListDirectory(folder); }

bool FileExists(const std::string& path) { return PosixFileExists(path); }

bool MakeDirectory(const std::string& path) { return PosixMakeDirectory(path); }

bool RemoveFile(const std::string& path) { return PosixRemove(path); }

bool RenameFile(const std::string& from, const std::string& to) { return PosixRename(from, to); }

bool CopyFile(const std::string& from, const std::string& to) {
    if (from.empty() || to.empty()) {
        return false;
    }
    struct stat info {};
    // lstat does not follow links, so a dangling link at the target also counts as existing.
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
        return false;  // the target exists (or cannot be checked)
    }
    // Both paths are compared in resolved form, so a link or ".." in either cannot hide that the
    // target lies within the source.
    char* resolvedSource = ::realpath(from.c_str(), nullptr);
    if (resolvedSource == nullptr) {
        return false;
    }
    const std::string source = resolvedSource;
    std::free(resolvedSource);
    const std::string target = Canonical(to);
    if (source.empty() || target.empty() || source == target || IsInside(target, source)) {
        return false;
    }
    bool created = false;
    if (!CopyTree(from, to, true, &created)) {
        if (created) {
            RemoveTree(to);
        }
        return false;
    }
    return true;
}

}  // namespace zavra::platform
