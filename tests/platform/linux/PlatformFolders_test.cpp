/*
 * Checks how the platform picks its standard folders from environment variables, the
 * user-dirs.dirs file and defaults under HOME. The first test runs a table of settings, preparing
 * the config folder for each case and comparing the resulting paths. The second follows the
 * temporary folder through a sequence in which steps build on the state left by earlier ones, so
 * their order matters. Both change the process environment through Environment, which restores it
 * on scope exit.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/linux/PlatformFiles.h"
#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace platform_folders_test {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Sets environment variables for one test and puts the old values back.
class Environment {
public:
    // An empty optional records that the variable was unset, so it is removed again rather than
    // left as an empty string.
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    void Set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first Set of a name saves, so setting XDG_RUNTIME_DIR twice still restores the
        // value from before the test. The old value is copied into a string because a later setenv
        // may overwrite what getenv returned.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

bool IsPrivateToUs(const std::string& path) {
    struct stat info {};
    // lstat doesn't follow links, so a link to a private folder fails S_ISDIR. The permission bits
    // must be exactly 0700.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 0777) == 0700;
}

TEST(PlatformFolders, XdgBaseFolders) {
    test::TestFolder folder;
    const std::string home = folder / "home";
    struct Case {
        std::optional<std::string> data, cache, config, documents;
        std::string userDirs;  // contents of user-dirs.dirs, empty for none
        std::string expectedData, expectedCache, expectedDocuments;
    };
    // For documents, the XDG_DOCUMENTS_DIR variable beats the file entry, which beats the
    // Documents folder under HOME; $HOME in the entry is expanded, so $HOME/Dokumente becomes home
    // + "/Dokumente". The s suffix on the last entry keeps its full length; a plain literal would
    // end at the NUL.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "", home + "/.local/share", home + "/.cache",
         home + "/Documents"},
        {"/xdg/data", "/xdg/cache", std::nullopt, std::nullopt, "", "/xdg/data", "/xdg/cache", home + "/Documents"},
        // Relative values are ignored.
        {"rel/data", "", std::nullopt, std::nullopt, "", home + "/.local/share", home + "/.cache", home + "/Documents"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/.local/share",
         home + "/.cache", home + "/Dokumente"},
        {std::nullopt, std::nullopt, folder / "conf", std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n",
         home + "/.local/share", home + "/.cache", "/srv/docs"},
        {std::nullopt, std::nullopt, std::nullopt, "/env/docs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n",
         home + "/.local/share", home + "/.cache", "/env/docs"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=relative\n",
         home + "/.local/share", home + "/.cache", home + "/Documents"},
        // A NUL byte would cut the path short to another folder.
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "XDG_DOCUMENTS_DIR=\"/srv/do\0cs\"\n"s,
         home + "/.local/share", home + "/.cache", home + "/Documents"},
    };
    for (const Case& c : cases) {
        Environment env;
        env.Set("HOME", home);
        env.Set("XDG_DATA_HOME", c.data);
        env.Set("XDG_CACHE_HOME", c.cache);
        env.Set("XDG_CONFIG_HOME", c.config);
        env.Set("XDG_DOCUMENTS_DIR", c.documents);
        const std::string configFolder = c.config ? *c.config : home + "/.config";
        // Clears the file a previous case left behind, which could otherwise decide this case's
        // documents folder. A missing folder is no error here.
        fs::remove_all(configFolder);
        if (!c.userDirs.empty()) {
            test::WriteBytes(configFolder + "/user-dirs.dirs", c.userDirs);
        }
        EXPECT_EQ(platform::GetApplicationSupportDirectory(), c.expectedData);
        EXPECT_EQ(platform::GetCachesDirectory(), c.expectedCache);
        EXPECT_EQ(platform::GetDefaultAppRootDirectory(), c.expectedCache + "/");
        EXPECT_EQ(platform::GetDefaultResourcesDirectory(), c.expectedCache + "/");
        EXPECT_EQ(platform::GetDocumentsDirectory(), c.expectedDocuments) << c.userDirs;
    }
}

TEST(PlatformFolders, TemporaryFolderIsPrivateToTheUser) {
    test::TestFolder folder;
    const std::string uid = std::to_string(::getuid());
    const std::string runtime = folder / "runtime";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::string shared = folder / "shared";
    fs::create_directories(shared);

    Environment env;
    env.Set("XDG_RUNTIME_DIR", runtime);
    env.Set("TMPDIR", shared);
    const std::string fromRuntime = platform::GetTemporaryDirectory();
    EXPECT_EQ(fromRuntime, runtime + "/zavra");
    EXPECT_TRUE(IsPrivateToUs(fromRuntime));
    EXPECT_EQ(platform::GetTemporaryDirectory(), fromRuntime);  // found again

    // A runtime folder that others may enter is not used.
    ::chmod(runtime.c_str(), 0755);
    // TMPDIR is the fallback, and the user id in the name keeps users of a shared folder apart.
    EXPECT_EQ(platform::GetTemporaryDirectory(), shared + "/zavra-" + uid);
    env.Set("XDG_RUNTIME_DIR", std::nullopt);
    const std::string fromShared = platform::GetTemporaryDirectory();
    EXPECT_EQ(fromShared, shared + "/zavra-" + uid);
    EXPECT_TRUE(IsPrivateToUs(fromShared));

    // Someone opened our folder up, or planted a link in its place: a fresh
    // private folder is made instead.
    ::chmod(fromShared.c_str(), 0777);
    const std::string replaced = platform::GetTemporaryDirectory();
    EXPECT_NE(replaced, fromShared);
    // rfind with position 0 matches only at the start, so this is a prefix test; the rest of the
    // name is left open.
    EXPECT_EQ(replaced.rfind(shared + "/zavra-" + uid + "-", 0), 0u) << replaced;
    EXPECT_TRUE(IsPrivateToUs(replaced));
    fs::remove_all(fromShared);
    // The link's target becomes a 0700 folder of our own, so checks on the target would pass; the
    // path must be rejected for being a link.
    fs::create_directory_symlink(folder / "elsewhere", fromShared);
    fs::create_directories(folder / "elsewhere");
    ::chmod((folder / "elsewhere").c_str(), 0700);
    const std::string notTheLink = platform::GetTemporaryDirectory();
    EXPECT_NE(notTheLink, fromShared);
    EXPECT_TRUE(IsPrivateToUs(notTheLink));
}

}  // namespace platform_folders_test
}  // namespace zavra
