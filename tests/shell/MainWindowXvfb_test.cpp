// The whole window under a real X server: the main window program opens the
// classic sample package, xdotool sends it keys, clicks and the wheel, and
// ImageMagick's import takes screenshots whose pixels are checked against
// the shell's colours (the bars) and the sample document's own colours (the
// presentation). The program reports the shell's notifications on stdout.
// Skipped only when Xvfb, xdotool or import is not installed.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/ZVColors.h"
#include "shell/ZVNavigationBarView.h"
#include "tests/TestPaths.h"
#include "tests/foundation/Sanitized.h"
#include "tests/foundation/TestFolder.h"
#include "tests/platform/linux/XvfbServer.h"

extern char** environ;

namespace zavra::shell {
namespace main_window_xvfb_test {

using namespace std::chrono_literals;

// The window the program opens (points, scale 1 under Xvfb).
constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct RGB {
    int r = 0, g = 0, b = 0;
    bool operator==(const RGB&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RGB& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

RGB FromShell(const ZVColor& c) {
    return RGB{int(c.red * 255 + 0.5), int(c.green * 255 + 0.5), int(c.blue * 255 + 0.5)};
}

bool Near(const RGB& a, const RGB& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The screen as import sees it: raw 8-bit RGB, rows from the top.
struct Screenshot {
    int width = 0;
    std::vector<uint8_t> rgb;
    RGB At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width) return RGB{-1, -1, -1};
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return i + 2 < rgb.size() ? RGB{rgb[i], rgb[i + 1], rgb[i + 2]} : RGB{-1, -1, -1};
    }
};

class MainWindowXvfbTest : public ::testing::Test {
protected:
    explicit MainWindowXvfbTest(int screenWidth = 1024, int screenHeight = 768)
        : kScreenWidth(screenWidth), kScreenHeight(screenHeight) {}

    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"}) {
            if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
        }
        if (!test::XvfbServer::Available()) GTEST_SKIP() << "Xvfb is not installed";
        const auto display = server.Start(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
        ASSERT_TRUE(display.has_value()) << "Xvfb did not start";
        display_ = *display;
        const std::filesystem::path build = std::filesystem::path(test::TestBinaryDir()) / ".." / "..";
        const std::string program = std::string(test::TestBinaryDir()) + "/main_window_program";
        const std::string package = (build / "samples" / "classic" / "contents").string();
        const std::string resources = (build / "app" / "engine_resources").string();
        ASSERT_TRUE(std::filesystem::exists(package + "/zavra.xml")) << "build the sample_packages target";
        output_ = folder / "program.out";
        const std::string work = folder / "work";

        std::vector<std::string> env = {"DISPLAY=" + display_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                        "HOME=" + std::string(folder / "home")};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("SDL_", 0) != 0 && entry.rfind("HOME=", 0) != 0) {
                env.push_back(entry);
            }
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const char* argv[] = {program.c_str(), package.c_str(), resources.c_str(), work.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), envp.data()),
                  0);
        posix_spawn_file_actions_destroy(&actions);

        ASSERT_TRUE(WaitFor("loaded ", 120s)) << Output();
        pathLength_ = std::stoi(LineStartingWith("loaded ").substr(7));
        window_ = Xdo("search --sync --name \"Zavra sample\" | head -1");
        ASSERT_FALSE(window_.empty());
        // Keys go to the window whatever the pointer does.
        Xdo("windowfocus --sync " + window_);
        ReadGeometry();
    }

    // Where the window is on the screen, and its size.
    void ReadGeometry() {
        std::istringstream geometry(Xdo("getwindowgeometry --shell " + window_));
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("X=", 0) == 0) left_ = std::stoi(line.substr(2));
            if (line.rfind("Y=", 0) == 0) top_ = std::stoi(line.substr(2));
            if (line.rfind("WIDTH=", 0) == 0) windowWidth_ = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0) windowHeight_ = std::stoi(line.substr(7));
        }
    }

    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    std::string Output() const {
        std::ifstream in(output_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string LineStartingWith(const std::string& start) const {
        std::istringstream lines(Output());
        std::string found;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(start, 0) == 0) found = line;
        }
        return found;
    }
    // Lines equal to `line`, or starting with it.
    size_t Count(const std::string& line, bool prefix = false) const {
        std::istringstream lines(Output());
        size_t n = 0;
        for (std::string l; std::getline(lines, l);) n += prefix ? l.rfind(line, 0) == 0 : l == line;
        return n;
    }
    // Waits until a line starts with `start` (beyond `skip` such lines).
    bool WaitFor(const std::string& start, std::chrono::milliseconds limit = 20s, size_t skip = 0) const {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::istringstream lines(Output());
            size_t n = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line.rfind(start, 0) == 0 && ++n > skip) return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    std::string Run(const std::string& command) const {
        const std::string full = "DISPLAY=" + display_ + " " + command;
        FILE* pipe = ::popen(full.c_str(), "r");
        if (pipe == nullptr) return {};
        std::string out;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    std::string Xdo(const std::string& args) const { return Run("xdotool " + args); }
    void Key(const std::string& key) const { Xdo("key --window " + window_ + " " + key); }
    // Window points to screen pixels.
    void MoveTo(int x, int y) const { Xdo("mousemove " + std::to_string(left_ + x) + " " + std::to_string(top_ + y)); }
    void ClickAt(int x, int y, int button = 1) const {
        MoveTo(x, y);
        Xdo("click " + std::to_string(button));
    }
    Screenshot Shot() const {
        const std::string file = folder / "screen.rgb";
        Run("import -window root -depth 8 rgb:" + file);
        Screenshot shot;
        shot.width = kScreenWidth;
        std::ifstream in(file, std::ios::binary);
        shot.rgb.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(shot.rgb.size(), size_t(kScreenWidth) * kScreenHeight * 3);
        return shot;
    }
    RGB InWindow(const Screenshot& shot, int x, int y) const { return shot.At(left_ + x, top_ + y); }
    // How many pixels of the canvas (above the bars) differ between two shots.
    size_t CanvasChange(const Screenshot& a, const Screenshot& b) const {
        size_t changed = 0;
        for (int y = 0; y < kHeight - 80; y += 4) {
            for (int x = 0; x < kWidth; x += 4) changed += !Near(InWindow(a, x, y), InWindow(b, x, y), 8);
        }
        return changed;
    }
    // The camera's flights last about a second; frames then stay still.
    void Settle() const { std::this_thread::sleep_for(2500ms); }

    const int kScreenWidth;
    const int kScreenHeight;
    test::XvfbServer server;
    test::TestFolder folder;
    std::string display_;
    std::string output_;
    pid_t pid_ = -1;
    std::string window_;
    int left_ = 0;
    int top_ = 0;
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    int pathLength_ = 0;
};

TEST_F(MainWindowXvfbTest, KeysClicksAndTheWheelMoveThePresentationUnderItsBars) {
    MoveTo(400, 150);  // over the canvas, away from the lower zone
    Settle();
    const Screenshot first = Shot();
    // The navigation bar in its colour, below its icons and border lines.
    const RGB bar = FromShell(ZVColors::NavigationBarBackgroundColor());
    for (int x : {120, 260, 560, 700}) EXPECT_EQ(InWindow(first, x, kHeight - 3), bar) << "x " << x;
    // The collapsed seek bar: a hairline track in the border colour along
    // the bar's top, below its own border line.
    EXPECT_EQ(InWindow(first, 400, kHeight - int(ZVNavigationBarView::kHeight) + 1),
              FromShell(ZVColors::NavigationBarBorderColor()));
    // The first step frames the intro frame: its fill (#F4F7FB in the
    // sample document) fills the canvas beside the title.
    EXPECT_TRUE(Near(InWindow(first, 120, 300), RGB{0xF4, 0xF7, 0xFB})) << InWindow(first, 120, 300);

    // Right and left arrows step forward and back.
    Key("Right");
    ASSERT_TRUE(WaitFor("step 1")) << Output();
    EXPECT_TRUE(WaitFor("right key")) << Output();
    Settle();
    const Screenshot second = Shot();
    EXPECT_GT(CanvasChange(first, second), 500u) << "the camera moved to the next step";
    Key("Left");
    ASSERT_TRUE(WaitFor("step 0")) << Output();

    // The next and previous buttons do the same.
    const double centreLeft = (kWidth - 5 * ZVNavigationBarView::kButtonWidth) / 2;
    const int buttonY = kHeight - int(ZVNavigationBarView::kHeight / 2);
    ClickAt(int(centreLeft + 4.5 * ZVNavigationBarView::kButtonWidth), buttonY);
    ASSERT_TRUE(WaitFor("next button")) << Output();
    ASSERT_TRUE(WaitFor("step 1", 20s, 1)) << Output();
    // The pointer rests in the lower zone: the seek bar is expanded, and
    // its filled part up to the step's knob is in the seek-bar colour.
    Settle();
    const Screenshot expanded = Shot();
    const double knobMin = 13, knobMax = kWidth - 13;
    const int knobX = int(knobMin + (knobMax - knobMin) / (pathLength_ - 1));
    const int barY = kHeight - int(ZVNavigationBarView::kHeight) - 5;
    EXPECT_EQ(InWindow(expanded, knobX - 20, barY), FromShell(ZVColors::SeekBarColor())) << "knob at " << knobX;
    EXPECT_EQ(InWindow(expanded, knobX + 30, barY), FromShell(ZVColors::NavigationBarBorderColor()));
    ClickAt(int(centreLeft + 0.5 * ZVNavigationBarView::kButtonWidth), buttonY);
    ASSERT_TRUE(WaitFor("previous button")) << Output();
    ASSERT_TRUE(WaitFor("step 0", 20s, 1)) << Output();

    // The seek bar jumps to the step picked.
    const int third = int(knobMin + (knobMax - knobMin) * 3 / (pathLength_ - 1));
    ClickAt(third, barY);
    ASSERT_TRUE(WaitFor("step 3")) << Output();

    // The wheel over the canvas zooms.
    MoveTo(400, 250);
    Settle();
    const Screenshot before = Shot();
    for (int i = 0; i < 3; ++i) Xdo("click 4");
    ASSERT_TRUE(WaitFor("wheel")) << Output();
    Settle();
    EXPECT_GT(CanvasChange(before, Shot()), 500u) << "the wheel zoomed the canvas";

    // The media station's video, clicked where its thumbnail shows its play
    // sign, plays over the canvas: the window shows the movie's frames as
    // ffmpeg decodes them (scaled to the window's width, letterboxed), and
    // the seek bar goes while it shows.
    const int media = int(knobMin + (knobMax - knobMin) * 8 / (pathLength_ - 1));
    // The pointer comes from the canvas, where the seek bar lies collapsed:
    // it is clicked once it has grown back under the pointer.
    MoveTo(media, barY);
    Settle();
    Xdo("click 1");
    ASSERT_TRUE(WaitFor("step 8")) << Output();
    MoveTo(400, 250);
    Settle();
    ClickAt(300, 277);
    const std::string clip = (std::filesystem::path(test::TestBinaryDir()) / ".." / ".." / "samples" / "classic" /
                              "contents" / "videos" / "clip.mp4")
                                 .string();
    const int pictureHeight = kWidth * 270 / 480;
    const std::string frame = folder / "frame.rgb";
    ASSERT_EQ(Run("ffmpeg -v error -y -ss 0.5 -i " + clip + " -frames:v 1 -vf scale=" + std::to_string(kWidth) + ":" +
                  std::to_string(pictureHeight) + " -f rawvideo -pix_fmt rgb24 " + frame + " && echo ok"),
              "ok");
    std::ifstream in(frame, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(expected.size(), size_t(kWidth) * pictureHeight * 3);
    // The video covers the canvas, above the navigation bar.
    const int pictureTop = (kHeight - int(ZVNavigationBarView::kHeight) - pictureHeight) / 2;
    // The mean difference per channel between the shown picture and
    // ffmpeg's frame; the test pattern is the same in every frame but for
    // its small counter, so any frame of the movie matches.
    auto pictureDifference = [&](const Screenshot& shot) {
        double difference = 0;
        size_t samples = 0;
        for (int y = 4; y < pictureHeight - 4; y += 3) {
            for (int x = 4; x < kWidth - 4; x += 3) {
                const RGB shown = InWindow(shot, x, pictureTop + y);
                const size_t i = (size_t(y) * kWidth + size_t(x)) * 3;
                difference += std::abs(shown.r - uint8_t(expected[i])) + std::abs(shown.g - uint8_t(expected[i + 1])) +
                              std::abs(shown.b - uint8_t(expected[i + 2]));
                samples += 3;
            }
        }
        return difference / double(samples);
    };
    // The movie starts once its player has decoded its first frame (a
    // sanitizer on a loaded machine can take many times as long).
    Screenshot video = Shot();
    double difference = pictureDifference(video);
    for (auto deadline = std::chrono::steady_clock::now() + 20s * test::kSanitizerSlowdown;
         difference >= 12.0 && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(250ms);
        video = Shot();
        difference = pictureDifference(video);
    }
    EXPECT_LT(difference, 12.0) << "the movie's picture fills the canvas";
    // The movie moves: the pattern's colour band scrolls and its counter
    // counts from picture to picture.
    size_t change = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 2s * test::kSanitizerSlowdown;
         change <= 100u && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        change = CanvasChange(video, Shot());
    }
    EXPECT_GT(change, 100u) << "the movie's pictures follow one another";
    EXPECT_EQ(InWindow(video, 400, pictureTop / 2), (RGB{0, 0, 0})) << "black above the letterboxed picture";
    EXPECT_NE(InWindow(video, 400, kHeight - int(ZVNavigationBarView::kHeight) + 1),
              FromShell(ZVColors::NavigationBarBorderColor()))
        << "no seek bar while a video shows";
    // A key puts the video away and shows the canvas again.
    Key("space");
    std::this_thread::sleep_for(1s);
    EXPECT_GT(CanvasChange(video, Shot()), 500u) << "the canvas is back";
}

TEST_F(MainWindowXvfbTest, EscapeLeavesFullScreenButNeverQuitsResizesSurviveFocusAndClosingStopsCleanly) {
    Key("Escape");
    Key("Right");
    ASSERT_TRUE(WaitFor("step 1")) << "still running after Escape: " << Output();
    EXPECT_EQ(Count("terminating"), 0u);

    Key("F11");
    ASSERT_TRUE(WaitFor("full screen")) << Output();
    std::this_thread::sleep_for(1s);
    const std::string full = Xdo("getwindowgeometry " + window_);
    EXPECT_NE(full.find(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight)), std::string::npos)
        << full;
    Key("Escape");
    ASSERT_TRUE(WaitFor("windowed")) << Output();
    std::this_thread::sleep_for(1s);
    const std::string windowed = Xdo("getwindowgeometry " + window_);
    EXPECT_NE(windowed.find(std::to_string(kWidth) + "x" + std::to_string(kHeight)), std::string::npos) << windowed;

    // A smaller window lays its bars out along its new bottom edge.
    Xdo("windowsize --sync " + window_ + " 640 480");
    std::this_thread::sleep_for(1500ms);
    const Screenshot small = Shot();
    const RGB bar = FromShell(ZVColors::NavigationBarBackgroundColor());
    for (int x : {120, 200, 600}) EXPECT_EQ(InWindow(small, x, 480 - 3), bar) << "x " << x;
    EXPECT_NE(InWindow(small, 120, 600 - 3), bar) << "nothing of the bar where the old bottom was";

    // A key held while the window loses the focus to another window does
    // not stay down: its repeats stop, and the window takes keys again when
    // the focus comes back.
    if (access("/usr/bin/xmessage", X_OK) == 0) {
        const std::string other = Run("xmessage -geometry +0+0 other >/dev/null 2>&1 & echo $!");
        const std::string otherWindow = Xdo("search --sync --name xmessage");
        Xdo("windowfocus --sync " + window_);
        Xdo("keydown --window " + window_ + " Right");
        std::this_thread::sleep_for(1500ms);
        Xdo("windowfocus --sync " + otherWindow);
        std::this_thread::sleep_for(500ms);
        const size_t held = Count("step", true);
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(Count("step", true), held) << "no repeats once the focus is gone";
        Xdo("keyup Right");
        Xdo("windowfocus --sync " + window_);
        Key("Left");
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(Count("step", true), held + 1) << Output();
        kill(std::stoi(other), SIGTERM);
    }

    // Closing ends the loop, stops the viewer and leaves the program.
    kill(pid_, SIGTERM);
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && waitpid(pid_, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(100ms);
    }
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << Output();
    EXPECT_EQ(Count("terminating"), 1u);
    EXPECT_EQ(Count("stopped"), 1u);
}

// A screen of 1280 x 800, where full screen leaves the 16:9 sample a
// letterbox of its own.
class MainWindowLayoutXvfbTest : public MainWindowXvfbTest {
protected:
    MainWindowLayoutXvfbTest() : MainWindowXvfbTest(1280, 800) {}
};

// The canvas lies above the navigation bar in any window and in full
// screen: the document's 16:9 letterbox (or pillarbox) is centred in it,
// its bands of equal width, and the package's logo shows whole, 10 points
// from the left and 13 above the canvas's lower edge, every pixel of it as
// the logo's picture has it.
TEST_F(MainWindowLayoutXvfbTest, TheLetterboxIsCentredAboveTheBarAndTheLogoShowsWhole) {
    if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick's convert is not installed";
    // The logo's pixels, as ImageMagick decodes the package's picture.
    const std::filesystem::path package =
        std::filesystem::path(test::TestBinaryDir()) / ".." / ".." / "samples" / "classic" / "contents";
    const std::string logoFile = folder / "logo.rgba";
    ASSERT_EQ(Run("convert " + (package / "images" / "logo.png").string() + " -depth 8 rgba:" + logoFile +
                  " && identify -format %wx%h " + (package / "images" / "logo.png").string()),
              "200x80");
    std::ifstream logoIn(logoFile, std::ios::binary);
    const std::string logo((std::istreambuf_iterator<char>(logoIn)), {});
    constexpr int kLogoWidth = 200;
    constexpr int kLogoHeight = 80;
    ASSERT_EQ(logo.size(), size_t(kLogoWidth) * kLogoHeight * 4);

    struct Layout {
        const char* name;
        std::function<void()> arrange;
        int width, height;  // the window's expected size
    };
    const Layout layouts[] = {
        {"the opening window", [] {}, kWidth, kHeight},
        {"a wide window", [this] { Xdo("windowsize --sync " + window_ + " 1000 500"); }, 1000, 500},
        {"full screen",
         [this] {
             Key("F11");
             ASSERT_TRUE(WaitFor("full screen")) << Output();
         },
         kScreenWidth, kScreenHeight},
    };
    MoveTo(400, 100);  // over the canvas, away from the lower zone
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        layout.arrange();
        Settle();
        ReadGeometry();
        ASSERT_EQ(windowWidth_, layout.width);
        ASSERT_EQ(windowHeight_, layout.height);
        const Screenshot shot = Shot();
        const int canvasHeight = layout.height - int(ZVNavigationBarView::kHeight);
        // The navigation bar lies below the canvas.
        EXPECT_EQ(InWindow(shot, layout.width - 20, canvasHeight + 40),
                  FromShell(ZVColors::NavigationBarBackgroundColor()));

        // The 16:9 fit of the canvas: bands above and below, or beside.
        const bool letterbox = layout.width * 9 <= canvasHeight * 16;
        const int fitted = letterbox ? layout.width * 9 / 16 : canvasHeight * 16 / 9;
        const int band = ((letterbox ? canvasHeight : layout.width) - fitted) / 2;
        ASSERT_GT(band, 10) << "each layout leaves bands to measure";
        auto black = [&](int x, int y) { return Near(InWindow(shot, x, y), RGB{0, 0, 0}, 2); };
        // Black runs from each edge of the canvas at its middle, the lowest
        // row too: the collapsed seek bar lies below the canvas.
        auto run = [&](int x, int y, int dx, int dy) {
            int n = 0;
            while (x >= 0 && y >= 0 && x < layout.width && y < canvasHeight && black(x, y)) x += dx, y += dy, ++n;
            return n;
        };
        if (letterbox) {
            const int top = run(layout.width / 2, 0, 0, 1);
            const int bottom = run(layout.width / 2, canvasHeight - 1, 0, -1);
            EXPECT_EQ(top, band);
            EXPECT_EQ(bottom, canvasHeight - fitted - band);
        } else {
            const int left = run(0, canvasHeight / 3, 1, 0);
            const int right = run(layout.width - 1, canvasHeight / 3, -1, 0);
            EXPECT_EQ(left, band);
            EXPECT_EQ(right, layout.width - fitted - band);
        }

        // Every pixel of the logo, where the picture puts it: the texture's
        // filtering may blend a pixel with its neighbours, so what shows lies
        // between the colours of the pixels around it in the picture, give or
        // take what their translucency lets the unknown ground below add.
        // Pixels beside the transparent corners are left out.
        const int logoLeft = 10;
        const int logoTop = canvasHeight - 13 - kLogoHeight;
        auto pixel = [&](int x, int y, int channel) { return int(uint8_t(logo[(size_t(y) * kLogoWidth + x) * 4 + channel])); };
        int checked = 0;
        int wrong = 0;
        for (int y = 0; y < kLogoHeight; ++y) {
            for (int x = 0; x < kLogoWidth; ++x) {
                int low[3] = {255, 255, 255}, high[3] = {0, 0, 0}, alpha = 255;
                for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kLogoHeight - 1); ++ny) {
                    for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kLogoWidth - 1); ++nx) {
                        alpha = std::min(alpha, pixel(nx, ny, 3));
                        for (int c = 0; c < 3; ++c) {
                            low[c] = std::min(low[c], pixel(nx, ny, c));
                            high[c] = std::max(high[c], pixel(nx, ny, c));
                        }
                    }
                }
                if (alpha == 0) continue;
                ++checked;
                const RGB shown = InWindow(shot, logoLeft + x, logoTop + y);
                const int shownChannels[3] = {shown.r, shown.g, shown.b};
                const int slack = 4 + (255 - alpha);
                bool inside = true;
                for (int c = 0; c < 3; ++c) inside &= shownChannels[c] >= low[c] - slack && shownChannels[c] <= high[c] + slack;
                if (!inside && ++wrong <= 5) {
                    ADD_FAILURE() << "logo pixel " << x << ", " << y << " shows " << shown << ", not between ("
                                  << low[0] << ", " << low[1] << ", " << low[2] << ") and (" << high[0] << ", "
                                  << high[1] << ", " << high[2] << ")";
                }
            }
        }
        EXPECT_GT(checked, kLogoWidth * kLogoHeight * 9 / 10);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace main_window_xvfb_test
}  // namespace zavra::shell
