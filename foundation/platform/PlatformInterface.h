#pragma once
// What the foundation and the engine need of the operating system: file
// primitives on absolute paths, the default folders of the file system's
// roots, the platform host's start and stop, the GL context state and the
// platform's name. The platform layer (platform/linux) derives its platform
// from this class and registers it as a service at start-up, before the
// foundation starts; foundation code looks it up (PlatformInterface::Get())
// and drops the pointer afterwards. The foundation links no platform layer:
// without a registered platform the file system's primitives fail (false, an
// empty list or folder) and the foundation starts without a host.
//
// Threads: the file primitives may run on any thread; the rest is called by
// the engine's frame thread.

#include <memory>
#include <string>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/Path.h"
#include "foundation/Service.h"

namespace zavra {

class HostInterface;

namespace platform {
class GLImpl;
}

class PlatformInterface : public Service<PlatformInterface, false> {
public:
    ~PlatformInterface() override = default;

    // One of "OSX", "Linux", "Windows", "iOS", "Android", "Emscripten".
    virtual const char* GetPlatformName() = 0;

    // Called by the foundation's start, reset and stop: Init creates the
    // platform host and registers it as the HostInterface service.
    virtual void Init() = 0;
    virtual void Reset() = 0;
    virtual void Shutdown() = 0;
    // The platform host; empty before Init and after Shutdown.
    virtual std::shared_ptr<HostInterface> GetHost() = 0;
    // Returns at once when the application's own loop drives the frames.
    virtual void RunMainLoop() = 0;
    // The process-wide GL context state, never null.
    virtual platform::GLImpl* GetGLImpl() = 0;

    // One folder level, "." and ".." included; empty when it cannot be read.
    virtual std::vector<DirectoryEntry> ListDirectory(const std::string& folder) = 0;
    virtual bool FileExists(const std::string& path) = 0;
    // True when created or already there.
    virtual bool MakeDirectory(const std::string& path) = 0;
    // A file or an empty folder.
    virtual bool RemoveFile(const std::string& path) = 0;
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
    // Data, permissions and times, recursively for folders; fails, leaving
    // everything as it was, when the target exists or lies inside the source.
    virtual bool CopyFile(const std::string& from, const std::string& to) = 0;
    // The folder a root takes when the start-up parameters leave it empty;
    // empty for Current and None.
    virtual std::string GetDefaultRootFolder(PathRoot root) = 0;
};

}  // namespace zavra
