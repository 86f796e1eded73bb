// The platform of the test programs below the platform layer: file primitives
// and default folders from the C++ standard library (an implementation of
// its own, independent of platform/linux), no host and no GL context. Linked
// into a test program, it registers itself before main, the way a shell
// registers the real platform at start-up.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/platform/GLImpl.h"
#include "foundation/platform/PlatformInterface.h"

namespace zavra::test {
namespace {

namespace fs = std::filesystem;

// A GL implementation that never comes up: Init and Recover both report failure, so code under
// test has to manage without a context.
class NoContext final : public platform::GLImpl {
public:
    bool Init() override { return false; }
    void Shutdown() override {}
    int GetState() const override { return None; }
    bool Recover() override { return false; }
};

class TestPlatform final : public PlatformInterface {
public:
    const char* GetPlatformName() override { return "Linux"; }
    void Init() override {}
    void Reset() override {}
    void Shutdown() override {}
    std::shared_ptr<HostInterface> GetHost() override { return nullptr; }
    void RunMainLoop() override {}
    platform::GLImpl* GetGLImpl() override { return &context_; }

    std::vector<DirectoryEntry> ListDirectory(const std::string& folder) override {
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        if (error) {
            return {};
        }
        // directory_iterator skips "." and "..", so they are added by hand. An empty folder
        // therefore gives two entries, while one that cannot be opened gives none.
        std::vector<DirectoryEntry> list = {{".", true}, {"..", true}};
        for (const fs::directory_entry& entry : entries) {
            // is_directory follows links, so the second check is needed to list a link to a folder
            // as a non-folder. Code that descends by this flag then stays inside the tree.
            list.push_back({entry.path().filename().string(), entry.is_directory(error) && !entry.is_symlink(error)});
        }
        return list;
    }
    bool FileExists(const std::string& path) override {
        std::error_code error;
        return fs::exists(path, error);
    }
    bool MakeDirectory(const std::string& path) override {
        std::error_code error;
        fs::create_directory(path, error);
        // create_directory reports no error for a folder that already exists, so that counts as
        // success. It makes one level only; a missing parent fails.
        return !error && fs::exists(path, error);
    }
    bool RemoveFile(const std::string& path) override {
        std::error_code error;
        // remove returns false without an error when nothing was there, so removing a missing path
        // fails. An empty folder is removed like a file.
        return fs::remove(path, error) && !error;
    }
    bool RenameFile(const std::string& from, const std::string& to) override {
        std::error_code error;
        fs::rename(from, to, error);
        return !error;
    }
    bool CopyFile(const std::string& from, const std::string& to) override {
        std::error_code error;
        // symlink_status looks at the link itself, so even a dangling link at the target blocks
        // the copy.
        if (fs::exists(fs::symlink_status(to, error))) {
            return false;
        }
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
        return !error;
    }
    std::string GetDefaultRootFolder(PathRoot root) override {
        if (root == PathRoot::None || root == PathRoot::Current) {
            return {};
        }
        std::error_code error;
        // The root's number names the subfolder, which keeps the roots apart.
        const fs::path folder =
            fs::temp_directory_path(error) / "zavra-test-platform" / std::to_string(static_cast<int>(root));
        fs::create_directories(folder, error);
        return folder.string();
    }

private:
    NoContext context_;
};

const bool kRegistered = [] {
    // The static pointer keeps one platform alive for the whole program, and each call of the
    // registered function hands out that same object. The constant outside exists only so that its
    // initializer runs.
    static const std::shared_ptr<TestPlatform> platform = std::make_shared<TestPlatform>();
    PlatformInterface::Register([] { return std::shared_ptr<detail::Service>(platform); });
    return true;
}();

}  // namespace
}  // namespace zavra::test
