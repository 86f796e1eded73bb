#pragma once
// Careful access to files that come from a package, which someone else made:
//
// - Reading: a package file is opened without blocking (a FIFO without a
//   writer would otherwise hold the caller in open() for ever), must be a
//   regular file, and is read only up to a size that fits its role; a link
//   to /dev/zero, a FIFO, a socket or a folder in a file's place is refused
//   with the reason, before a byte is read.
// - Writing: a download's folders are opened and made one component at a
//   time from a folder it must stay inside, so that no symbolic link leads
//   the file out of that folder.
//
// Plain functions on absolute path strings; they keep no state and may run on
// any thread.

#include <cstdint>
#include <string>

namespace zavra {

// What a file is for, which bounds its size.
enum class FileRole : int32_t {
    Metadata = 0,       // the package's "zavra.json"
    Configuration = 1,  // "zavra-viewer.json" and the engine's configuration
    SavedState = 2,     // the viewer's "state.json"
    Document = 3,       // the presentation's "zavra.xml"
    Picture = 4,        // an image file
    Media = 5,          // SWF movies, fonts, sounds and videos
};

// The largest file, in bytes, accepted for a role.
int64_t MaxFileBytes(FileRole role);
// The role's name in messages ("package metadata", "a picture", ...).
const char* FileRoleName(FileRole role);

// Opens `path` for reading without blocking, then makes the descriptor
// blocking again. Returns the descriptor of a regular file of at most
// `maxBytes` bytes (its size in `size`), or -1 with `reason` saying why not
// ("it does not exist", "it is a FIFO", "it is 5000 bytes, more than the
// 4096 allowed", ...). The caller closes the descriptor.
int OpenRegularFile(const std::string& path, int64_t maxBytes, int64_t& size, std::string& reason);

// The whole regular file at `path` into `bytes`; false with `reason` when
// OpenRegularFile refuses it, when it grows past `maxBytes` while it is read,
// or when a read fails.
bool ReadRegularFile(const std::string& path, int64_t maxBytes, std::string& bytes, std::string& reason);

// Opens the folder `relative` (slash-separated, no "." or ".." components)
// below the folder `base`, one component at a time; with `create`, missing
// components are made (mode 0777 before the umask). A component that is a
// symbolic link is followed only when the folder it leads to lies inside
// `base` (by real paths). Returns the folder's descriptor, or -1 with
// `reason`. An empty `relative` opens `base` itself, which may be a link.
int OpenFolderInside(const std::string& base, const std::string& relative, bool create, std::string& reason);

// Splits an absolute file path below `base` into the folder part relative to
// `base` and the file name; false when the path is not below `base`, or has
// an empty, "." or ".." component.
bool SplitBelow(const std::string& base, const std::string& path, std::string& relativeFolder, std::string& name);

}  // namespace zavra
