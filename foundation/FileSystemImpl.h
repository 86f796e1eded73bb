/*
 * Declares the concrete class behind the FileSystem interface. Its public operations are
 * overrides, so code holding a FileSystem reaches them through virtual calls. The private part
 * adds a size-limited read helper and the stored root paths.
 */
#pragma once
// The file system of this program: eight root folders and the platform's
// file primitives.

#include <array>

#include "foundation/FileSystem.h"

namespace zavra {

class FileSystemImpl final : public FileSystem {
public:
    FileSystemImpl();

    void Init(const EngineInitParams& params) override;
    std::unique_ptr<File> Open(const Path& path, int32_t mode) override;
    std::unique_ptr<char[]> ReadFile(const Path& path, int32_t& size) override;
    std::unique_ptr<char[]> ReadFile(const Path& path, int32_t& size, FileRole role) override;
    int32_t WriteFile(const Path& path, const void* data, int32_t size) override;
    std::vector<DirectoryEntry> ListDirectory(const Path& path) override;
    Path GetRoot(PathRoot root) override;
    void SetCurrentRoot(const Path& path) override;
    std::string GetAbsolutePath(const Path& path) override;
    bool MakeDirectories(const Path& path) override;
    bool MakeParentDirectories(const Path& path) override;
    bool Exists(const Path& path) override;
    bool Remove(const Path& path) override;
    bool Copy(const Path& from, const Path& to) override;
    bool WriteStream(const Path& path, Stream& source) override;
    bool Rename(const Path& from, const Path& to) override;
    bool ExtractZip(const Path& archive, const Path& destination) override;

private:
    // The returned unique_ptr gives the caller ownership of the buffer. The length comes back
    // through a 32-bit reference, so it cannot express more than 2147483647 bytes even though
    // maxBytes is 64-bit.
    std::unique_ptr<char[]> ReadBounded(const Path& path, int32_t& size, int64_t maxBytes, const char* role);

    // Holds the Path objects by value, with kPathRootCount fixing the length at compile time.
    std::array<Path, kPathRootCount> roots_;
};

}  // namespace zavra
