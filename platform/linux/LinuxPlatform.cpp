/*
 * Binds the platform interface to Linux by forwarding each call to a free function of this
 * namespace, so LinuxPlatform adds no logic beyond choosing a folder for each path root.
 * RegisterLinuxPlatform makes the one shared instance and hands it to the registry, together with
 * the FFmpeg video decoder; it has to run before anything looks the platform up there.
 */
#include "platform/linux/LinuxPlatform.h"

#include "foundation/HostInterface.h"
#include "platform/linux/FFmpegVideoDecoder.h"
#include "platform/linux/LinuxGLImpl.h"
#include "platform/linux/PlatformFiles.h"
#include "platform/linux/PlatformInfo.h"
#include "platform/linux/PlatformLifecycle.h"

namespace zavra::platform {

// The `platform::` prefix matters here and in the forwards below: inside the class the bare name
// finds the member itself, which would call itself without end.
const char* LinuxPlatform::GetPlatformName() { return platform::GetPlatformName(); }

void LinuxPlatform::Init() { platform::Init(); }

void LinuxPlatform::Reset() { platform::Reset(); }

void LinuxPlatform::Shutdown() { platform::Shutdown(); }

std::shared_ptr<HostInterface> LinuxPlatform::GetHost() { return platform::GetHost(); }

void LinuxPlatform::RunMainLoop() { platform::RunMainLoop(); }

GLImpl* LinuxPlatform::GetGLImpl() { return platform::GetGLImpl(); }

std::vector<DirectoryEntry> LinuxPlatform::ListDirectory(const std::string& folder) {
    return platform::ListDirectory(folder);
}

bool LinuxPlatform::FileExists(const std::string& path) { return platform::FileExists(path); }

bool LinuxPlatform::MakeDirectory(const std::string& path) { return platform::MakeDirectory(path); }

bool LinuxPlatform::RemoveFile(const std::string& path) { return platform::RemoveFile(path); }

bool LinuxPlatform::RenameFile(const std::string& from, const std::string& to) {
    return platform::RenameFile(from, to);
}

bool LinuxPlatform::CopyFile(const std::string& from, const std::string& to) { return platform::CopyFile(from, to); }

// A root without a case of its own yields an empty string, so callers should test for that before
// joining a file name to it.
std::string LinuxPlatform::GetDefaultRootFolder(PathRoot root) {
    switch (root) {
        case PathRoot::AppRoot:
            return GetDefaultAppRootDirectory();
        case PathRoot::Resources:
            return GetDefaultResourcesDirectory();
        case PathRoot::Documents:
            return GetDocumentsDirectory();
        case PathRoot::AppData:
            return GetApplicationSupportDirectory();
        case PathRoot::Cache:
            return GetCachesDirectory();
        case PathRoot::Temporary:
            return GetTemporaryDirectory();
        default:
            return {};
    }
}

void RegisterLinuxPlatform() {
    // Lives for the whole process; the registry only keeps a weak reference.
    static const std::shared_ptr<LinuxPlatform> platform = std::make_shared<LinuxPlatform>();
    // The lambda needs no capture because the pointer is static, and every call hands out the same
    // instance.
    PlatformInterface::Register([] { return std::shared_ptr<detail::Service>(platform); });
    RegisterFFmpegVideoDecoder();
}

}  // namespace zavra::platform
