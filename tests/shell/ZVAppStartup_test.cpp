// Start-up's folders, the single-instance lock and the shared device id,
// with real processes (fork) contending for the same files.

#include "shell/ZVAppStartup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/foundation/TestFolder.h"
#include "tests/shell/StartupTestSupport.h"

namespace zavra::shell {
namespace zvapp_startup_test {

namespace fs = std::filesystem;
using test::Answer;
using test::Child;
using test::Finish;
using test::Go;
using test::Homes;
using test::ModeOf;
using test::StartChild;
using test::TestFolder;

// Turns the result into text, because a child process can answer its parent only with bytes
// through the pipe.
const char* Name(InstanceLock lock) {
    switch (lock) {
        case InstanceLock::Taken: return "taken";
        case InstanceLock::HeldElsewhere: return "held";
        case InstanceLock::Unavailable: return "unavailable";
    }
    return "?";
}

// The descriptor is not closed on return, so a lock that was taken lasts until the process ends.
// Call this in a child; in the test process itself the lock would outlive the test.
std::string TryLock(const std::string& folder) {
    int descriptor = -1, error = 0;
    return Name(TakeSingleInstanceLock(folder, descriptor, error));
}

TEST(AppStartupTest, PackageFoldersLieInTheUsersOwnFolders) {
    TestFolder folder;
    // Must come before MakePackageFolders, so that the folders are made below the test folder and
    // not in the real home.
    Homes homes(folder);
    const ZVPackageFolders made = MakePackageFolders("/opt/show/contents", "EXPORT-1");
    EXPECT_EQ(made.package, "/opt/show/contents");
    EXPECT_EQ(made.appData, folder / "home/.local/share/org.zavra.viewer/EXPORT-1");
    EXPECT_EQ(made.cache, folder / "home/.cache/org.zavra.viewer/EXPORT-1");
    EXPECT_EQ(made.logging, made.appData + "/logging");
    for (const std::string& created : {made.appData, made.cache, made.temporary}) {
        EXPECT_TRUE(fs::is_directory(created)) << created;
    }
    // The temporary folder sits in a folder of this user that nobody else
    // may enter, never directly below the shared one.
    EXPECT_EQ(fs::path(made.temporary).filename(), "EXPORT-1");
    const std::string parent = fs::path(made.temporary).parent_path().string();
    EXPECT_NE(parent, folder / "tmp");
    // 077 masks the rights of group and others: 0700 leaves 0, while 0755 would leave 055 and
    // fail.
    EXPECT_EQ(ModeOf(parent) & 077, 0u) << parent;
    EXPECT_EQ(ModeOf(made.temporary) & 077, 0u);
}

TEST(AppStartupTest, PackageFolderIsGivenOrBesideTheProgram) {
    // Without a given folder, the program's own name is replaced by "contents". A given absolute
    // path keeps its trailing slash but loses "..", and a relative one is resolved against the
    // current folder.
    EXPECT_EQ(PackageFolderFor("/opt/show/zavra", std::nullopt), "/opt/show/contents");
    EXPECT_EQ(PackageFolderFor("/opt/show/zavra", std::string("/data/talk/contents/")), "/data/talk/contents/");
    EXPECT_EQ(PackageFolderFor("/opt/show/zavra", std::string("/data/talk/../x")), "/data/x");
    EXPECT_EQ(PackageFolderFor("/opt/show/zavra", std::string("talk")), (fs::current_path() / "talk").string());
}

TEST(AppStartupTest, OneProcessPerPackage) {
    TestFolder folder;
    fs::create_directories(folder / "a");
    fs::create_directories(folder / "b");
    // Only children take locks, never the parent, so a child forked later inherits no descriptor
    // that holds one. Waiting for the first answer makes sure package a is locked before the
    // second process tries.
    Child first = StartChild([&] { return TryLock(folder / "a"); });
    Go(first);
    EXPECT_EQ(Answer(first), "taken");
    // While the first process holds package a: a second start of a is
    // refused, package b starts.
    Child second = StartChild([&] { return TryLock(folder / "a"); });
    Child other = StartChild([&] { return TryLock(folder / "b"); });
    Go(second);
    Go(other);
    EXPECT_EQ(Answer(second), "held");
    EXPECT_EQ(Answer(other), "taken");
    Finish(second);
    Finish(other);
    // The first child is finished last because it must hold its lock while the others answer.
    // Finish also waits for the process to end, so the third child cannot start trying too early.
    Finish(first);
    // The lock ends with its process.
    Child third = StartChild([&] { return TryLock(folder / "a"); });
    Go(third);
    EXPECT_EQ(Answer(third), "taken");
    Finish(third);
    // The lock file is still there after its holders have ended, so its mere presence does not
    // mean that a copy is running.
    EXPECT_EQ(ModeOf(folder / "a/lock"), 0400u);
}

TEST(AppStartupTest, AnUnusableLockFileIsNotTakenForAnotherCopy) {
    TestFolder folder;
    test::WriteBytes(folder / "file", "x");
    // The folder cannot exist: its parent is a file (as when the data home
    // is read-only and the folder could not be made).
    int descriptor = -1, error = 0;
    // A failure must leave the descriptor at -1 and hand out the error, from which the message is
    // then built. That message has to name the lock file and differ from the one about a running
    // copy.
    const InstanceLock result = TakeSingleInstanceLock(folder / "file/app", descriptor, error);
    EXPECT_EQ(result, InstanceLock::Unavailable);
    EXPECT_EQ(descriptor, -1);
    const std::string message = InstanceLockMessage(result, folder / "file/app", error);
    EXPECT_NE(message, kAlreadyRunningMessage);
    EXPECT_NE(message.find(folder / "file/app/lock"), std::string::npos) << message;
    EXPECT_EQ(InstanceLockMessage(InstanceLock::HeldElsewhere, folder.Path(), 0), "You already have this zavra opened!");
}

TEST(AppStartupTest, DeviceIdIsMadeOnceAndRepaired) {
    const std::string valid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    struct Case {
        const char* name;
        std::optional<std::string> content;  // none: no file
        bool kept;                           // the file's id is returned (upper-cased)
    };
    // Only an exact id of 36 characters is kept, in either case. A line break makes it 37 bytes
    // and two ids make 72, while the moved hyphen keeps the length but breaks the grouping. The
    // last entry passes its length, 4, because the text would otherwise end at the zero byte after
    // two bytes.
    const Case cases[] = {
        {"absent", std::nullopt, false},
        {"empty", std::string(), false},
        {"lower-case id", valid, true},
        {"upper-case id", "0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"id and a line break", valid + "\n", false},
        {"two ids", valid + valid, false},
        {"hyphen moved", "0f8fad5bd-9cb-469f-a165-70867728950e", false},
        {"not hex", "0g8fad5b-d9cb-469f-a165-70867728950e", false},
        {"bytes", std::string("\xff\xfe\0\x01", 4), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string file = folder / "zavra/device_id";
        if (c.content) {
            fs::create_directories(folder / "zavra");
            test::WriteBytes(file, *c.content);
        }
        const std::optional<std::string> id = LoadDeviceId(folder.Path());
        ASSERT_TRUE(id);
        EXPECT_TRUE(IsUuidText(*id));
        for (char ch : *id) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << *id;
        if (c.kept) {
            EXPECT_EQ(*id, "0F8FAD5B-D9CB-469F-A165-70867728950E");
            EXPECT_EQ(test::ReadBytes(file), *c.content);  // left as it was
        } else {
            // The new id must replace the old content entirely: the 72 bytes of two ids shrink to
            // 36, with no tail left over.
            EXPECT_EQ(test::ReadBytes(file), *id);  // 36 bytes, no line break
        }
        // The mode is checked only where LoadDeviceId made the file itself; in the other cases the
        // test wrote it beforehand.
        if (!c.content) {
            EXPECT_EQ(ModeOf(file), 0600u);
        }
        // A second load must give the same id, which shows that the first one was stored and not
        // just returned.
        EXPECT_EQ(LoadDeviceId(folder.Path()), id);
    }
}

TEST(AppStartupTest, ProcessesStartedTogetherShareOneDeviceId) {
    TestFolder folder;
    std::vector<Child> children;
    for (int i = 0; i < 8; ++i) {
        // A failed load answers "none", which the id check below rejects even if all eight
        // children fail alike. An id of 36 bytes fits into the 64 that Answer reads.
        children.push_back(StartChild([&] { return LoadDeviceId(folder.Path()).value_or("none"); }));
    }
    // All children are forked and waiting before the first go is sent, so their loads overlap as
    // closely as possible. Sending each go right after its fork would let early children finish
    // before later ones exist.
    for (const Child& child : children) Go(child);
    std::set<std::string> ids;
    for (Child& child : children) {
        ids.insert(Answer(child));
        Finish(child);
    }
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(IsUuidText(*ids.begin())) << *ids.begin();
    EXPECT_EQ(test::ReadBytes(folder / "zavra/device_id"), *ids.begin());
}

TEST(AppStartupTest, DeviceIdFileThatCannotBeOpenedGivesNoId) {
    TestFolder folder;
    test::WriteBytes(folder / "file", "x");
    // A regular file stands where the folder should be, so nothing can be created below it.
    EXPECT_FALSE(LoadDeviceId(folder / "file"));
    // A link in place of the file is not followed.
    fs::create_directories(folder / "home/zavra");
    // The link's target does not exist. Opening the file for creation through the link would make
    // "elsewhere", which the last check rules out.
    fs::create_symlink(folder / "elsewhere", folder / "home/zavra/device_id");
    EXPECT_FALSE(LoadDeviceId(folder / "home"));
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TEST(AppStartupTest, WithoutADisplayTheErrorGoesToStderr) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    // The child changes its environment and redirects its stderr to the pipe; in a separate
    // process neither change reaches the other tests.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("SDL_VIDEODRIVER");
        ::dup2(output[1], 2);
        ShowStartupError(kAlreadyRunningMessage);
        ::_exit(0);
    }
    ::close(output[1]);
    std::string text;
    char buffer[256];
    // Reads until the pipe ends. That end comes only because the parent has closed its own copy of
    // the write end; otherwise this loop would wait forever after the child's exit.
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(output[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(text.find("Error: You already have this zavra opened!\n"), std::string::npos) << text;
}

// A message box is as wide as its longest line: every message is laid out
// in lines that fit a small screen, with the paths it names on lines of
// their own, and loses none of its words.
TEST(AppStartupTest, MessageBoxLinesFitAndKeepThePathsWhole) {
    // Counts characters, not bytes, by skipping UTF-8 continuation bytes (10xxxxxx): the two bytes
    // C3 A9 count as one column.
    const auto columns = [](const std::string& line) {
        size_t count = 0;
        for (const char c : line) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return count;
    };
    // The added line break closes the last line. A text that already ends in one therefore yields
    // an extra empty line, which the check for empty lines below reports.
    const auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        std::string line;
        for (const char c : text + "\n") {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return out;
    };
    // Layout may turn a space into a line break or break inside a long word, so texts are compared
    // without either.
    const auto withoutSpaces = [](std::string text) {
        std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
        return text;
    };
    const std::string deep =
        "/home/someone/presentations-of-the-quarterly-review-for-the-whole-department/kept here with a "
        "rather long name/final/contents";
    // The literal is split before "contents" because a hex escape takes in every hex digit that
    // follows, and "c" is one.
    const std::string unicode = "/srv/\xC3\xA9t\xC3\xA9-" + std::string(70, 'x') + "/\xE2\x80\x94" "contents";
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> paths;
        std::string pathOnItsOwn;  // the path as it stands in the lines, with what clings to it
        size_t lineCount;          // 0: any
    };
    // The path of 130 letters has a full stop clinging to it, so 131 columns take three lines, and
    // the words before it one more: four in all. The long path contains spaces, so breaking at
    // every space would scatter it among the message's words.
    const Case cases[] = {
        {"a short message", kAlreadyRunningMessage, {}, "", 1},
        {"a refused document",
         "The presentation cannot be shown: the viewer refused the document " + deep +
             "/zavra.xml: Zavra could not loaded : XML parse error: 17.",
         {deep, deep + "/zavra.xml"}, deep + "/zavra.xml:", 0},
        {"a package without a document",
         "The presentation cannot be shown: the package " + deep + " holds no document (" + deep + "/zavra.xml).",
         {deep, deep + "/zavra.xml"}, "(" + deep + "/zavra.xml).", 0},
        {"a path in UTF-8", "The presentation cannot be shown: no package folder at " + unicode + ".", {unicode},
         unicode + ".", 0},
        {"a path without slashes to break at", "no package folder at " + std::string(130, 'p') + ".",
         {std::string(130, 'p')}, std::string(130, 'p') + ".", 4},
        {"a word longer than a line", "broken: " + std::string(130, 'w') + " here", {}, "", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = MessageBoxText(c.message, c.paths);
        const std::vector<std::string> laid = lines(text);
        if (c.lineCount != 0) {
            EXPECT_EQ(laid.size(), c.lineCount) << text;
        }
        for (const std::string& line : laid) {
            EXPECT_LE(columns(line), kMessageBoxColumns) << line;
            EXPECT_FALSE(line.empty()) << text;
            // No UTF-8 sequence is cut: a line never starts inside one.
            EXPECT_NE(static_cast<unsigned char>(line[0]) & 0xC0, 0x80) << line;
        }
        EXPECT_EQ(withoutSpaces(text), withoutSpaces(c.message)) << "every word is kept, in order";
        if (!c.pathOnItsOwn.empty()) {
            // Some run of whole lines, joined, is exactly the path.
            bool found = false;
            // Tries each line as the start and joins lines until the path's length is reached.
            // Equality then holds only if the path begins at a line's start and ends at a line's
            // end. Joining adds nothing, so a space inside the path must survive at a break.
            for (size_t first = 0; first < laid.size() && !found; ++first) {
                std::string joined;
                for (size_t i = first; i < laid.size() && joined.size() < c.pathOnItsOwn.size(); ++i) {
                    joined += laid[i];
                }
                found = joined == c.pathOnItsOwn;
            }
            EXPECT_TRUE(found) << text;
        }
    }

    // More lines than a box can hold: the start and the end stay.
    std::string many;
    // The text ends in a line break, yet the last line laid out must be "line39" and not an empty
    // one.
    for (int i = 0; i < 40; ++i) many += "line" + std::to_string(i) + "\n";
    const std::vector<std::string> cut = lines(MessageBoxText(many, {}));
    // Asserted, because the checks below index into the lines.
    ASSERT_EQ(cut.size(), kMessageBoxLines);
    EXPECT_EQ(cut.front(), "line0");
    EXPECT_EQ(cut.back(), "line39");
    // The dots take the place of the dropped lines in the middle: with a limit of 21 lines they
    // would stand at index 10, with ten lines on either side.
    EXPECT_EQ(cut[(kMessageBoxLines - 1) / 2], "...");
}

}  // namespace zvapp_startup_test
}  // namespace zavra::shell
