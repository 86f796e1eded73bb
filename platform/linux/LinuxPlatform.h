#pragma once
// The Linux platform as the foundation and the engine see it: the Linux file
// primitives, the XDG default folders, the Linux host's start and stop, the
// GL context state and the name "Linux". RegisterLinuxPlatform makes it the
// process's PlatformInterface service; whoever starts the program calls it
// once before the foundation starts (the engine does when nothing is
// registered yet). The object keeps no state of its own.

#include "foundation/platform/PlatformInterface.h"

namespace zavra::platform {

class LinuxPlatform final : public PlatformInterface {
public:
    const char* GetPlatformName() override;
    void Init() override;
    void Reset() override;
    void Shutdown() override;
    std::shared_ptr<HostInterface> GetHost() override;
    void RunMainLoop() override;
    GLImpl* GetGLImpl() override;

    std::vector<DirectoryEntry> ListDirectory(const std::string& folder) override;
    bool FileExists(const std::string& path) override;
    bool MakeDirectory(const std::string& path) override;
    bool RemoveFile(const std::string& path) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    bool CopyFile(const std::string& from, const std::string& to) override;
    std::string GetDefaultRootFolder(PathRoot root) override;
};

// Registers the process-wide Linux platform, and its video frame decoder;
// calling it again changes nothing.
void RegisterLinuxPlatform();

}  // namespace zavra::platform
