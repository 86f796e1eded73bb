#pragma once
// Where the mipmap levels of a picture are kept under the Cache root, and how
// a cache folder is tied to the source it was made from.
//
// Layout: for a source "dir/photo.png" under the Resources root, folder
// "resources/dir/photo/" under the Cache root (the first folder names the
// source's root), one file per tile named "photo_<level>_<tile>.<ext>". A stamp file
// "photo.stamp" beside them records the source's root, path, size and
// modification time; cache files count only while the stamp matches the
// source, so a changed source (or another source that maps to the same folder)
// is never shown from stale files.

#include <cstdint>
#include <string>

#include "foundation/Path.h"

namespace zavra::render {

// The cache file of one tile. Path components "." and ".." of the source are
// neutralised, so a cache path always stays inside the Cache root.
Path GetMipmapCachePath(const Path& source, int32_t level, int32_t tile, int32_t kind);

namespace mipmap_cache {

// The stamp file of a source's cache folder.
Path GetStampPath(const Path& source);
// Root, path, size and modification time of the source; empty when the source
// cannot be examined.
std::string DescribeSource(const Path& source);
// True when the stamp exists and matches the source as it is now.
bool IsCurrent(const Path& source);
// True when the stamp exists and matches `description` (DescribeSource of the
// source, taken once by a caller that also renews).
bool IsCurrent(const Path& source, const std::string& description);
// Removes the picture's cache files and writes a stamp for the source as it is
// now. Worker thread; false when the stamp could not be written.
bool Renew(const Path& source);
// The same with the stamp `description`, the source as it was when the caller
// began reading it: a source changed since then leaves the cache stale.
bool Renew(const Path& source, const std::string& description);

}  // namespace mipmap_cache
}  // namespace zavra::render
