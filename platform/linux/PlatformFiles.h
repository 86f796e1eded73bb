#pragma once
// The Linux file primitives and default folders. The Linux platform hands
// them to the foundation's file system (platform/linux/LinuxPlatform.h); the
// foundation never calls them by name.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Path.h"

namespace zavra::platform {

// Resolves the path through the process-wide file system and opens it in a
// FileMode mode; null when that fails.
std::unique_ptr<File> OpenFile(const Path& path, int32_t mode);

// The primitives below take absolute path strings.
std::vector<DirectoryEntry> ListDirectory(const std::string& folder);
bool FileExists(const std::string& path);
// True when created or already there.
bool MakeDirectory(const std::string& path);
// A file or an empty folder.
bool RemoveFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);
// Copies data, permissions, times and extended attributes, recursively for
// folders. Fails, leaving everything as it was, when the target exists, when
// the target lies inside the source folder, or when any part cannot be copied.
bool CopyFile(const std::string& from, const std::string& to);

// Default folders of the file system's roots, used when the start-up
// parameters leave a root empty.
std::string GetDefaultAppRootDirectory();
std::string GetDefaultResourcesDirectory();
std::string GetDocumentsDirectory();
std::string GetApplicationSupportDirectory();
std::string GetCachesDirectory();
// A folder private to this user (mode 0700), created when missing.
std::string GetTemporaryDirectory();

}  // namespace zavra::platform
