/*
 * Opens files and folders by descriptor and checks what was really opened, so that a name which
 * changes its meaning between check and use cannot mislead the caller. Reading passes through one
 * gate that tests kind and size, and the whole-file reader then enforces the same limit again
 * while bytes arrive. On the folder side, a path is first split into a relative folder and a name,
 * and the folder is then walked component by component from an open base. Failures come back as
 * false or -1 with a reason in words, and descriptors opened on the way are closed before
 * returning.
 */
#include "foundation/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/StringFormat.h"

namespace zavra {

namespace {

// Being 64-bit, it makes the products below 64-bit as well.
constexpr int64_t kMiB = int64_t{1} << 20;

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder";
    if (S_ISFIFO(mode)) return "it is a FIFO";
    if (S_ISSOCK(mode)) return "it is a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device";
    return "it is not a regular file";
}

std::string TooLarge(int64_t size, int64_t maxBytes) {
    return StringFormat("it is %lld bytes, more than the %lld allowed", static_cast<long long>(size),
                        static_cast<long long>(maxBytes));
}

// Accepts a negative descriptor, so error paths can call it without a test of their own.
void CloseQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

// The real path of an open descriptor.
std::string RealPathOf(int fd) {
    // On Linux /proc/self/fd/7 is a link to whatever descriptor 7 has open, so reading it names
    // the folder actually held, with links already resolved. readlink writes no terminating NUL,
    // hence the explicit length. A failure gives an empty string, which IsInside counts as
    // outside.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::vector<char> target(PATH_MAX + 1);
    const ssize_t length = ::readlink(link, target.data(), PATH_MAX);
    return length > 0 ? std::string(target.data(), static_cast<size_t>(length)) : std::string();
}

// Both arguments must be real paths without a trailing slash, apart from "/" itself. The character
// after the prefix must be a slash: with root "/data/app", "/data/app/x" is inside but
// "/data/app2" is not, though it starts with the same text. The root "/" needs its own case,
// because the slash there is already part of the prefix.
bool IsInside(const std::string& folder, const std::string& root) {
    if (root == "/") return !folder.empty() && folder[0] == '/';
    return folder == root || (folder.size() > root.size() && folder.compare(0, root.size(), root) == 0 &&
                              folder[root.size()] == '/');
}

bool IsPlainComponent(const std::string& component) {
    return !component.empty() && component != "." && component != "..";
}

}  // namespace

// The limits are inclusive. A value outside the enumeration gives 0, which lets only an empty file
// through.
int64_t MaxFileBytes(FileRole role) {
    switch (role) {
        case FileRole::Metadata:
            return 1 * kMiB;
        case FileRole::Configuration:
            return 4 * kMiB;
        case FileRole::SavedState:
            return 16 * kMiB;
        case FileRole::Document:
            return 512 * kMiB;
        case FileRole::Picture:
            return 256 * kMiB;
        case FileRole::Media:
            return int64_t{4} << 30;
    }
    return 0;
}

const char* FileRoleName(FileRole role) {
    switch (role) {
        case FileRole::Metadata:
            return "package metadata";
        case FileRole::Configuration:
            return "a configuration";
        case FileRole::SavedState:
            return "a saved state";
        case FileRole::Document:
            return "a document";
        case FileRole::Picture:
            return "a picture";
        case FileRole::Media:
            return "a media file";
    }
    return "a file";
}

int OpenRegularFile(const std::string& path, int64_t maxBytes, int64_t& size, std::string& reason) {
    size = -1;
    if (path.empty() || path.find('\0') != std::string::npos) {
        reason = "the name is empty or holds a NUL character";
        return -1;
    }
    // O_NONBLOCK: opening a FIFO that nobody writes returns at once instead of
    // waiting for a writer; O_NOCTTY: a terminal never becomes ours.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // The stat call below may overwrite errno, so the error of open is kept for both the
        // message and the caller.
        const int error = errno;
        struct stat status {};
        if (error == ENOENT) {
            reason = "it does not exist";
        } else if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            // A socket cannot even be opened.
            reason = KindOf(status.st_mode);
        } else {
            reason = std::strerror(error);
        }
        errno = error;
        return -1;
    }
    // Kind and size are taken from the descriptor, not from the path, so they describe the very
    // file that will be read even if the name is replaced meanwhile.
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
        CloseQuietly(fd);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = KindOf(status.st_mode);
        CloseQuietly(fd);
        errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if (status.st_size > maxBytes) {
        reason = TooLarge(status.st_size, maxBytes);
        CloseQuietly(fd);
        errno = EFBIG;
        return -1;
    }
    // Non-blocking mode was needed only for the open; it is cleared here so that later reads
    // behave as on an ordinary descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
        CloseQuietly(fd);
        return -1;
    }
    // Set only on full success; on the failures above, size keeps the -1 it was given at the
    // start.
    size = status.st_size;
    return fd;
}

bool ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& bytes, std::string& reason) {
    bytes.clear();
    int64_t size = 0;
    const int fd = OpenRegularFile(path, maxBytes, size, reason);
    if (fd < 0) return false;
    // The measured size is only a first guess at the buffer: the loop ends on a read of 0 bytes,
    // so a file that shrank or grew is still read to its actual end.
    bytes.resize(static_cast<size_t>(size));
    size_t filled = 0;
    bool ok = true;
    for (;;) {
        if (filled == bytes.size()) {
            // The file may have grown since it was measured: read on, up to
            // one byte past the limit.
            if (static_cast<int64_t>(filled) > maxBytes) {
                reason = TooLarge(static_cast<int64_t>(filled), maxBytes);
                ok = false;
                break;
            }
            // The extra byte is what exposes growth. With maxBytes 100 and a full 100-byte buffer,
            // the buffer becomes 101 bytes: a read of 0 ends the loop with 100 bytes accepted,
            // while a read of 1 brings filled to 101 and the next pass refuses the file.
            bytes.resize(filled + std::min<size_t>(65536, static_cast<size_t>(maxBytes - static_cast<int64_t>(filled)) + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        // A signal interrupted the read before it delivered anything, so the same read is tried
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    CloseQuietly(fd);
    // Cuts off the unused tail on success and drops partial data on failure, so the caller never
    // sees half a file.
    bytes.resize(ok ? filled : 0);
    return ok;
}

// Works on text alone and never asks the file system. With base "/data/pkg/" and path
// "/data/pkg/a/b.png" it gives the folder "a" and the name "b.png"; a file directly in the base
// gives an empty folder. Both outputs are written before the components are checked, so they mean
// something only when the result is true.
bool SplitBelow(const std::string& base, const std::string& path, std::string& relativeFolder, std::string& name) {
    std::string root = base;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // Ending the prefix in a slash keeps "/data/pkg2/x" from counting as below "/data/pkg".
    const std::string prefix = root == "/" ? root : root + "/";
    if (root.empty() || path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.rfind('/');
    relativeFolder = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    name = slash == std::string::npos ? rest : rest.substr(slash + 1);
    if (!IsPlainComponent(name)) return false;
    if (relativeFolder.empty()) return true;
    // Checks the folder part piece by piece, the last piece running to the end of the string;
    // "a/../b" fails at its second piece.
    for (size_t begin = 0;;) {
        const size_t end = relativeFolder.find('/', begin);
        if (!IsPlainComponent(relativeFolder.substr(begin, end == std::string::npos ? end : end - begin))) {
            return false;
        }
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

int OpenFolderInside(const std::string& base, const std::string& relative, bool create, std::string& reason) {
    int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        reason = StringFormat("cannot open the folder %s: %s", base, std::strerror(errno));
        return -1;
    }
    // The base is resolved once, from its open descriptor, and serves as the boundary for the
    // links met on the way down.
    const std::string root = RealPathOf(folder);
    if (root.empty()) {
        reason = StringFormat("cannot find the real path of %s", base);
        CloseQuietly(folder);
        return -1;
    }
    size_t begin = 0;
    while (begin < relative.size()) {
        size_t end = relative.find('/', begin);
        if (end == std::string::npos) end = relative.size();
        const std::string component = relative.substr(begin, end - begin);
        // After the last component this lands past the end of the string and so ends the loop.
        begin = end + 1;
        if (!IsPlainComponent(component)) {
            reason = StringFormat("the folder name '%s' is not allowed", component);
            CloseQuietly(folder);
            return -1;
        }
        // Resolving one name relative to an open folder means that a parent renamed or replaced
        // during the walk cannot redirect it. O_NOFOLLOW makes a link fail here, so links reach
        // the separate check below.
        int next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && create) {
            // mkdirat never follows a link of that name, dangling or not.
            if (::mkdirat(folder, component.c_str(), 0777) != 0 && errno != EEXIST) {
                reason = StringFormat("cannot make the folder %s below %s: %s", component, base, std::strerror(errno));
                CloseQuietly(folder);
                return -1;
            }
            next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            // A link, or no folder at all: a link is taken only to a folder
            // that lies inside the base folder.
            next = ::openat(folder, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (next >= 0 && !IsInside(RealPathOf(next), root)) {
                reason = StringFormat("the folder %s below %s is a link that leads outside it", component, base);
                CloseQuietly(next);
                CloseQuietly(folder);
                return -1;
            }
        }
        if (next < 0) {
            reason = StringFormat("cannot open the folder %s below %s: %s", component, base, std::strerror(errno));
            CloseQuietly(folder);
            return -1;
        }
        // The parent is released only once its child is open, so a single descriptor remains after
        // each step and the last one goes to the caller.
        CloseQuietly(folder);
        folder = next;
    }
    return folder;
}

}  // namespace zavra
