// The real program under a real X server (Xvfb, started by the test on a
// display it picks): copied with its engine resources into a fresh folder
// with the classic sample's package beside it and a fresh home, started
// without arguments, it finds the package, shows the presentation with its
// bars, steps along the path with the arrow keys (sent with xdotool), and
// quits cleanly. A second start of the same package is refused, with a
// message box under X and on stderr without a display, while another
// package starts. Screenshots are taken with ImageMagick's import and their
// pixels compared with the sample's own colours and the bars' colour. Without
// a display, or with a command line it cannot use, the program ends at once
// with its status and says why. With a token host in the user's settings,
// its usage records (platform "linux", the package's and the device's ids)
// reach a loopback service on the main loop's upload timer; without one,
// nothing is written. Killing its X server ends it with its own status,
// removing what a quit removes.
//
// With ZAVRA_WRITE_README_SCREENSHOT set to a file name, the screenshot of
// the first step is also written there, scaled to half size (the README's
// picture).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/ZVAppStartup.h"
#include "shell/ZVColors.h"
#include "tests/TestPaths.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/XvfbServer.h"
#include "tests/shell/TelemetryServer.h"

extern char** environ;

namespace zavra::test {
namespace zavra_viewer_program_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kXdotool = "/usr/bin/xdotool";
constexpr const char* kImport = "/usr/bin/import";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kXwininfo = "/usr/bin/xwininfo";
// The classic sample's title (its "zavra.json") names the window.
constexpr const char* kClassicTitle = "Zavra sample: every kind";
constexpr const char* kTopicsTitle = "Zavra sample: topics";
// Generous: the machine may be busy with parallel builds and tests.
constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr auto kStepLimit = std::chrono::seconds(60);

std::string BuildFolder() { return (fs::path(TestBinaryDir()) / "../..").lexically_normal().string(); }

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb FromHex(unsigned value) { return {int(value >> 16 & 0xFF), int(value >> 8 & 0xFF), int(value & 0xFF)}; }

Rgb FromColor(const shell::ZVColor& color) {
    return {int(std::lround(color.red * 255)), int(std::lround(color.green * 255)),
            int(std::lround(color.blue * 255))};
}

bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// A screenshot as 8-bit RGB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;

    Rgb At(int x, int y) const {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
    // Pixels within `tolerance` of `colour` in the rectangle [x0, x1) x [y0, y1).
    int Count(Rgb colour, int tolerance, int x0, int y0, int x1, int y1) const {
        int count = 0;
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(width, x1); ++x) count += Near(At(x, y), colour, tolerance);
        }
        return count;
    }
};

// Reads a binary PPM (P6, maxval 255).
std::optional<Picture> ReadPpm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    Picture picture;
    int maxval = 0;
    if (!(file >> magic >> picture.width >> picture.height >> maxval) || magic != "P6" || maxval != 255) {
        return std::nullopt;
    }
    file.get();
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    if (!file.read(reinterpret_cast<char*>(picture.rgb.data()), std::streamsize(picture.rgb.size()))) {
        return std::nullopt;
    }
    return picture;
}

// The argument and environment arrays of a program to start: this
// process's environment with `env` over it (an empty value leaves the
// variable out).
class Command {
public:
    Command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) : argvText_(argv) {
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry(*e);
            if (!env.count(entry.substr(0, entry.find('=')))) envText_.push_back(entry);
        }
        for (const auto& [name, value] : env) {
            if (!value.empty()) envText_.push_back(name + "=" + value);
        }
        for (std::string& a : argvText_) argv_.push_back(a.data());
        argv_.push_back(nullptr);
        for (std::string& e : envText_) envp_.push_back(e.data());
        envp_.push_back(nullptr);
    }
    const char* File() const { return argv_[0]; }
    char* const* Argv() { return argv_.data(); }
    char* const* Envp() { return envp_.data(); }

private:
    std::vector<std::string> argvText_;
    std::vector<std::string> envText_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Runs a program to its end; its standard output, or nothing when it failed.
std::optional<std::string> RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    int output[2];
    if (::pipe(output) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    Command command(argv, env);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, command.File(), &actions, nullptr, command.Argv(), command.Envp());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    ::close(output[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

bool WaitUntil(const std::function<bool()>& done, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return done();
}

// The program running in the background, its output in files.
class Program {
public:
    Program(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& outputPrefix)
        : stdout_(outputPrefix + ".out"), stderr_(outputPrefix + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        Command command(argv, env);
        if (posix_spawn(&pid_, command.File(), &actions, nullptr, command.Argv(), command.Envp()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    // The exit status once it has ended (-1 for a signal), waiting at most `limit`.
    std::optional<int> WaitForExit(Clock::duration limit) {
        WaitUntil(
            [&] {
                int status = 0;
                if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return status_.has_value();
            },
            limit);
        return status_;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    std::string Stdout() const { return ReadBytes(stdout_); }
    std::string Stderr() const { return ReadBytes(stderr_); }

private:
    std::string stdout_;
    std::string stderr_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

class ZavraViewerProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        for (const char* tool : {kXdotool, kImport, kConvert, kXwininfo}) {
            ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing: tools/install-deps.sh installs it";
        }
        const auto display = server_.Start("1280x800x24");
        ASSERT_TRUE(display) << "Xvfb did not start";
        display_ = *display;
        // A fresh installation: the program and its resources in a folder of
        // their own, the classic sample's package beside them.
        const fs::path build = BuildFolder();
        ASSERT_TRUE(fs::exists(build / "app/zavra-viewer")) << build;
        fs::create_directories(folder_ / "show");
        fs::copy(build / "app/zavra-viewer", folder_ / "show/zavra-viewer");
        fs::copy(build / "app/engine_resources", folder_ / "show/engine_resources", fs::copy_options::recursive);
        fs::copy(build / "samples/classic/contents", folder_ / "show/contents", fs::copy_options::recursive);
        fs::create_directories(folder_ / "home");
        fs::create_directories(folder_ / "tmp");
        env_ = {
            {"DISPLAY", display_},
            {"HOME", folder_ / "home"},
            {"XDG_DATA_HOME", folder_ / "home/.local/share"},
            {"XDG_CACHE_HOME", folder_ / "home/.cache"},
            {"XDG_CONFIG_HOME", folder_ / "home/.config"},
            {"XDG_RUNTIME_DIR", ""},
            {"TMPDIR", folder_ / "tmp"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"SDL_VIDEODRIVER", "x11"},
            {"WAYLAND_DISPLAY", ""},
        };
    }

    std::optional<std::string> Tool(std::vector<std::string> argv) {
        return RunTool(argv, {{"DISPLAY", display_}});
    }

    // The id (decimal, as xdotool takes it) of a top-level window named
    // exactly `title`, once one is there. xwininfo and not xdotool's search:
    // SDL's message box names itself in UTF-8 only, which xdotool does not
    // read.
    std::optional<std::string> FindWindow(const std::string& title, Clock::duration limit) {
        std::optional<std::string> id;
        WaitUntil(
            [&] {
                // A window is listed as soon as it is made, before it is
                // mapped; keys and screenshots need it mapped.
                id = WindowNamed(title);
                return id.has_value() && Viewable(*id);
            },
            limit);
        return id;
    }
    bool Viewable(const std::string& window) {
        const auto info = Tool({kXwininfo, "-id", window});
        return info && info->find("Map State: IsViewable") != std::string::npos;
    }
    std::optional<std::string> WindowNamed(const std::string& title) {
        const auto tree = Tool({kXwininfo, "-root", "-children"});
        if (!tree) return std::nullopt;
        const std::string needle = " \"" + title + "\":";
        for (size_t at = tree->find(needle); at != std::string::npos; at = tree->find(needle, at + 1)) {
            const size_t start = tree->rfind("0x", at);
            if (start == std::string::npos) continue;
            return std::to_string(std::stoul(tree->substr(start, at - start), nullptr, 16));
        }
        return std::nullopt;
    }

    // A screenshot of one window (`png` keeps it as a PNG file too).
    std::optional<Picture> Shoot(const std::string& window, const std::string& png) {
        if (!Tool({kImport, "-window", window, png})) return std::nullopt;
        const std::string ppm = png + ".ppm";
        if (!Tool({kConvert, png, "-depth", "8", "ppm:" + ppm})) return std::nullopt;
        return ReadPpm(ppm);
    }

    // Shoots the window until `shows` holds for a screenshot; the last one.
    std::optional<Picture> ShootUntil(const std::string& window, const std::string& png,
                                      const std::function<bool(const Picture&)>& shows, Clock::duration limit) {
        std::optional<Picture> last;
        WaitUntil(
            [&] {
                last = Shoot(window, png);
                return last && shows(*last);
            },
            limit);
        return last;
    }

    XvfbServer server_;
    std::string display_;
    TestFolder folder_;
    std::map<std::string, std::string> env_;
};

// Starts that cannot show anything end at once with a clear word and their
// status; none opens a window or waits.
TEST(ZavraViewerProgramStartTest, CommandLinesAndPlacesWithoutADisplayEndWithTheirStatus) {
    TestFolder folder;
    const fs::path program = fs::path(BuildFolder()) / "app/zavra-viewer";
    const std::string package = (fs::path(BuildFolder()) / "samples/classic/contents").string();
    const std::map<std::string, std::string> env = {
        {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""},
        {"HOME", folder / "home"}, {"XDG_DATA_HOME", folder / "home/.local/share"},
        {"XDG_CACHE_HOME", folder / "home/.cache"}, {"XDG_CONFIG_HOME", folder / "home/.config"},
        {"XDG_RUNTIME_DIR", ""}, {"TMPDIR", folder / "tmp"}, {"SDL_AUDIODRIVER", "dummy"},
    };
    fs::create_directories(folder / "tmp");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string said;  // on stderr
        bool onStdout = false;
    };
    const std::string nowhere = folder / "nowhere/contents";
    const Case cases[] = {
        {"two packages", {package, package}, 2, "usage: zavra-viewer [package folder]"},
        {"an option", {"--frobnicate"}, 2, "usage: zavra-viewer [package folder]"},
        {"an empty name", {""}, 2, "usage: zavra-viewer [package folder]"},
        // The statuses are named where the user asks for them.
        {"help", {"--help"}, 0, "exit status:\n  0  the window was closed\n  1  the package is open", true},
        {"help's statuses of a package", {"-h"}, 0, "\n  3  no package folder at the path", true},
        {"help's status of a lost display", {"--help"}, 0, "\n  8  the display went away while the program ran",
         true},
        {"no package", {nowhere}, 3, "Error: The presentation cannot be shown: no package folder at " + nowhere + ".\n"},
        {"no display", {package}, 5, "Error: The presentation cannot be shown: there is no display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> argv = {program.string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Program run(argv, env, folder / "run");
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.WaitForExit(kStartLimit), c.status) << run.Stdout();
        const std::string said = c.onStdout ? run.Stdout() : run.Stderr();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
}

// The classic sample's colours (tools/make-sample-packages.py).
const Rgb kIntroFill = FromHex(0xF4F7FB);    // the first step's frame
const Rgb kTitleColour = FromHex(0x1F3A5F);  // its title text and border

bool CentreIs(const Picture& p, Rgb colour) { return Near(p.At(p.width / 2, p.height / 2), colour, 6); }

// Pixels of a clear red (the circle's gradient) or blue (the square's) in
// the rectangle [x0, x1) x [y0, y1).
int CountWhere(const Picture& p, int x0, int y0, int x1, int y1, bool (*is)(Rgb)) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) count += is(p.At(x, y));
    }
    return count;
}
int Reddish(const Picture& p, int x0, int y0, int x1, int y1) {
    return CountWhere(p, x0, y0, x1, y1, [](Rgb c) { return c.r > 150 && c.r - std::max(c.g, c.b) > 60; });
}
int Bluish(const Picture& p, int x0, int y0, int x1, int y1) {
    return CountWhere(p, x0, y0, x1, y1, [](Rgb c) { return c.b > 120 && c.b - c.r > 80 && c.b - c.g > 30; });
}

// The first step: the intro frame's fill at the centre, the title above it.
bool ShowsIntro(const Picture& p) {
    const int w = p.width, h = p.height;
    return CentreIs(p, kIntroFill) && p.Count(kTitleColour, 40, w / 4, h / 8, 3 * w / 4, h / 2) > 200;
}

// The second step: the circle up and left of the centre, the square up and
// right.
bool ShowsShapesStation(const Picture& p) {
    const int w = p.width, h = p.height;
    return Reddish(p, 0, 0, w / 2, h / 2) > 500 && Bluish(p, w / 2, 0, w, h / 2) > 500;
}

// The navigation bar: a band of its colour along the window's lower edge.
bool ShowsNavigationBar(const Picture& p) {
    const Rgb bar = FromColor(shell::ZVColors::NavigationBarBackgroundColor());
    return p.Count(bar, 6, 0, p.height - 80, p.width, p.height) > p.width * 10;
}

TEST_F(ZavraViewerProgramTest, ShowsTheClassicSampleWithItsBarsStepsWithTheArrowsAndQuitsCleanly) {
    Program program({folder_ / "show/zavra-viewer"}, env_, folder_ / "first");
    ASSERT_TRUE(program.Started());
    const auto window = FindWindow(kClassicTitle, kStartLimit);
    ASSERT_TRUE(window) << program.Stdout() << program.Stderr();

    // The first step: the intro frame fills the middle, its title above the
    // centre in the title's colour, the navigation bar along the bottom.
    const std::string first = folder_ / "step0.png";
    auto shot = ShootUntil(
        *window, first, [](const Picture& p) { return ShowsIntro(p) && ShowsNavigationBar(p); }, kStartLimit);
    ASSERT_TRUE(shot);
    ASSERT_TRUE(ShowsIntro(*shot)) << program.Stdout();
    EXPECT_TRUE(ShowsNavigationBar(*shot));
    const int w = shot->width, h = shot->height;
    EXPECT_EQ(shot->Count(kTitleColour, 40, w / 4, h / 2 - 20, 3 * w / 4, h / 2 + 20), 0)
        << "nothing drawn across the centre";
    if (const char* readme = std::getenv("ZAVRA_WRITE_README_SCREENSHOT")) {
        EXPECT_TRUE(Tool({kConvert, first, "-resize", "50%", "-strip", readme}));
    }

    // Right arrow: the camera flies to the shapes station, with the red
    // circle up and to the left of the centre and the blue square up and to
    // the right, and the title gone.
    // The flight passes through frames where the circle is already up and
    // left but still reaches across the centre: wait for where it lands.
    ASSERT_TRUE(Tool({kXdotool, "windowfocus", *window, "key", "Right"}));
    const auto landed = [](const Picture& p) {
        return ShowsShapesStation(p) && Reddish(p, p.width / 2, 0, p.width, p.height / 2) == 0 &&
               Bluish(p, 0, 0, p.width / 2, p.height / 2) == 0;
    };
    shot = ShootUntil(*window, folder_ / "step1.png", landed, kStepLimit);
    ASSERT_TRUE(shot && ShowsShapesStation(*shot)) << program.Stdout();
    EXPECT_EQ(Reddish(*shot, w / 2, 0, w, h / 2), 0) << "nothing red up and right";
    EXPECT_EQ(Bluish(*shot, 0, 0, w / 2, h / 2), 0) << "nothing blue up and left";
    EXPECT_LT(shot->Count(kTitleColour, 40, w / 4, h / 8, 3 * w / 4, h / 2), 20) << "the title has gone";

    // Left arrow: back to the first step.
    ASSERT_TRUE(Tool({kXdotool, "windowfocus", *window, "key", "Left"}));
    shot = ShootUntil(
        *window, folder_ / "back.png",
        [](const Picture& p) { return ShowsIntro(p) && Reddish(p, 0, 0, p.width / 2, p.height / 2) == 0; },
        kStepLimit);
    EXPECT_TRUE(shot && ShowsIntro(*shot) && Reddish(*shot, 0, 0, w / 2, h / 2) == 0);

    // Asked to end (SDL turns the signal into a quit event), the program
    // closes its window, stops the engine and exits with status 0.
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Stdout() << program.Stderr();
    EXPECT_NE(program.Stdout().find("Engine shutdown complete."), std::string::npos) << program.Stdout();
    EXPECT_FALSE(WindowNamed(kClassicTitle)) << "the window has gone";
    // No token host configured: no usage record was written.
    EXPECT_TRUE(fs::is_directory(folder_ / "home/.local/share/org.zavra.viewer/sample-classic"));
    EXPECT_FALSE(fs::exists(folder_ / "home/.local/share/org.zavra.viewer/sample-classic/logging"));
}

// The row of the first step's link underline: a dark run at least a link
// wide across the middle of the window, below the centre and above the
// intro frame's lower border; none when there is none.
std::optional<int> LinkUnderlineRow(const Picture& p) {
    const auto dark = [](Rgb c) { return c.r < 110 && c.g < 110 && c.b < 110; };
    for (int y = p.height / 2; y < p.height * 3 / 4; ++y) {
        int run = 0;
        for (int x = p.width / 2 - 100; x < p.width / 2 + 100; ++x) {
            run = dark(p.At(x, y)) ? run + 1 : 0;
            if (run >= 100) return y;
        }
    }
    return std::nullopt;
}

// The classic sample's first step holds a link (tools/make-sample-packages.py):
// a single click on it hands its address to the desktop's handler, the
// program "xdg-open" found on PATH (here a script that writes down what it
// was given); a click on text that is no link hands over nothing.
TEST_F(ZavraViewerProgramTest, ASingleClickOnTheSamplesLinkHandsItToTheDesktopsHandler) {
    const std::string opened = folder_ / "opened.txt";
    WriteBytes(folder_ / "bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + opened + "'\n");
    fs::permissions(folder_ / "bin/xdg-open", fs::perms::owner_all);
    std::map<std::string, std::string> env = env_;
    const char* path = std::getenv("PATH");
    env["PATH"] = folder_ / "bin" + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    Program program({folder_ / "show/zavra-viewer"}, env, folder_ / "link");
    const auto window = FindWindow(kClassicTitle, kStartLimit);
    ASSERT_TRUE(window) << program.Stdout() << program.Stderr();
    const auto shot = ShootUntil(
        *window, folder_ / "link.png", [](const Picture& p) { return ShowsIntro(p) && LinkUnderlineRow(p); },
        kStartLimit);
    ASSERT_TRUE(shot && ShowsIntro(*shot));
    const std::optional<int> underline = LinkUnderlineRow(*shot);
    ASSERT_TRUE(underline) << "no underlined link below the title";
    const std::string x = std::to_string(shot->width / 2);

    // The title is text without a link.
    ASSERT_TRUE(Tool({kXdotool, "mousemove", "--window", *window, x, std::to_string(shot->height / 3), "click", "1"}));
    // Just above the underline: on the link's characters.
    ASSERT_TRUE(Tool({kXdotool, "mousemove", "--window", *window, x, std::to_string(*underline - 6), "click", "1"}));
    EXPECT_TRUE(WaitUntil([&] { return !ReadBytes(opened).empty(); }, kStepLimit)) << program.Stdout();
    // Time for a late second handler to show up.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(ReadBytes(opened), "https://www.example.org/\n");
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Stdout();
}

// The display goes away under the running program (its X server is killed,
// as when an ssh -X link drops or the server restarts), at several moments:
// while the presentation loads (at a row of delays after the start, across
// the making of the window and its OpenGL context), as its window shows,
// while it plays its background music and first voice-over (SDL's dummy
// sound driver mixes them on its own thread), and while it steps. Every
// time the program says so in one line and ends with status 8, never on a
// signal, and nothing of the fresh id of its package (no "zavra.json") is
// left in the user's folders. A server that goes before the program has
// reached it leaves it nothing to draw with: status 5, said as a refusal.
TEST_F(ZavraViewerProgramTest, LosingTheDisplayEndsTheProgramWithItsStatusAndLeavesNothingOfAFreshId) {
    const fs::path package = folder_ / "anonymous";
    fs::copy(folder_ / "show/contents", package, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(package / "zavra.json"));
    struct Moment {
        std::string what;
        // Waited for before the server goes: none, the window, then a pause
        // and the right arrow pressed this many times.
        bool window;
        std::chrono::milliseconds pause;
        int steps;
    };
    std::vector<Moment> moments;
    for (const int delay : {50, 100, 150, 200, 250, 300, 400}) {
        moments.push_back({"while it loads, " + std::to_string(delay) + " ms after the start", false,
                           std::chrono::milliseconds(delay), 0});
    }
    moments.insert(moments.end(), {
                                      {"as the window shows", true, std::chrono::milliseconds(0), 0},
                                      {"while the first step's sounds play", true, std::chrono::milliseconds(1500), 0},
                                      {"while it steps", true, std::chrono::milliseconds(200), 3},
                                      {"after a few seconds", true, std::chrono::milliseconds(3000), 1},
                                  });
    const std::string lostLine = "The display is lost";
    int run = 0;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.what);
        // Killed while the program may still be to reach it: on a number
        // apart, which no other test's server takes meanwhile.
        XvfbServer server;
        const auto display = server.StartApart("1280x800x24");
        ASSERT_TRUE(display);
        display_ = *display;
        auto env = env_;
        env["DISPLAY"] = display_;
        const fs::path output = folder_ / ("lost-" + std::to_string(run++));
        Program program({folder_ / "show/zavra-viewer", package}, env, output);
        ASSERT_TRUE(program.Started());
        if (moment.window) {
            // Without metadata the window has the default title.
            const auto window = FindWindow("Zavra", kStartLimit);
            ASSERT_TRUE(window) << program.Stdout() << program.Stderr();
            std::this_thread::sleep_for(moment.pause);
            for (int i = 0; i < moment.steps; ++i) {
                ASSERT_TRUE(Tool({kXdotool, "windowfocus", *window, "key", "Right"}))
                    << program.Stdout() << program.Stderr();
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
        } else {
            std::this_thread::sleep_for(moment.pause);
        }
        server.Stop(SIGKILL);

        const auto status = program.WaitForExit(std::chrono::seconds(60));
        ASSERT_TRUE(status) << "still running after its display went: " << program.Stdout();
        const std::string out = program.Stdout();
        const size_t line = out.find(lostLine);
        if (!moment.window && *status == 5) {
            EXPECT_NE(program.Stderr().find("Error: The presentation cannot be shown: "), std::string::npos)
                << program.Stderr();
            EXPECT_EQ(line, std::string::npos) << out;
        } else {
            EXPECT_EQ(*status, 8) << "(-1 is a signal)\n" << out << program.Stderr();
            EXPECT_NE(line, std::string::npos) << out;
            EXPECT_EQ(out.find(lostLine, line + 1), std::string::npos) << "said once: " << out;
        }
        // Xlib's own answer (a line, then exit()) did not run.
        EXPECT_EQ(program.Stderr().find("X connection to"), std::string::npos) << program.Stderr();
        // The package's folders go as at a quit: their parents are empty.
        for (const fs::path parent : {folder_ / "home/.local/share/org.zavra.viewer",
                                      folder_ / "home/.cache/org.zavra.viewer", folder_ / "tmp"}) {
            // Lost before the window was made, the program made no folder.
            if (!moment.window && !fs::exists(parent)) continue;
            ASSERT_TRUE(fs::is_directory(parent)) << parent;
            std::vector<std::string> left;
            for (const auto& entry : fs::recursive_directory_iterator(parent)) {
                // The user's private temporary folder itself stays.
                if (entry.path().parent_path() != folder_ / "tmp" || !entry.is_directory() ||
                    !fs::is_empty(entry.path())) {
                    left.push_back(entry.path().string());
                }
            }
            EXPECT_TRUE(left.empty()) << parent << " keeps " << ::testing::PrintToString(left);
        }
    }
}

TEST_F(ZavraViewerProgramTest, ASecondStartOfThePackageIsRefusedWhileAnotherPackageStarts) {
    Program first({folder_ / "show/zavra-viewer"}, env_, folder_ / "first");
    ASSERT_TRUE(FindWindow(kClassicTitle, kStartLimit)) << first.Stdout() << first.Stderr();

    // Without a display the start is refused for that first, as every
    // start without one is, before it looks for the package's lock.
    std::map<std::string, std::string> headless = env_;
    headless["DISPLAY"] = "";
    Program stderrOnly({folder_ / "show/zavra-viewer", folder_ / "show/contents"}, headless, folder_ / "headless");
    // (SDL is held to X here, so it finds no window to open.)
    EXPECT_EQ(stderrOnly.WaitForExit(kStartLimit), 5);
    EXPECT_NE(stderrOnly.Stderr().find("Error: The presentation cannot be shown: "), std::string::npos)
        << stderrOnly.Stderr();
    EXPECT_EQ(stderrOnly.Stderr().find(shell::kAlreadyRunningMessage), std::string::npos) << stderrOnly.Stderr();

    // Under X it is a message box "Error" with the message and "Close";
    // closing it (Return presses its only button) ends the program.
    Program boxed({folder_ / "show/zavra-viewer"}, env_, folder_ / "boxed");
    const auto box = FindWindow("Error", kStartLimit);
    ASSERT_TRUE(box) << boxed.Stdout() << boxed.Stderr();
    EXPECT_TRUE(Shoot(*box, folder_ / "box.png"));
    EXPECT_FALSE(boxed.WaitForExit(std::chrono::seconds(1))) << "waits for the user";
    ASSERT_TRUE(Tool({kXdotool, "windowfocus", *box, "key", "Return"}));
    EXPECT_EQ(boxed.WaitForExit(kStepLimit), 1);
    EXPECT_EQ(boxed.Stderr().find("Error:"), std::string::npos) << "shown in the box, not on stderr";

    // Another package starts beside the first.
    fs::create_directories(folder_ / "topics");
    fs::copy(fs::path(BuildFolder()) / "samples/topics/contents", folder_ / "topics/contents",
             fs::copy_options::recursive);
    Program other({folder_ / "show/zavra-viewer", folder_ / "topics/contents"}, env_, folder_ / "other");
    EXPECT_TRUE(FindWindow(kTopicsTitle, kStartLimit)) << other.Stdout() << other.Stderr();
    for (Program* program : {&other, &first}) {
        program->Signal(SIGTERM);
        EXPECT_EQ(program->WaitForExit(std::chrono::seconds(60)), 0) << program->Stdout();
    }
}

TEST_F(ZavraViewerProgramTest, UsageRecordsOfTheRunningProgramReachTheServiceOnItsMainLoopsTimer) {
    TelemetryServer server;
    const std::string endpoint = server.TokenEndpoint();
    WriteBytes(folder_ / "home/.config/zavra/settings.json",
               R"({"telemetry_token_host":")" + endpoint.substr(0, endpoint.find("/api/")) + "\"}");
    Program program({folder_ / "show/zavra-viewer"}, env_, folder_ / "telemetry");
    const auto window = FindWindow(kClassicTitle, kStartLimit);
    ASSERT_TRUE(window) << program.Stdout() << program.Stderr();
    ASSERT_TRUE(ShootUntil(*window, folder_ / "step0.png", ShowsIntro, kStartLimit));
    ASSERT_TRUE(Tool({kXdotool, "windowfocus", *window, "key", "Right"}));

    // The structured logger uploads every 10 seconds, on the main loop: on a
    // busy machine the load and the step can fall in different uploads, so
    // the records of every upload so far are read together.
    Json::Value records(Json::arrayValue);
    WaitUntil(
        [&] {
            Json::Value all(Json::arrayValue);
            bool stepped = false;
            for (const ReceivedUpload& upload : server.Uploads()) {
                Json::CharReaderBuilder builder;
                const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
                Json::Value body;
                if (!reader->parse(upload.body.data(), upload.body.data() + upload.body.size(), &body, nullptr)) {
                    continue;
                }
                for (const Json::Value& record : body) {
                    all.append(record);
                    stepped = stepped || record["_action"].asString() == "next_step";
                }
            }
            if (stepped) records = all;
            return stepped;
        },
        std::chrono::seconds(60));
    ASSERT_FALSE(records.empty()) << program.Stdout();
    EXPECT_EQ(server.Uploads()[0].authorization, "Bearer t0ken");
    const std::string deviceId = ReadBytes(folder_ / "home/.local/share/zavra/device_id");
    std::string sessionId;
    bool loaded = false;
    for (const Json::Value& record : records) {
        EXPECT_EQ(record["platform"].asString(), "linux");
        EXPECT_EQ(record["_category"].asString(), "portable_zavra_structured");
        EXPECT_EQ(record["export_id"].asString(), "sample-classic");
        EXPECT_EQ(record["device_id"].asString(), deviceId);
        if (sessionId.empty()) sessionId = record["session_id"].asString();
        EXPECT_EQ(record["session_id"].asString(), sessionId) << "one session";
        if (record["_action"] == "load" && record["status"] == "successful") {
            loaded = true;
            EXPECT_EQ(record["total_step_number"].asString(), "13");
        }
        if (record["_action"] == "next_step") {
            EXPECT_EQ(record["trigger"].asString(), "keyboard");
            EXPECT_EQ(record["total_step_number"].asString(), "13");
            // Made at the key's release, which may come before or after the
            // step the press asked for has been reached.
            const std::string step = record["current_step_number"].asString();
            EXPECT_TRUE(step == "0" || step == "1") << step;
        }
    }
    EXPECT_TRUE(loaded);
    EXPECT_EQ(sessionId.size(), 36u);
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0) << program.Stdout();
}

// What the headless harness does with a command line: its exit status and
// the reason it gives (its last line "zavra-harness: <reason>" on stderr).
struct HarnessAnswer {
    std::optional<int> status;
    std::string reason;
    std::string stderrText;
};

HarnessAnswer RunHarness(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
                         const std::string& outputPrefix) {
    const fs::path build = BuildFolder();
    std::vector<std::string> argv = {(build / "tools/harness/zavra-harness").string(), "--resources",
                                     (build / "app/engine_resources").string(), "--timeout", "60"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Program harness(argv, env, outputPrefix);
    HarnessAnswer answer;
    answer.status = harness.WaitForExit(kStartLimit);
    answer.stderrText = harness.Stderr();
    // The engine's log lines say "engine:".
    std::istringstream lines(answer.stderrText);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("zavra-harness: ", 0) == 0 && line.rfind("zavra-harness: engine: ", 0) != 0) {
            answer.reason = line.substr(std::string("zavra-harness: ").size());
        }
    }
    return answer;
}

// The place and size of a window, as xwininfo gives them.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Geometry> GeometryOf(const std::string& xwininfo) {
    Geometry g;
    const auto number = [&](const std::string& label, int& value) {
        const size_t at = xwininfo.find(label);
        if (at == std::string::npos) return false;
        value = std::stoi(xwininfo.substr(at + label.size()));
        return true;
    };
    if (!number("Absolute upper-left X:", g.x) || !number("Absolute upper-left Y:", g.y) ||
        !number("Width:", g.width) || !number("Height:", g.height)) {
        return std::nullopt;
    }
    return g;
}

// Everything below `folder`, as sorted relative names ("" when it is
// empty or absent).
std::string ListBelow(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error)) {
        names.push_back(fs::relative(it->path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) text += name + "\n";
    return text;
}

// Each program reads the document once for a start: the check that comes
// before anything is made hands what it read to the viewer's opening. A
// stray entry among a group's children draws one warning from the reader
// for every reading, so its lines count the readings.
TEST_F(ZavraViewerProgramTest, BothProgramsReadTheDocumentOnceForAStart) {
    const fs::path contents = folder_ / "stray/contents";
    fs::create_directories(contents.parent_path());
    fs::copy(folder_ / "show/contents", contents, fs::copy_options::recursive);
    std::string text = ReadBytes(contents / "zavra.xml");
    const std::string child = "<ref value=\"line\"/>";
    const size_t at = text.find(child);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + child.size(), "<string value=\"stray\"/>");
    std::ofstream(contents / "zavra.xml", std::ios::binary | std::ios::trunc) << text;
    const auto readings = [](const std::string& output) {
        int count = 0;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            count += line.find("of field 'children'") != std::string::npos && line.find("left out") != std::string::npos;
        }
        return count;
    };

    struct Row {
        const char* program;
        std::function<std::string()> run;  // everything the program wrote
    };
    const Row rows[] = {
        {"zavra-viewer",
         [&] {
             Program viewer({folder_ / "show/zavra-viewer", contents}, env_, folder_ / "viewer");
             EXPECT_TRUE(FindWindow(kClassicTitle, kStartLimit)) << viewer.Stdout() << viewer.Stderr();
             viewer.Signal(SIGTERM);
             EXPECT_EQ(viewer.WaitForExit(std::chrono::seconds(60)), 0) << viewer.Stdout() << viewer.Stderr();
             return viewer.Stdout() + viewer.Stderr();
         }},
        {"zavra-harness",
         [&] {
             const fs::path shots = folder_ / "shots";
             const HarnessAnswer answer =
                 RunHarness({"--moves", "0", contents.string(), shots.string()}, env_, folder_ / "harness");
             EXPECT_EQ(answer.status, 0) << answer.stderrText;
             return ReadBytes(folder_ / "harness.out") + answer.stderrText + ReadBytes(shots / "engine.log");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const std::string output = row.run();
        EXPECT_EQ(readings(output), 1) << output;
    }
}

// The refusal table: every start that cannot show a presentation (a command
// line that cannot be used, no package or no readable document at the path,
// a document the viewer refuses, nothing to draw with), given to the program
// and to the headless harness, under X on screens of 1280x1024 and 800x600
// and without a display:
//  - both end with the table's status, whatever the display (the document
//    is judged before the display is looked for);
//  - both give the same reason for a package (the program's box shows the
//    harness's reason in its sentence, and its log keeps it whole);
//  - the program's message box lies inside the screen, whatever the length
//    of the package's path (the paths here are long on purpose), with no
//    window of the presentation behind it; the box is closed with its
//    button, or the program is sent SIGTERM or SIGINT, and it ends at once
//    with its status, the box gone;
//  - nothing is left in the user's folders: HOME, the XDG homes,
//    XDG_RUNTIME_DIR and TMPDIR all point into one scratch folder that is
//    listed after every run.
TEST(ZavraViewerRefusalTest, EveryRefusalEndsBothProgramsAlikeInsideTheScreenAndLeavesNothingBehind) {
    if (!XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
    for (const char* tool : {kXdotool, kXwininfo}) {
        ASSERT_EQ(::access(tool, X_OK), 0) << tool << " is missing: tools/install-deps.sh installs it";
    }
    const fs::path build = BuildFolder();
    ASSERT_TRUE(fs::exists(build / "tools/harness/zavra-harness"));
    TestFolder folder;
    struct Screen {
        std::string name;
        int width = 0, height = 0;
        XvfbServer server;
        std::string display;  // empty: no display
    };
    Screen screens[3];
    screens[0].name = "1280x1024";
    screens[0].width = 1280;
    screens[0].height = 1024;
    screens[1].name = "800x600";
    screens[1].width = 800;
    screens[1].height = 600;
    screens[2].name = "no display";
    for (Screen* screen : {&screens[0], &screens[1]}) {
        const auto display = screen->server.Start(screen->name + "x24");
        ASSERT_TRUE(display) << "Xvfb did not start";
        screen->display = *display;
    }

    // The program with its resources, and packages under a long path.
    fs::create_directories(folder / "show");
    fs::copy(build / "app/zavra-viewer", folder / "show/zavra-viewer");
    fs::copy(build / "app/engine_resources", folder / "show/engine_resources", fs::copy_options::recursive);
    const fs::path sample = build / "samples/classic/contents";
    const std::string document = ReadBytes((sample / "zavra.xml").string());
    const fs::path deep = fs::path(folder.Path()) /
                          "presentations-of-the-quarterly-review-for-the-whole-department" /
                          "kept-here-with-a-rather-long-folder-name-as-people-do" / "final version";
    const auto package = [&](const std::string& name, const std::function<void(const fs::path&)>& edit) {
        const fs::path contents = deep / name / "contents";
        fs::create_directories(contents.parent_path());
        fs::copy(sample, contents, fs::copy_options::recursive);
        edit(contents / "zavra.xml");
        return contents.string();
    };
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = document;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string good = package("good", [](const fs::path&) {});
    WriteBytes(deep / "a-file", "not a folder");

    struct Row {
        std::string name;
        std::vector<std::string> viewer;   // the program's arguments
        std::vector<std::string> harness;  // the harness's, before the output folder
        int status;
        std::string reason;  // the start of the reason both give (3 and 4)
        std::map<std::string, std::string> env = {};
    };
    const auto packageRow = [](std::string name, const std::string& path, int status, std::string reason) {
        return Row{std::move(name), {path}, {path}, status, std::move(reason)};
    };
    std::vector<Row> rows = {
        {"two packages", {good, good}, {good, good}, 2, ""},
        {"an unknown option", {"--frobnicate", good}, {"--frobnicate", good}, 2, ""},
        {"an empty path", {""}, {""}, 2, ""},
        packageRow("no folder", (deep / "nowhere/contents").string(), 3, "no package folder at "),
        packageRow("a file in the folder's place", (deep / "a-file").string(), 3, (deep / "a-file").string()),
        packageRow("no document", package("no-document", [](const fs::path& xml) { fs::remove(xml); }), 3,
                   "the package "),
        packageRow("an empty document", package("empty", [](const fs::path& xml) { WriteBytes(xml, ""); }), 3,
                   "the document "),
        packageRow("a folder in the document's place", package("folder",
                                                               [](const fs::path& xml) {
                                                                   fs::remove(xml);
                                                                   fs::create_directory(xml);
                                                               }),
                   3, "the document "),
        packageRow("a pipe in the document's place", package("pipe",
                                                             [](const fs::path& xml) {
                                                                 fs::remove(xml);
                                                                 ::mkfifo(xml.c_str(), 0600);
                                                             }),
                   3, "the document "),
        packageRow("a document that cannot be opened (a link to itself)", package("loop",
                                                                                  [](const fs::path& xml) {
                                                                                      fs::remove(xml);
                                                                                      fs::create_symlink(
                                                                                          xml.filename(), xml);
                                                                                  }),
                   3, "the document "),
        packageRow("half a document", package("half",
                                              [&](const fs::path& xml) {
                                                  WriteBytes(xml, document.substr(0, document.size() / 2));
                                              }),
                   4, "the viewer refused the document "),
        packageRow("a type without a navigation system", package("slideshow",
                                                                 [&](const fs::path& xml) {
                                                                     WriteBytes(xml, replaced(
                                                                         "value=\"converted-from-core\"",
                                                                         "value=\"slideshow\""));
                                                                 }),
                   4, "the viewer refused the document "),
    };
    // Permissions do not hold the superuser back.
    if (::geteuid() != 0) {
        rows.push_back(packageRow("an unreadable document",
                                  package("unreadable", [](const fs::path& xml) { ::chmod(xml.c_str(), 0); }), 3,
                                  "the document "));
    }
    // No OpenGL for either program: no EGL vendor, and SDL made to take its
    // OpenGL through EGL. Without a display the program ends for that.
    Row nothingToDrawWith = packageRow("nothing to draw with", good, 5, "");
    nothingToDrawWith.env = {{"SDL_VIDEO_X11_FORCE_EGL", "1"}, {"__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json"}};
    rows.push_back(nothingToDrawWith);

    const fs::path user = folder / "user";
    const auto freshUserFolders = [&] {
        fs::remove_all(user);
        for (const char* name : {"home", "tmp", "run"}) fs::create_directories(user / name);
        fs::permissions(user / "run", fs::perms::owner_all);
    };
    const std::map<std::string, std::string> base = {
        {"HOME", user / "home"},
        {"XDG_DATA_HOME", user / "home/.local/share"},
        {"XDG_CACHE_HOME", user / "home/.cache"},
        {"XDG_CONFIG_HOME", user / "home/.config"},
        {"XDG_STATE_HOME", user / "home/.local/state"},
        {"XDG_RUNTIME_DIR", user / "run"},
        {"TMPDIR", user / "tmp"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"SDL_VIDEODRIVER", ""},
        {"WAYLAND_DISPLAY", ""},
    };
    const auto leftOver = [&] { return ListBelow(user / "home") + ListBelow(user / "tmp") + ListBelow(user / "run"); };

    // How each box is put away, in turn.
    enum class Close { Button, Term, Interrupt };
    int boxes = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (Screen& screen : screens) {
            SCOPED_TRACE(screen.name);
            std::map<std::string, std::string> env = base;
            env["DISPLAY"] = screen.display;
            for (const auto& [name, value] : row.env) env[name] = value;

            // The harness: no output folder is made for a refusal before
            // the engine (2 to 4).
            freshUserFolders();
            const std::string output = folder / "harness-out";
            fs::remove_all(output);
            std::vector<std::string> harnessArguments = row.harness;
            harnessArguments.push_back(output);
            const HarnessAnswer harness = RunHarness(harnessArguments, env, folder / "harness");
            EXPECT_EQ(harness.status, row.status) << harness.stderrText;
            if (!row.reason.empty()) {
                EXPECT_EQ(harness.reason.rfind(row.reason, 0), 0u) << harness.stderrText;
            }
            if (row.status < 5) {
                EXPECT_FALSE(fs::exists(output)) << "the harness made its output folder";
            }
            EXPECT_EQ(leftOver(), "") << "left by the harness";

            // The program.
            freshUserFolders();
            std::vector<std::string> argv = {folder / "show/zavra-viewer"};
            argv.insert(argv.end(), row.viewer.begin(), row.viewer.end());
            Program program(argv, env, folder / "refused");
            ASSERT_TRUE(program.Started());
            const bool boxed = !screen.display.empty() && row.status >= 3;
            if (boxed) {
                const std::map<std::string, std::string> x = {{"DISPLAY", screen.display}};
                std::optional<std::string> box;
                std::optional<std::string> canvas;
                WaitUntil(
                    [&] {
                        const auto tree = RunTool({kXwininfo, "-root", "-children"}, x);
                        if (!tree) return false;
                        const auto id = [&](const std::string& title) -> std::optional<std::string> {
                            const size_t at = tree->find(" \"" + title + "\":");
                            const size_t start = at == std::string::npos ? at : tree->rfind("0x", at);
                            if (start == std::string::npos) return std::nullopt;
                            return std::to_string(std::stoul(tree->substr(start, at - start), nullptr, 16));
                        };
                        box = id("Error");
                        canvas = id("Zavra");
                        return box.has_value();
                    },
                    kStartLimit);
                ASSERT_TRUE(box) << program.Stdout() << program.Stderr();
                // No window of the presentation stands behind the message.
                if (canvas) {
                    const auto state = RunTool({kXwininfo, "-id", *canvas}, x);
                    ASSERT_TRUE(state);
                    EXPECT_EQ(state->find("IsViewable"), std::string::npos) << *state;
                }
                const auto info = RunTool({kXwininfo, "-id", *box}, x);
                ASSERT_TRUE(info);
                const auto g = GeometryOf(*info);
                ASSERT_TRUE(g) << *info;
                std::printf("%s, %s: box %dx%d at %d,%d\n", row.name.c_str(), screen.name.c_str(), g->width,
                            g->height, g->x, g->y);
                EXPECT_GE(g->x, 0);
                EXPECT_GE(g->y, 0);
                EXPECT_LE(g->x + g->width, screen.width) << "the box reaches past the screen's right edge";
                EXPECT_LE(g->y + g->height, screen.height) << "the box reaches past the screen's lower edge";
                EXPECT_FALSE(program.WaitForExit(std::chrono::milliseconds(500))) << "waits for the user";

                const Close close = Close(boxes++ % 3);
                const auto asked = Clock::now();
                if (close == Close::Button) {
                    ASSERT_TRUE(RunTool({kXdotool, "windowfocus", *box, "key", "Return"}, x));
                } else {
                    program.Signal(close == Close::Term ? SIGTERM : SIGINT);
                }
                EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), row.status) << program.Stdout();
                EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5)) << "ends at once";
                const auto tree = RunTool({kXwininfo, "-root", "-children"}, x);
                ASSERT_TRUE(tree);
                EXPECT_EQ(tree->find("\"Error\""), std::string::npos) << "the box has gone";
            } else {
                EXPECT_EQ(program.WaitForExit(kStartLimit), row.status) << program.Stdout() << program.Stderr();
            }
            EXPECT_EQ(leftOver(), "") << "left by the program";

            // The reason, as the program's log keeps it: the harness's
            // reason in the program's sentence, naming what it tried to open.
            if (!row.reason.empty()) {
                const std::string tag = "ERROR\tzavra_log:shell\t";
                const std::string out = program.Stdout();
                const size_t at = out.find(tag + "The presentation cannot be shown: ");
                ASSERT_NE(at, std::string::npos) << out;
                const size_t start = at + tag.size();
                const std::string message = out.substr(start, out.find('\n', start) - start);
                EXPECT_EQ(message, "The presentation cannot be shown: " + harness.reason + ".");
                EXPECT_NE(message.find(row.viewer[0]), std::string::npos) << "names what it tried to open";
                if (screen.display.empty()) {
                    EXPECT_NE(program.Stderr().find("Error: " + message + "\n"), std::string::npos)
                        << program.Stderr();
                }
            } else if (row.status == 2) {
                EXPECT_NE(program.Stderr().find("usage: zavra-viewer [package folder]"), std::string::npos);
                EXPECT_NE(harness.stderrText.find("usage: zavra-harness"), std::string::npos);
            }
        }
    }
    EXPECT_GE(boxes, 20);
}

}  // namespace zavra_viewer_program_test
}  // namespace zavra::test
