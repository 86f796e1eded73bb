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

// A fresh folder under the system's temporary folder, made on first use and
// removed with everything in it when the process exits.
inline const std::filesystem::path& ScratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavra-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(ScratchFolder(), error);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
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
