#include "shell/ZVAppStartup.h"

#include <SDL.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "platform/linux/PlatformFiles.h"
#include "shell/ShellLog.h"
#include "shell/ZVPortableZavraMetadata.h"

namespace zavra::shell {

namespace fs = std::filesystem;

namespace {

void MakeFolders(const std::string& folder) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        Log(kLogWarn, kLogTagShell, StringFormat("Failed to create '%s', error: '%s'", folder, error.message()));
    }
}

// Reads the whole of an open file from its start.
bool ReadAll(int descriptor, std::string& text) {
    text.clear();
    if (::lseek(descriptor, 0, SEEK_SET) != 0) return false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        text.append(buffer, static_cast<size_t>(n));
        // A device id is 36 bytes; anything much longer is replaced anyway.
        if (text.size() > 4096) return true;
    }
}

bool WriteAll(int descriptor, const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string PackageFolderFor(const std::string& programPath, const std::optional<std::string>& given) {
    std::error_code error;
    if (given) {
        const fs::path folder = fs::absolute(*given, error);
        return (error ? fs::path(*given) : folder).lexically_normal().string();
    }
    fs::path program = fs::absolute(programPath, error);
    if (error) program = programPath;
    return (program.parent_path() / "contents").lexically_normal().string();
}

ZVPackageFolders MakePackageFolders(const std::string& packageFolder, const std::string& packageId) {
    ZVPackageFolders folders;
    folders.package = packageFolder;
    folders.appData = platform::GetApplicationSupportDirectory() + "/" + kApplicationFolderName + "/" + packageId;
    folders.cache = platform::GetCachesDirectory() + "/" + kApplicationFolderName + "/" + packageId;
    // The user's own temporary folder (mode 0700); the package's folder in
    // it is made private as well.
    folders.temporary = platform::GetTemporaryDirectory() + "/" + packageId;
    folders.logging = folders.appData + "/" + kLoggingFolderName;
    MakeFolders(folders.appData);
    MakeFolders(folders.cache);
    if (::mkdir(folders.temporary.c_str(), 0700) != 0 && errno != EEXIST) {
        Log(kLogWarn, kLogTagShell,
            StringFormat("Failed to create '%s', error: '%s'", folders.temporary, std::strerror(errno)));
    }
    return folders;
}

InstanceLock TakeSingleInstanceLock(const std::string& appDataFolder, int& descriptor, int& error) {
    descriptor = -1;
    error = 0;
    const std::string path = appDataFolder + "/" + kLockFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0400);
    if (fd < 0) {
        error = errno;
        Log(kLogError, kLogTagShell, StringFormat("Failed to open %s, errno: %d", path, error));
        return InstanceLock::Unavailable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return InstanceLock::HeldElsewhere;
        Log(kLogError, kLogTagShell, StringFormat("Failed to lock %s, errno: %d", path, error));
        return InstanceLock::Unavailable;
    }
    descriptor = fd;
    return InstanceLock::Taken;
}

std::string InstanceLockMessage(InstanceLock result, const std::string& appDataFolder, int error) {
    if (result == InstanceLock::HeldElsewhere) return kAlreadyRunningMessage;
    return StringFormat("The presentation cannot start: its lock file '%s/%s' cannot be used (%s).", appDataFolder,
                        kLockFileName, std::strerror(error));
}

bool IsUuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::optional<std::string> LoadDeviceId(const std::string& dataHome) {
    const std::string folder = dataHome + "/" + kMakerFolderName;
    MakeFolders(folder);
    const std::string path = folder + "/" + kDeviceIdFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        Log(kLogError, kLogTagShell, StringFormat("Failed to open %s, errno: %d", path, errno));
        return std::nullopt;
    }
    // Every viewer of the maker reads, repairs and writes the file under
    // this lock, so processes started together agree on one id.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Log(kLogError, kLogTagShell, StringFormat("Failed to lock %s, errno: %d", path, errno));
            ::close(fd);
            return std::nullopt;
        }
    }
    std::string text;
    std::optional<std::string> id;
    if (ReadAll(fd, text) && IsUuidText(text)) {
        id = Upper(text);
    } else {
        const std::string fresh = NewUuidString();
        if (::lseek(fd, 0, SEEK_SET) == 0 && ::ftruncate(fd, 0) == 0 && WriteAll(fd, fresh)) {
            id = fresh;
        } else {
            Log(kLogError, kLogTagShell, StringFormat("Failed to write %s, errno: %d", path, errno));
        }
    }
    ::close(fd);
    return id;
}

void ShowStartupError(const std::string& message) {
    // The log keeps what the user was told.
    Log(kLogError, kLogTagShell, message);
    const bool display = SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (display) {
        const SDL_MessageBoxButtonData buttons[] = {
            {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "Close"}};
        const SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, "Error", message.c_str(), 1, buttons, nullptr};
        int pressed = -1;
        if (SDL_ShowMessageBox(&box, &pressed) == 0) return;
    }
    std::fprintf(stderr, "Error: %s\n", EscapeLogText(message).c_str());
}

}  // namespace zavra::shell
