#pragma once
// What the shell hands the engine at start-up; read only during start-up.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/Path.h"

namespace zavra {

struct EngineInitParams {
    // Absolute folders of the roots AppRoot, Resources, Documents, AppData,
    // Cache and Temporary, in that order; an empty string selects the
    // platform's default folder for that root.
    std::array<std::string, 6> rootPaths;
    // The configuration file; empty means none.
    Path configFile{PathRoot::Current, ""};
    // JSON merged over the file's values; empty means none.
    std::string configJson;
    // Non-zero when the caller started the foundation itself.
    int32_t foundationInitialized = 0;
};

}  // namespace zavra
