// Default root folders on Linux, after the XDG base-directory conventions.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/Log.h"
#include "foundation/StringUtils.h"
#include "platform/linux/PlatformFiles.h"

namespace zavra::platform {

namespace {

constexpr const char* kTemporaryFolderName = "zavra";
constexpr const char* kTemporaryFolderPrefix = "zavra-";

// An environment variable that holds an absolute path; XDG asks to ignore
// relative values.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return value;
}

std::string HomeDirectory() {
    std::string home = AbsoluteFromEnvironment("HOME");
    if (!home.empty()) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
    std::string folder = AbsoluteFromEnvironment(variable);
    if (folder.empty()) {
        folder = HomeDirectory() + "/" + fallbackBelowHome;
    }
    return folder;
}

// XDG_DOCUMENTS_DIR from the user-dirs file: XDG_DOCUMENTS_DIR="$HOME/Documents"
// or an absolute path in quotes. A value with a NUL byte in it is refused: the
// system would see only the part before it, another folder.
std::string UserDirsDocuments() {
    std::ifstream file(XdgFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(file, line)) {
        line = Trim(line);
        if (!StartsWith(line, key)) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
            return {};
        }
        value = value.substr(1, value.size() - 2);
        if (value.find('\0') != std::string::npos) {
            return {};
        }
        if (StartsWith(value, "$HOME/")) {
            return HomeDirectory() + value.substr(5);
        }
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

// True when the path is a real folder (not a link) owned by this user that
// nobody else may enter.
bool IsPrivateFolder(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

// Creates the folder with mode 0700, or accepts it when it already exists
// and is private to us.
bool MakePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    return IsPrivateFolder(path);
}

std::string SharedTemporaryBase() {
    std::string base = AbsoluteFromEnvironment("TMPDIR");
    if (base.empty()) {
        base = "/tmp";
    }
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

}  // namespace

std::string GetCachesDirectory() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string GetDefaultAppRootDirectory() { return GetCachesDirectory() + "/"; }

std::string GetDefaultResourcesDirectory() { return GetCachesDirectory() + "/"; }

std::string GetApplicationSupportDirectory() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string GetDocumentsDirectory() {
    const std::string documents = AbsoluteFromEnvironment("XDG_DOCUMENTS_DIR");
    if (!documents.empty()) {
        return documents;
    }
    const std::string fromUserDirs = UserDirsDocuments();
    return fromUserDirs.empty() ? HomeDirectory() + "/Documents" : fromUserDirs;
}

std::string GetTemporaryDirectory() {
    // The runtime folder is already private to the user.
    const std::string runtime = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    if (!runtime.empty() && IsPrivateFolder(runtime)) {
        const std::string folder = runtime + "/" + kTemporaryFolderName;
        if (MakePrivateFolder(folder)) {
            return folder;
        }
    }
    // In a shared folder the name carries the user id, and the folder is only
    // used when it is ours and private: someone else may have made it first.
    const std::string base = SharedTemporaryBase();
    const std::string folder = base + "/" + kTemporaryFolderPrefix + std::to_string(::getuid());
    if (MakePrivateFolder(folder)) {
        return folder;
    }
    std::string unique = folder + "-XXXXXX";
    if (::mkdtemp(unique.data()) != nullptr) {
        Log(kLogWarn, kLogTagCore,
            StringFormat("GetTemporaryDirectory: %s is not a private folder of this user, using %s", folder, unique));
        return unique;
    }
    Log(kLogError, kLogTagCore, StringFormat("GetTemporaryDirectory: cannot create a private folder in %s", base));
    return {};
}

}  // namespace zavra::platform
