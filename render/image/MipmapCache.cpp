/*
 * Maps a source picture to its files under the Cache root and decides whether those files still
 * belong to it. Tile paths and the stamp path share one folder, built from the source's root,
 * folder and base name. The check compares a fresh description of the source with the stamp on
 * disk as whole strings, and renewal deletes tiles before it writes the new stamp.
 */
#include "render/image/MipmapCache.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string_view>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "render/image/ImageBuffer.h"
#include "render/image/ImageFileIO.h"

namespace zavra::render {
namespace {

// First line of each stamp: since stamps are compared whole, changing this text makes every
// existing cache stale.
constexpr const char* kStampHeader = "zavra-mipmap-cache 1";
// A stamp file of this many bytes or more counts as no match.
constexpr int32_t kLargestStamp = 64 * 1024;

// The source's folder as a relative string without "." or ".." components.
// Asked for every picture a document opens with, on the frame thread: the
// components are cut out of the string in place.
std::string SafeFolder(const Path& source) {
    const std::string parent = source.GetParent().GetString();
    std::string folder;
    folder.reserve(parent.size() + 1);
    const std::string_view rest(parent);
    for (size_t start = 0; start < rest.size();) {
        // After the last component find gives npos; the clamp to the size makes start end up past
        // the string, which ends the loop.
        const size_t slash = std::min(rest.find('/', start), rest.size());
        const std::string_view part = rest.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        // "a/./../b" comes out as "a/%2E%2E/b/": ".." is kept as a plain name, so it can't climb
        // out of the folder or merge with another path.
        folder += part == ".." ? std::string_view("%2E%2E") : part;
        folder += '/';
    }
    return folder;
}

std::string SafeBaseName(const Path& source) {
    const std::string base = source.GetBaseName();
    // "." becomes "%2E" and ".." becomes "%2E."; neither is special to the file system.
    return base == "." || base == ".." ? "%2E" + base.substr(1) : base;
}

// One folder per root: the same relative path under two roots names two
// pictures, and their levels must not share files.
std::string RootFolder(PathRoot root) {
    // Indexed by the numeric value of PathRoot, so the order must follow that enum.
    static constexpr const char* kNames[kPathRootCount] = {"none",      "current", "approot", "resources",
                                                           "documents", "appdata", "cache",   "temporary"};
    const int32_t index = static_cast<int32_t>(root);
    // A value outside the table still gets a folder of its own: -1 gives "root-1".
    return index >= 0 && index < kPathRootCount ? kNames[index] : "root" + std::to_string(index);
}

Path CacheFolder(const Path& source) {
    // SafeFolder is either empty or ends in a slash, so the base name follows directly.
    return Path(PathRoot::Cache, RootFolder(source.GetRoot()) + "/" + SafeFolder(source) + SafeBaseName(source));
}

}  // namespace

Path GetMipmapCachePath(const Path& source, int32_t level, int32_t tile, int32_t kind) {
    std::string name = SafeBaseName(source) + "_" + std::to_string(level) + "_" + std::to_string(tile);
    const std::string extension = image::GetKindExtension(kind);
    if (!extension.empty()) {
        name += "." + extension;
    }
    return Path(CacheFolder(source), name);
}

namespace mipmap_cache {

Path GetStampPath(const Path& source) {
    return Path(CacheFolder(source), SafeBaseName(source) + ".stamp");
}

std::string DescribeSource(const Path& source) {
    const std::string absolute = GetFileSystem().GetAbsolutePath(source);
    std::error_code error;
    const auto size = std::filesystem::file_size(absolute, error);
    if (error) {
        return {};
    }
    const auto modified = std::filesystem::last_write_time(absolute, error);
    if (error) {
        return {};
    }
    std::ostringstream text;
    text << kStampHeader << "\n"
         << static_cast<int32_t>(source.GetRoot()) << " " << source.GetString() << "\n"
         << size << " " << modified.time_since_epoch().count() << "\n";
    return text.str();
}

bool IsCurrent(const Path& source) { return IsCurrent(source, DescribeSource(source)); }

bool IsCurrent(const Path& source, const std::string& expected) {
    // An empty description comes from a source that couldn't be examined, which never counts as
    // current.
    if (expected.empty()) {
        return false;
    }
    int32_t size = 0;
    std::unique_ptr<char[]> stamp = GetFileSystem().ReadFile(GetStampPath(source), size);
    return stamp && size > 0 && size < kLargestStamp && std::string(stamp.get(), static_cast<size_t>(size)) == expected;
}

bool Renew(const Path& source) { return Renew(source, DescribeSource(source)); }

bool Renew(const Path& source, const std::string& stamp) {
    FileSystem& fs = GetFileSystem();
    const Path folder = CacheFolder(source);
    // The underscore keeps "photo.stamp" out of the removal, as only names beginning "photo_"
    // match.
    const std::string prefix = SafeBaseName(source) + "_";
    if (fs.Exists(folder)) {
        for (const DirectoryEntry& entry : fs.ListDirectory(folder)) {
            if (!entry.isDirectory && entry.name.compare(0, prefix.size(), prefix) == 0) {
                fs.Remove(Path(folder, entry.name));
            }
        }
    }
    // The old tiles have been dealt with by now, even when no stamp can follow.
    if (stamp.empty()) {
        return false;
    }
    // Comes after the removals: written earlier, it would vouch for old tiles still in the folder.
    return image::WriteFileReplacing(GetStampPath(source), stamp.data(), static_cast<int64_t>(stamp.size()));
}

}  // namespace mipmap_cache
}  // namespace zavra::render
