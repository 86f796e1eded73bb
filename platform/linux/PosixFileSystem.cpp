/*
 * Wraps the POSIX calls for testing, creating, removing, renaming and listing files. Failures come
 * back as false or as a shorter list, and only listing logs them.
 */
#include "platform/linux/PosixFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "foundation/Log.h"

namespace zavra {

namespace {

std::string EntryPath(const std::string& folder, const char* name) {
    // The root folder gives an empty Path, so its entries are joined by hand: "/" and "tmp" make
    // "/tmp".
    const Path base(PathRoot::None, folder);
    if (base.IsEmpty() && !folder.empty() && folder[0] == '/') {
        return std::string("/") + name;  // the file system's root folder
    }
    return Path(base, name).GetString();
}

}  // namespace

bool PosixFileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool PosixMakeDirectory(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // EEXIST is success whatever kind of entry has the name, a regular file included.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// std::remove unlinks a file and calls rmdir for a folder, so a folder with entries fails.
bool PosixRemove(const std::string& path) { return !path.empty() && std::remove(path.c_str()) == 0; }

bool PosixRename(const std::string& from, const std::string& to) {
    return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

std::vector<DirectoryEntry> PosixListDirectory(const std::string& folder) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        Log(kLogError, kLogTagCore, StringFormat("Could not open directory %s", folder));
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string path = EntryPath(folder, entry->d_name);
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            Log(kLogError, kLogTagCore, StringFormat("Could not stat entry %s: %d", path, errno));
            // An entry that disappears between readdir and lstat is left out, and the listing goes
            // on.
            continue;
        }
        entries.push_back({entry->d_name, S_ISDIR(info.st_mode)});
    }
    ::closedir(dir);
    return entries;
}

}  // namespace zavra
