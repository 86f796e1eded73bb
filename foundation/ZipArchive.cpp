/*
 * Unpacks a zip archive with minizip in two passes over its entries. The first pass reads, checks
 * and cleans the names and collects them in a list, and one refused name ends the work before the
 * second pass starts. The second pass walks the archive in the same order, pairs each entry with
 * its list item by index, and makes a folder or streams a file through one shared buffer. The
 * minizip handle carries the current position, so the helpers act on whichever entry was selected
 * last.
 */
#include "foundation/ZipArchive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Allocator.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/StringUtils.h"

namespace zavra {

namespace {

constexpr int32_t kCopyChunk = 64 * 1024;

struct Entry {
    std::string relative;  // cleaned name, "/" separated, never climbing out
    // Taken from a trailing separator in the raw name, because the cleaned name no longer has it.
    bool isFolder = false;
};

// The entry's name as a path inside the destination, or nothing when the name
// is absolute or climbs above the destination. Backslashes count as
// separators, because Path turns them into slashes.
std::optional<std::string> ContainedName(const std::string& name) {
    // An embedded NUL would cut the path short once it is passed on as a C string, so the name
    // checked and the name written would differ. A colon in second place marks a drive, as in
    // "C:x".
    if (name.empty() || name.find('\0') != std::string::npos || IsPathSeparator(name[0]) ||
        (name.size() >= 2 && name[1] == ':')) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::string part;
    // Applies one finished part: ".." takes back the last kept part and fails when there is none,
    // while an empty part or "." adds nothing. For "a/../../x" the list holds a, then nothing, and
    // the second ".." fails; "a//./b" ends as "a/b".
    auto flush = [&parts, &part]() -> bool {
        if (part == "..") {
            if (parts.empty()) {
                return false;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
        return true;
    };
    for (char c : name) {
        if (IsPathSeparator(c)) {
            if (!flush()) {
                return std::nullopt;
            }
        } else {
            part += c;
        }
    }
    // The last part has no separator after it and is still pending here; after a trailing
    // separator it is empty and adds nothing.
    if (!flush()) {
        return std::nullopt;
    }
    return Join(parts.begin(), parts.end(), "/");
}

// A buffer from the foundation's default allocator when it exists.
class CopyBuffer {
public:
    // The allocator is looked up once and kept, so the destructor returns the memory to the source
    // it came from. A failed allocation shows up as a null Get(), which ExtractCurrentEntry
    // checks.
    CopyBuffer() : allocator_(GetDefaultAllocator()) {
        data_ = allocator_ != nullptr ? allocator_->Allocate(kCopyChunk, 8) : SystemMalloc(kCopyChunk);
    }
    ~CopyBuffer() {
        if (allocator_ != nullptr) {
            allocator_->Free(data_);
        } else {
            SystemFree(data_);
        }
    }
    CopyBuffer(const CopyBuffer&) = delete;
    CopyBuffer& operator=(const CopyBuffer&) = delete;
    void* Get() const { return data_; }

private:
    Allocator* allocator_;
    void* data_;
};

// Asks twice: first for the name's length, then for its bytes into a string of exactly that size.
// An empty name counts as read here and is refused later by ContainedName.
bool CurrentEntryName(unzFile zip, std::string& name) {
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    name.assign(info.size_filename, '\0');
    if (info.size_filename == 0) {
        return true;
    }
    return unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) ==
           UNZ_OK;
}

// Reads every entry's name first, so that an unsafe archive is refused before
// anything is written.
bool ListEntries(unzFile zip, uint64_t count, std::vector<Entry>& entries, const Path& archive) {
    for (uint64_t index = 0; index < count; ++index) {
        const int moved = index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        std::string name;
        if (moved != UNZ_OK || !CurrentEntryName(zip, name)) {
            Log(kLogError, kLogTagCore, StringFormat("Error reading zip file %s", archive.GetString()));
            return false;
        }
        const std::optional<std::string> relative = ContainedName(name);
        if (!relative) {
            Log(kLogError, kLogTagCore,
                StringFormat("Error extracting zip file %s: entry \"%s\" leaves the destination folder",
                             archive.GetString(), name));
            return false;
        }
        // back() is valid because ContainedName has already refused empty names.
        entries.push_back({*relative, IsPathSeparator(name.back())});
    }
    return true;
}

// Streams the current entry into a fresh temporary file beside the target and
// moves it into place once the whole entry checked out.
bool ExtractCurrentEntry(unzFile zip, const std::string& target, CopyBuffer& buffer) {
    if (buffer.Get() == nullptr || unzOpenCurrentFile(zip) != UNZ_OK) {
        return false;
    }
    const size_t slash = target.rfind('/');
    // The temporary file shares the target's folder, so the rename stays within one file system
    // and replaces an existing target in one step.
    std::string temporary = (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/.zip-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        unzCloseCurrentFile(zip);
        return false;
    }
    // mkstemp creates the file readable and writable by its owner only; this gives it ordinary
    // file permissions.
    bool ok = ::fchmod(fd, 0644) == 0;
    while (ok) {
        const int got = unzReadCurrentFile(zip, buffer.Get(), kCopyChunk);
        if (got < 0) {
            ok = false;
        } else if (got == 0) {
            break;
        } else {
            // A short write counts as a failure and is not resumed.
            ok = ::write(fd, buffer.Get(), static_cast<size_t>(got)) == got;
        }
    }
    // Closing checks the entry's CRC.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    // The close comes before "&& ok" so that the descriptor is released after a failure too; its
    // result matters because a write error may be reported only here.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

bool ExtractEntries(unzFile zip, const std::vector<Entry>& entries, const Path& archive, const Path& destination) {
    FileSystem& fileSystem = GetFileSystem();
    CopyBuffer buffer;
    for (size_t index = 0; index < entries.size(); ++index) {
        // Repeats the walk of ListEntries step for step; entries[index] describes the current
        // entry only while both use the same order.
        const int moved = index == 0 ? unzGoToFirstFile(zip) : unzGoToNextFile(zip);
        const Entry& entry = entries[index];
        const Path target(destination, entry.relative);
        bool ok = moved == UNZ_OK;
        if (ok && entry.isFolder) {
            ok = fileSystem.MakeDirectories(target);
        } else if (ok) {
            // A file name such as "a/.." cleans to nothing and so names no file; it fails here.
            ok = !entry.relative.empty() && fileSystem.MakeParentDirectories(target) &&
                 ExtractCurrentEntry(zip, fileSystem.GetAbsolutePath(target), buffer);
        }
        if (!ok) {
            Log(kLogError, kLogTagCore, StringFormat("Error extracting zip file %s", archive.GetString()));
            return false;
        }
    }
    return true;
}

// minizip refuses to open an archive without entries; such an archive (a
// bare end-of-central-directory record that counts no entries) is no error.
bool IsEmptyArchive(const std::string& path) {
    constexpr size_t kRecordSize = 22;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // One byte more than the record, so a longer file reads as 23 bytes and fails the exact size
    // test below.
    unsigned char record[kRecordSize + 1] = {};
    const ssize_t got = ::read(fd, record, sizeof record);
    ::close(fd);
    static const unsigned char kSignature[] = {'P', 'K', 5, 6};
    return got == static_cast<ssize_t>(kRecordSize) && std::memcmp(record, kSignature, 4) == 0 &&
           record[10] == 0 && record[11] == 0;
}

}  // namespace

bool ExtractZipArchive(const Path& archive, const Path& destination) {
    const std::string archivePath = GetFileSystem().GetAbsolutePath(archive);
    unzFile zip = archivePath.empty() ? nullptr : unzOpen64(archivePath.c_str());
    if (zip == nullptr) {
        if (IsEmptyArchive(archivePath)) {
            return false;
        }
        Log(kLogError, kLogTagCore, StringFormat("Error reading zip file %s", archive.GetString()));
        return false;
    }
    unz_global_info64 info{};
    std::vector<Entry> entries;
    bool ok = unzGetGlobalInfo64(zip, &info) == UNZ_OK;
    if (!ok) {
        Log(kLogError, kLogTagCore, StringFormat("Error reading zip file %s", archive.GetString()));
    }
    // Without the count check an archive of no entries would pass both steps and yield true. The
    // chain stops at the first failure, yet unzClose below still runs.
    ok = ok && info.number_entry > 0 && ListEntries(zip, info.number_entry, entries, archive) &&
         ExtractEntries(zip, entries, archive, destination);
    unzClose(zip);
    return ok;
}

}  // namespace zavra
