#pragma once
// The POSIX calls under the Linux file primitives, on absolute path strings.

#include <string>
#include <vector>

#include "foundation/FileSystem.h"

namespace zavra {

// stat succeeds.
bool PosixFileExists(const std::string& path);
// mkdir with mode 0777 (before the umask); true when created or when the
// entry already exists.
bool PosixMakeDirectory(const std::string& path);
// A file or an empty folder.
bool PosixRemove(const std::string& path);
bool PosixRename(const std::string& from, const std::string& to);
// Every entry of one folder level in the system's order, "." and ".."
// included; a link to a folder is not a folder. Logs and returns an empty
// list when the folder cannot be opened.
std::vector<DirectoryEntry> PosixListDirectory(const std::string& folder);

}  // namespace zavra
