/*
 * Moves whole files between memory and the file system and reports failure as false. The two
 * readers take an open file and start at offset 0 wherever it stood before. The writer goes
 * through a temporary file, which takes the target's name only after its full size has been
 * written.
 */
#include "render/image/ImageFileIO.h"

#include <atomic>
#include <string>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Path.h"

namespace zavra::render::image {

bool ReadFileHead(File& file, void* buffer, int32_t count) {
    file.Seek(0, 0);
    const int32_t read = file.Read(buffer, count);
    file.Seek(0, 0);
    return read == count;
}

bool ReadWholeFile(File& file, std::vector<uint8_t>& bytes, const char* who) {
    const int64_t size = file.Size();
    // Read counts in int32, so a larger file cannot be asked for in one call. A negative size must
    // stop here too, before the cast below turns it into a huge resize.
    if (size < 0 || size > INT32_MAX) {
        Log(kLogError, kLogTagCore, StringFormat("%s: cannot read a file of %d bytes", who, size));
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    file.Seek(0, 0);
    // An empty file succeeds without a read and leaves the vector empty.
    if (size > 0 && file.Read(bytes.data(), static_cast<int32_t>(size)) != size) {
        Log(kLogError, kLogTagCore, StringFormat("%s: short read", who));
        return false;
    }
    return true;
}

bool WriteFileReplacing(const Path& path, const void* data, int64_t size) {
    // Null data is refused even for size 0, while a valid pointer with size 0 goes on to write an
    // empty file.
    if (data == nullptr || size < 0 || size > INT32_MAX) {
        Log(kLogError, kLogTagCore, StringFormat("image::WriteFile: nothing to write to %s", path.GetString()));
        return false;
    }
    // A per-process counter keeps two writers of one target (frame thread and
    // worker) off each other's temporary file.
    static std::atomic<uint32_t> counter{0};
    // If the first write targets a.png it uses a.png.part0, and the next write, whatever its
    // target, ends in .part1.
    const Path temporary(path.GetRoot(), path.GetString() + ".part" + std::to_string(counter++));
    FileSystem& fs = GetFileSystem();
    const int32_t written = fs.WriteFile(temporary, data, static_cast<int32_t>(size));
    if (written != size) {
        fs.Remove(temporary);
        Log(kLogError, kLogTagCore,
            StringFormat("image::WriteFile: wrote %d of %d bytes to %s", written, size, path.GetString()));
        return false;
    }
    if (!fs.Rename(temporary, path)) {
        fs.Remove(temporary);
        Log(kLogError, kLogTagCore, StringFormat("image::WriteFile: cannot move the file into place at %s",
                                                 path.GetString()));
        return false;
    }
    return true;
}

}  // namespace zavra::render::image
