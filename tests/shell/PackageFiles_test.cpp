// Every file the program reads from a package is a regular file of a size
// that fits its role: the package metadata (read by the shell), and the
// viewer configuration, the document, a picture and the saved state (read by
// the engine and the viewer behind the shell's bridge). A link to /dev/zero,
// a FIFO that nobody writes, a socket, a folder in the file's place and a
// file over its role's size are each refused at once, with the file's name
// and what it is, and nothing waits: a watchdog writes to the package's FIFOs
// when a case runs too long, so that a reader stuck in open() comes back and
// the case fails instead of hanging the test.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "foundation/FileAccess.h"
#include "foundation/platform/EventQueue.h"
#include "native-viewer/bindings/ZVCoreEngineView.h"
#include "native-viewer/bindings/ZVZavraViewer.h"
#include "platform/linux/HeadlessWindow.h"
#include "platform/linux/LinuxPlatform.h"
#include "shell/ZVPortableZavraMetadata.h"
#include "tests/TestPaths.h"
#include "tests/foundation/MessageCapture.h"
#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "viewer/ViewerApp.h"

namespace zavra::shell {
namespace package_files_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One picture object and no path.
constexpr const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zavra version=\"2\">\n"
    "<xFields><xField name=\"zavraType\"><xEnum type=\"ZavraType\" value=\"converted-from-core\"/></xField></xFields>\n"
    "<aspectRatio><aspectRatio value=\"16:9\"/></aspectRatio>\n"
    "<zObjects><array><zImage><id><string value=\"pic\"/></id><localToWorld><transform2D x=\"0.0\" y=\"0.0\" "
    "scale=\"1.0\" rotation=\"0.0\"/></localToWorld><width><double value=\"64.0\"/></width><height><double "
    "value=\"40.0\"/></height><onlineAssetId><string value=\"pic\"/></onlineAssetId><onlineAssetUrl><string "
    "value=\"https://assets.invalid/pic.png\"/></onlineAssetUrl></zImage></array></zObjects>\n</zavra>\n";

enum class Role { Metadata, Configuration, Document, Picture, SavedState };
enum class Kind { Regular, DevZero, Fifo, Socket, Folder, OverSize };

struct RoleFile {
    Role role;
    const char* file;  // in the package
    FileRole limit;
    // How the refusal names the file ("" for the metadata, whose caller
    // names it).
    const char* named;
};

constexpr RoleFile kRoles[] = {
    {Role::Metadata, "zavra.json", FileRole::Metadata, ""},
    {Role::Configuration, "zavra-viewer.json", FileRole::Configuration, "zavra-viewer.json as a configuration: "},
    {Role::Document, "zavra.xml", FileRole::Document, "zavra.xml as a document: "},
    {Role::Picture, "images/pic.png", FileRole::Picture, "images/pic.png"},
    {Role::SavedState, "state.json", FileRole::SavedState, "state.json as a saved state: "},
};

struct KindCase {
    Kind kind;
    const char* name;
    const char* reason;  // null: the size message
};

constexpr KindCase kKinds[] = {
    {Kind::Regular, "a regular file", nullptr}, {Kind::DevZero, "a link to /dev/zero", "it is a device"},
    {Kind::Fifo, "a FIFO", "it is a FIFO"},     {Kind::Socket, "a socket", "it is a socket"},
    {Kind::Folder, "a folder", "it is a folder"}, {Kind::OverSize, "an over-size file", nullptr},
};

// After `limit`, unless disarmed, opens every FIFO below the folder for
// writing and closes it again, which lets a reader blocked in open() go on.
class Watchdog {
public:
    Watchdog(std::string folder, std::chrono::milliseconds limit)
        : thread_([this, folder = std::move(folder), limit] {
              std::unique_lock lock(mutex_);
              if (disarmed_.wait_for(lock, limit, [this] { return done_; })) return;
              fired = true;
              while (!done_) {
                  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                      if (!entry.is_fifo()) continue;
                      const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                      if (fd >= 0) ::close(fd);
                  }
                  disarmed_.wait_for(lock, 50ms, [this] { return done_; });
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_all();
        thread_.join();
    }

    std::atomic<bool> fired{false};

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::thread thread_;
};

// A time that a case's work takes, as a sanitizer slows it down: opening a
// package, drawing its frames, a refusal.
std::chrono::milliseconds WorkTime(std::chrono::milliseconds plain) {
    return std::chrono::milliseconds(static_cast<int64_t>(plain.count() * ::zavra::test::kSanitizerSlowdown));
}

// The sample package's picture, as the build writes it.
std::string SamplePicture() {
    const fs::path build = fs::path(::zavra::test::TestBinaryDir()) / "../..";
    return (fs::weakly_canonical(build) / "samples/classic/contents/images/1001.png").string();
}

class PackageFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RegisterLinuxPlatform(); }
    void TearDown() override { StopBridge(); }

    // The shell's bridge over a headless canvas, its folders in the test
    // folder and its configuration file read from the package.
    void MakeBridge(const std::string& package) {
        auto window = platform::HeadlessWindow::Create(160, 90);
        ASSERT_NE(window, nullptr) << "no headless OpenGL context (EGL surfaceless, Mesa)";
        view = std::make_shared<ZVCoreEngineView>(std::move(window));
        ZVZavraViewer::Paths paths;
        for (const char* key : {kZVZavraViewerPathAppRoot, kZVZavraViewerPathDocuments, kZVZavraViewerPathAppData,
                                kZVZavraViewerPathCache, kZVZavraViewerPathTemporary}) {
            paths[key] = folder / key;
        }
        paths[kZVZavraViewerPathResources] = package;
        bridge = std::make_unique<ZVZavraViewer>(paths, std::string("zavra-viewer.json"), false, view);
    }
    void Frame() {
        view->DrawFrame();
        view->Present();
    }
    // Frames until `done` holds or `limit` passes.
    void FramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            Frame();
            std::this_thread::sleep_for(10ms);
        }
    }

    // A package whose every file is good; then `file` made the kind.
    std::string MakePackage(const std::string& name, const RoleFile& role, Kind kind) {
        const std::string package = folder / name;
        fs::create_directories(package + "/images");
        ::zavra::test::WriteBytes(package + "/zavra.xml", kDocument);
        ::zavra::test::WriteBytes(package + "/zavra.json", R"({"oid": "files", "export_id": "files"})");
        ::zavra::test::WriteBytes(package + "/zavra-viewer.json", R"({"viewer.assets.disable_download": true})");
        ::zavra::test::WriteBytes(package + "/state.json", R"({"app": null})");
        fs::copy_file(SamplePicture(), package + "/images/pic.png");
        const std::string path = package + "/" + role.file;
        if (kind == Kind::Regular) return package;
        fs::remove(path);
        switch (kind) {
            case Kind::DevZero: fs::create_symlink("/dev/zero", path); break;
            case Kind::Fifo: EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            case Kind::Socket: {
                socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                EXPECT_LT(path.size(), sizeof address.sun_path);
                std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
                EXPECT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                break;
            }
            case Kind::Folder: fs::create_directories(path + "/inside"); break;
            case Kind::OverSize: {
                // Sparse: no disk is spent on it.
                ::zavra::test::WriteBytes(path, "{");
                fs::resize_file(path, static_cast<uintmax_t>(MaxFileBytes(role.limit)) + 1);
                break;
            }
            case Kind::Regular: break;
        }
        return package;
    }

    void CloseSocket() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }

    void StopBridge() {
        if (bridge && bridge->Viewer() != nullptr) bridge->Stop();
        bridge.reset();
        if (GetEngine().IsInitialized()) GetEngine().Shutdown();
        view.reset();
        platform::Event left;
        while (platform::PollEvent(left)) {
        }
    }

    viewer::ViewerApp& App() { return *dynamic_cast<viewer::ViewerApp*>(bridge->Viewer()); }

    ::zavra::test::TestFolder folder;
    std::shared_ptr<ZVCoreEngineView> view;
    std::unique_ptr<ZVZavraViewer> bridge;
    int socket_ = -1;
};

TEST_F(PackageFilesTest, OnlyRegularFilesOfTheirRolesSizeAreRead) {
    std::chrono::steady_clock::duration slowest{};
    for (const RoleFile& role : kRoles) {
        for (const KindCase& kind : kKinds) {
            const std::string name = std::string(role.file) + " as " + kind.name;
            SCOPED_TRACE(name);
            const std::string package =
                MakePackage("p" + std::to_string(static_cast<int>(role.role)) + std::to_string(static_cast<int>(kind.kind)),
                            role, kind.kind);
            const std::string reason =
                kind.reason != nullptr
                    ? std::string(kind.reason)
                    : "more than the " + std::to_string(MaxFileBytes(role.limit)) + " allowed";
            const bool refused = kind.kind != Kind::Regular;
            ::zavra::test::MessageCapture lines;
            std::chrono::steady_clock::duration took{};
            {
                Watchdog watchdog(package, WorkTime(5s));
                if (role.role == Role::Metadata) {
                    std::string error;
                    const auto start = std::chrono::steady_clock::now();
                    const auto metadata = LoadMetadataAtPath(package + "/zavra.json", error);
                    took = std::chrono::steady_clock::now() - start;
                    EXPECT_EQ(metadata.has_value(), !refused);
                    if (refused) {
                        EXPECT_NE(error.find(reason), std::string::npos) << error;
                    }
                } else {
                    MakeBridge(package);
                    // The configuration is read as the engine starts, the
                    // document on the first frame.
                    const auto start = std::chrono::steady_clock::now();
                    ASSERT_TRUE(bridge->OpenZavra(package + "/zavra.xml", "files"));
                    Frame();
                    if (role.role == Role::SavedState) {
                        const auto restore = std::chrono::steady_clock::now();
                        App().OnRestoreMemory();
                        took = std::chrono::steady_clock::now() - restore;
                    } else if (role.role == Role::Picture) {
                        // The picture is read when its view draws it.
                        FramesUntil([&] { return lines.ContainsText("images/pic.png"); }, WorkTime(1s));
                        took = std::chrono::steady_clock::now() - start;
                    } else {
                        took = std::chrono::steady_clock::now() - start;
                    }
                    const bool opened = App().GetViewer().GetNavigationSystem() != nullptr;
                    EXPECT_EQ(opened, !(refused && role.role == Role::Document));
                    if (refused) {
                        bool named = false;
                        for (const auto& message : lines.messages()) {
                            named = named || (message.text.find(role.named) != std::string::npos &&
                                              message.text.find(reason) != std::string::npos);
                        }
                        EXPECT_TRUE(named) << "no message names " << role.named << " and " << reason;
                    }
                    StopBridge();
                }
                EXPECT_FALSE(watchdog.fired) << "a reader waited";
            }
            CloseSocket();
            if (!refused) {
                EXPECT_FALSE(lines.ContainsText("cannot read")) << "the good file was refused";
                continue;
            }
            EXPECT_LT(took, WorkTime(1s));
            slowest = std::max(slowest, took);
        }
    }
    RecordProperty("slowest_refusal_ms",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
}

}  // namespace package_files_test
}  // namespace zavra::shell
