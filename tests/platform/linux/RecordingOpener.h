#pragma once
// A stand-in for xdg-open for the link tests.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/foundation/TestFolder.h"

namespace zavra::test {

// A stand-in for xdg-open that writes its argument count and arguments, one
// per line, to a file beside it.
class RecordingOpener {
public:
    RecordingOpener() {
        WriteBytes(folder / "opener",
                         "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"" +
                             folder / "args.tmp" + "\"\nmv \"" + folder / "args.tmp" + "\" \"" + folder / "args" +
                             "\"\n");
        std::filesystem::permissions(folder / "opener", std::filesystem::perms::owner_all);
    }

    std::string Program() const { return folder / "opener"; }

    // What the opener recorded, or "" when it did not run within the wait.
    std::string Recorded(std::chrono::milliseconds wait) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(folder / "args") && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadBytes(folder / "args");
    }

    void Clear() const { std::filesystem::remove(folder / "args"); }

    TestFolder folder;
};

}  // namespace zavra::test
