// Feeds arbitrary bytes to the Documents folder lookup as the XDG
// "user-dirs.dirs" file. HOME and XDG_CONFIG_HOME point into a scratch folder
// made for the process (XDG_DOCUMENTS_DIR is unset, so the file is read); each
// input is written there and the folder asked for. Whatever the file says, the
// answer must be an absolute path with no NUL byte in it (a NUL would cut the
// path short where it reaches the system): the target aborts otherwise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/PlatformFiles.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

void SetUp() {
    zavra::fuzz::SilenceLog();
    const fs::path home = zavra::fuzz::ScratchFolder() / "home";
    fs::create_directories(home / "config");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUp(), true);
    (void)ready;
    const fs::path file = zavra::fuzz::ScratchFolder() / "home" / "config" / "user-dirs.dirs";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const std::string documents = zavra::platform::GetDocumentsDirectory();
    if (documents.empty() || documents.front() != '/' || documents.find('\0') != std::string::npos) {
        std::fprintf(stderr, "user-dirs.dirs gave a bad Documents folder: \"%s\" (%zu bytes)\n", documents.c_str(),
                     documents.size());
        std::abort();
    }
    return 0;
}
