// Feeds arbitrary bytes to zip extraction as an archive file. Every root of
// the file system lies in one scratch folder made for the process; the
// archive is written under the Temporary root and extracted into "out" beside
// it. Whatever the archive says, nothing may appear anywhere in the scratch
// folder but the roots, the archive and what lies under "out": the target
// aborts otherwise. "out" is emptied after every input, the scratch folder
// removed at exit.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

namespace fs = std::filesystem;

const char* const kRoots[] = {"app", "resources", "documents", "appdata", "cache", "temp"};

const fs::path& Scratch() { return zavra::fuzz::ScratchFolder(); }

void SetUp() {
    zavra::platform::RegisterLinuxPlatform();
    zavra::fuzz::SilenceLog();
    zavra::EngineInitParams params;
    for (size_t i = 0; i < 6; ++i) {
        params.rootPaths[i] = (Scratch() / kRoots[i]).string();
        fs::create_directories(params.rootPaths[i]);
    }
    zavra::GetFileSystem().Init(params);
}

// Everything in the scratch folder that is not a root, the archive or a part
// of "out" is an escape.
void CheckNothingEscaped() {
    for (const auto& entry : fs::recursive_directory_iterator(Scratch())) {
        const fs::path relative = entry.path().lexically_relative(Scratch());
        auto part = relative.begin();
        const std::string root = part->string();
        const bool isRoot = std::distance(relative.begin(), relative.end()) == 1;
        if (isRoot) continue;
        ++part;
        if (root == "temp" && (part->string() == "in.zip" || part->string() == "out")) continue;
        std::fprintf(stderr, "zip extraction wrote outside its folder: %s\n", entry.path().c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUp(), true);
    (void)ready;
    const fs::path archive = Scratch() / "temp" / "in.zip";
    std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    zavra::GetFileSystem().ExtractZip(zavra::Path(zavra::PathRoot::Temporary, "in.zip"),
                                      zavra::Path(zavra::PathRoot::Temporary, "out"));
    CheckNothingEscaped();
    std::error_code error;
    fs::remove_all(Scratch() / "temp" / "out", error);
    return 0;
}
