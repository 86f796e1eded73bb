#pragma once
// What the fuzz targets share: a log sink that drops every line (bad input
// logs by design, and printing would slow the fuzzer down), a scratch folder
// of the process's own for targets that go through files, and the split of an
// input into the byte that picks a reader and the bytes that reader gets.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/Log.h"

namespace zavra::fuzz {

inline void Quiet(unsigned, const char*, const std::string&) {}

inline void SilenceLog() { SetLogSink(&Quiet); }

// Owns a fresh folder under the system's temporary folder and removes it,
// with everything in it, when destroyed.
class OwnedFolder {
public:
    OwnedFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavra-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~OwnedFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    OwnedFolder(const OwnedFolder&) = delete;
    OwnedFolder& operator=(const OwnedFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A folder of the process's own, made on first use and removed when the
// process exits normally. The static's destructor does the removal: it runs
// after the path is complete and before its memory goes (a handler given to
// atexit during the initialisation would run after the destructor instead).
// A crash leaves the folder, with the inputs that led to it.
inline const std::filesystem::path& ScratchFolder() {
    static const OwnedFolder folder;
    return folder.Path();
}

// The first byte of an input and the rest as an int32-sized block; false for
// an empty input or one too large for the readers' int32 sizes.
struct ModeAndRest {
    uint8_t mode = 0;
    const uint8_t* rest = nullptr;
    int32_t length = 0;
};

inline bool SplitMode(const uint8_t* data, size_t size, ModeAndRest& out) {
    if (size < 1 || size - 1 > static_cast<size_t>(INT32_MAX)) return false;
    out = {data[0], data + 1, static_cast<int32_t>(size - 1)};
    return true;
}

}  // namespace zavra::fuzz
