/*
 * Runs the process-wide file system against real folders and checks its results with the standard
 * library or direct byte reads. The fixture points the roots at a test folder before each test,
 * and a test then names files by root and relative path. GetAbsolutePath shows how such a name
 * resolves, and the other calls show what reading, writing, listing, copying and removing do on
 * disk. Failures are checked by return value, and in several tests also by the log line, which
 * LogCapture must be in place to record before the call. Since the file system object is shared,
 * roots changed inside a test stay changed until Init runs again.
 */
#include "foundation/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/EngineInitParams.h"
#include "foundation/MemoryStream.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace file_system_test {

namespace fs = std::filesystem;

// The process-wide file system with its six roots in folders of this test.
class FileSystemTest : public ::testing::Test {
protected:
    // Runs before each test. The names must stay in the order of the PathRoot values from AppRoot
    // on, because RootFolder finds a folder by that index. The folders exist before Init receives
    // them.
    void SetUp() override {
        const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
        for (size_t i = 0; i < 6; ++i) {
            params_.rootPaths[i] = folder_ / names[i];
            fs::create_directories(params_.rootPaths[i]);
        }
        GetFileSystem().Init(params_);
    }

    // Turns a root into an index by its distance from AppRoot: AppRoot gives 0 and Cache gives 4,
    // the "cache" folder. It is meant for the six roots that SetUp fills, not for None or Current,
    // which have no folder of their own in params_.
    std::string RootFolder(PathRoot root) const {
        return params_.rootPaths[static_cast<size_t>(root) - static_cast<size_t>(PathRoot::AppRoot)];
    }

    test::TestFolder folder_;
    EngineInitParams params_;
    // A reference to the shared object, not a copy, so Init and SetCurrentRoot called through it
    // affect the whole process.
    FileSystem& files_ = GetFileSystem();
};

TEST_F(FileSystemTest, ResolvesPathsUnderTheirRoots) {
    struct Case {
        Path path;
        std::string expected;
    };
    // Doubled and trailing slashes disappear, so "mipmaps//a.png/" ends as "/mipmaps/a.png", and
    // an empty name gives the root with no slash added. Current stands for AppData after Init, and
    // the unnamed root value 12 resolves the same way. None leaves the path as it is.
    const Case cases[] = {
        {Path(PathRoot::Cache, "mipmaps//a.png/"), RootFolder(PathRoot::Cache) + "/mipmaps/a.png"},
        {Path(PathRoot::AppRoot, "x"), RootFolder(PathRoot::AppRoot) + "/x"},
        {Path(PathRoot::Resources, "zavra-viewer.json"), RootFolder(PathRoot::Resources) + "/zavra-viewer.json"},
        {Path(PathRoot::Documents, "d"), RootFolder(PathRoot::Documents) + "/d"},
        {Path(PathRoot::Temporary, "t/u"), RootFolder(PathRoot::Temporary) + "/t/u"},
        {Path(PathRoot::Current, "c"), RootFolder(PathRoot::AppData) + "/c"},
        {Path(static_cast<PathRoot>(12), "c"), RootFolder(PathRoot::AppData) + "/c"},
        {Path(PathRoot::None, "/etc/hosts"), "/etc/hosts"},
        {Path(PathRoot::Cache, ""), RootFolder(PathRoot::Cache)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files_.GetAbsolutePath(c.path), c.expected) << c.path.GetString();
    }
    EXPECT_EQ(files_.GetRoot(PathRoot::Current), Path(PathRoot::None, RootFolder(PathRoot::AppData)));
    // The current root can itself be a rooted path. It resolves through Documents first, so "c"
    // then lands in documents/sub/c.
    files_.SetCurrentRoot(Path(PathRoot::Documents, "sub"));
    EXPECT_EQ(files_.GetAbsolutePath(Path(PathRoot::Current, "c")), RootFolder(PathRoot::Documents) + "/sub/c");
}

TEST_F(FileSystemTest, EmptyRootsTakeThePlatformDefaults) {
    EngineInitParams params;
    // Only index 1, Resources, is given. The other five stay empty and must each come back as an
    // absolute folder, while the given one is kept unchanged.
    params.rootPaths[1] = "/somewhere/resources";
    files_.Init(params);
    EXPECT_EQ(files_.GetRoot(PathRoot::Resources), Path(PathRoot::None, "/somewhere/resources"));
    for (PathRoot root : {PathRoot::AppRoot, PathRoot::Documents, PathRoot::AppData, PathRoot::Cache,
                          PathRoot::Temporary}) {
        const std::string folder = files_.GetRoot(root).GetString();
        EXPECT_FALSE(folder.empty());
        EXPECT_EQ(folder[0], '/');
    }
    const std::string temporary = files_.GetRoot(PathRoot::Temporary).GetString();
    struct stat info {};
    // lstat looks at the entry itself and does not follow a link. A symbolic link standing in for
    // the folder would report its own mode, normally 0777 on Linux, and fail the check below.
    ASSERT_EQ(::lstat(temporary.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. The temporary folder must be
    // open to its owner alone, and that owner must be the current user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::getuid());
}

TEST_F(FileSystemTest, WholeFileWritesAndReads) {
    struct Case {
        Path path;
        std::string content;
    };
    // The contents cover a zero byte inside the data, parents that do not exist yet, an empty file
    // and a larger one. The first string needs its explicit length of 6, or it would end at the
    // leading zero. Its \xFF escape stops before the x, which is not a hex digit.
    const Case cases[] = {
        {Path(PathRoot::Cache, "a.bin"), std::string("\0\x01\xFFxyz", 6)},
        {Path(PathRoot::Temporary, "new/deep/folders/b.txt"), "made the parents"},
        {Path(PathRoot::AppData, "empty"), ""},
        {Path(PathRoot::Cache, "big"), std::string(100000, 'q')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(files_.WriteFile(c.path, c.content.data(), static_cast<int32_t>(c.content.size())),
                  static_cast<int32_t>(c.content.size()));
        EXPECT_EQ(test::ReadBytes(files_.GetAbsolutePath(c.path)), c.content);
        // Starts at a value no read can produce, so the check below proves that ReadFile set the
        // size, also for the empty file, where it must become 0.
        int32_t size = -7;
        std::unique_ptr<char[]> data = files_.ReadFile(c.path, size);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(size, static_cast<int32_t>(c.content.size()));
        EXPECT_EQ(std::string(data.get(), static_cast<size_t>(size)), c.content);
        // The buffer holds one byte more than the reported size, a terminating zero. For the empty
        // file this is data[0], which is why even that read returns a buffer and not null.
        EXPECT_EQ(data[static_cast<size_t>(size)], '\0');
    }
}

TEST_F(FileSystemTest, ReadAndWriteFailures) {
    test::LogCapture log;
    int32_t size = 0;
    EXPECT_EQ(files_.ReadFile(Path(PathRoot::Cache, "missing"), size), nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_EQ(files_.WriteFile(Path(PathRoot::Cache, "null"), nullptr, 4), -1);
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:FileSystemCommon|FileSystemImpl::WriteFile: NULL buffer"));
    // The null buffer is refused before a file is created, so the failed write leaves no empty
    // file behind.
    EXPECT_FALSE(files_.Exists(Path(PathRoot::Cache, "null")));
    // A folder stands where the file should go.
    fs::create_directories(RootFolder(PathRoot::Cache) + "/taken");
    EXPECT_EQ(files_.WriteFile(Path(PathRoot::Cache, "taken"), "x", 1), -1);
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:FileSystemCommon|Failed to open taken for writing\n"));
    EXPECT_EQ(files_.Open(Path(PathRoot::Cache, "x"), 3), nullptr);

    // A (sparse) file too large for the int32 size is refused before any allocation.
    const Path huge(PathRoot::Cache, "huge.bin");
    test::WriteBytes(files_.GetAbsolutePath(huge), "");
    // 3 << 30 is 3221225472 bytes, above the int32 limit of 2147483647. Resizing sets the length
    // without writing the data, so the test stays quick and takes little disk space.
    fs::resize_file(files_.GetAbsolutePath(huge), 3ull << 30);
    // An earlier read already left -1 here. Setting it to 0 makes the check below prove that this
    // read reports the failure itself.
    size = 0;
    EXPECT_EQ(files_.ReadFile(huge, size), nullptr);
    EXPECT_EQ(size, -1);
}

// Names a document or an archive may hand over: whatever they say, nothing is
// read or written outside the named root, and a refusal is logged.
TEST_F(FileSystemTest, RootedNamesNeverLeaveTheirRoot) {
    // Each case has one of three outcomes: refused by the file system class, written under
    // insideName, or, with refused false and insideName empty, passed on and then failed by the
    // system.
    struct Case {
        std::string name;
        bool refused;            // logged as refused, nothing touched
        std::string insideName;  // when written: where it lands under the root
    };
    // Longer than the 255 bytes Linux file systems commonly allow for one name, yet far below the
    // 4096-byte path limit that the 5000-character case exceeds.
    const std::string longName(300, 'n');
    // What counts is the depth reached along the way. "a/../../escaped" goes 1, 0, -1 and is
    // refused, while "a/../inside" goes 1, 0 and lands in "inside". A backslash also separates
    // parts here, and an embedded zero does not hide what follows it; the 17 covers the whole
    // string. Percent signs are not decoded, and a leading slash still means below the root.
    const Case cases[] = {
        {"../escaped", true, ""},
        {"a/../../escaped", true, ""},
        {"./../escaped", true, ""},
        {"..\\escaped", true, ""},
        {"sub/../../../escaped", true, ""},
        {std::string("ok\0/../../escaped", 17), true, ""},
        {std::string(5000, 'x'), true, ""},
        {"%2E%2E/escaped", false, "%2E%2E/escaped"},
        {"/absolute/escaped", false, "absolute/escaped"},
        {"a/../inside", false, "inside"},
        {longName, false, ""},  // the system refuses the name: a clean failure
    };
    const std::string cache = RootFolder(PathRoot::Cache);
    // The target one level above the cache folder, where "../escaped" would land. Its content
    // differs from the "data" being written, so an overwrite would show.
    test::WriteBytes(folder_ / "escaped", "outside");
    for (const Case& c : cases) {
        // Cut to 40 characters, so the 5000-character name does not flood a failure message.
        SCOPED_TRACE(c.name.substr(0, 40));
        test::LogCapture log;
        const Path path(PathRoot::Cache, c.name);
        const int32_t written = files_.WriteFile(path, "data", 4);
        int32_t size = 0;
        std::unique_ptr<char[]> read = files_.ReadFile(path, size);
        if (c.refused) {
            // The empty string is how GetAbsolutePath reports a refusal. The calls below must each
            // fail in their own way for the same path.
            EXPECT_EQ(files_.GetAbsolutePath(path), "");
            EXPECT_EQ(written, -1);
            EXPECT_EQ(read, nullptr);
            EXPECT_FALSE(files_.Exists(path));
            EXPECT_FALSE(files_.MakeDirectories(path));
            EXPECT_FALSE(files_.Remove(path));
            EXPECT_FALSE(files_.Copy(Path(PathRoot::Cache, "x"), path));
            EXPECT_TRUE(files_.ListDirectory(path).empty());
            const bool logged = std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& line) {
                // rfind with start position 0 can match just at the beginning, so this tests for a
                // prefix. The rest of the line may vary with the path.
                return line.rfind("ERROR|zavra_log:FileSystemCommon|FileSystemImpl: refused path", 0) == 0;
            });
            EXPECT_TRUE(logged);
        } else if (!c.insideName.empty()) {
            EXPECT_EQ(written, 4);
            EXPECT_EQ(test::ReadBytes(cache + "/" + c.insideName), "data");
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(size, 4);
        } else {
            EXPECT_EQ(written, -1);
            EXPECT_EQ(read, nullptr);
        }
    }
    // Checked after all cases have run: the outside file is unchanged, and the folder above the
    // roots holds nothing but the six roots and that file.
    EXPECT_EQ(test::ReadBytes(folder_ / "escaped"), "outside");
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(folder_.Path())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"app", "resources", "documents", "appdata", "cache", "temp", "escaped"}));
}

TEST_F(FileSystemTest, ReadingAFolderFailsWithAClearMessage) {
    test::LogCapture log;
    fs::create_directories(RootFolder(PathRoot::Cache) + "/folder");
    int32_t size = 0;
    // On Linux a folder can be opened for reading and fails only when data is read from it, so the
    // folder case needs its own check and message. Open has to refuse it as well, below.
    EXPECT_EQ(files_.ReadFile(Path(PathRoot::Cache, "folder"), size), nullptr);
    EXPECT_EQ(size, -1);
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:FileSystemCommon|FileSystemImpl::ReadFile: cannot read folder: it is a folder"));
    EXPECT_EQ(files_.Open(Path(PathRoot::Cache, "folder"), kFileRead), nullptr);
}

TEST_F(FileSystemTest, OpenModes) {
    const Path path(PathRoot::Cache, "log/append.txt");
    {
        // The "log" folder does not exist yet, so opening for writing has to create it. The inner
        // scopes close each file before the next open, so the data is on disk by then.
        std::unique_ptr<File> file = files_.Open(path, kFileWrite);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Write("one ", 4), 4);
    }
    {
        std::unique_ptr<File> file = files_.Open(path, kFileAppend);
        ASSERT_NE(file, nullptr);
        // Append mode starts at the end of the existing data: the 4 bytes of "one " are kept, and
        // "two" brings the size to 7.
        EXPECT_EQ(file->Tell(), 4);
        file->Write("two", 3);
    }
    std::unique_ptr<File> file = files_.Open(path, kFileRead);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->Size(), 7);
    char buffer[8] = {};
    // Asks for 8 bytes and gets the 7 there are. The zeroed eighth byte then ends the string for
    // the comparison below.
    EXPECT_EQ(file->Read(buffer, 8), 7);
    EXPECT_STREQ(buffer, "one two");
    // Origin 2 counts from the end of the file: 7 - 3 = 4, the start of "two".
    EXPECT_EQ(file->Seek(-3, 2), 4);
    EXPECT_EQ(file->Write("x", 1), 0);  // read-only
}

TEST_F(FileSystemTest, WriteStreamCopiesTheRestOfTheSource) {
    std::string content;
    for (int i = 0; i < 30000; ++i) {
        // The cast wraps, and since 31 is odd the pattern runs through all 256 byte values before
        // it repeats. Zeros and line breaks must therefore pass through unchanged.
        content += static_cast<char>(i * 31);
    }
    MemoryStream source(content.data(), static_cast<int32_t>(content.size()));
    // WriteStream starts at the source's current position and does not rewind, so the first 5
    // bytes must be absent from the file.
    source.Seek(5, kSeekSet);
    EXPECT_TRUE(files_.WriteStream(Path(PathRoot::Temporary, "s/stream.bin"), source));
    EXPECT_EQ(test::ReadBytes(RootFolder(PathRoot::Temporary) + "/s/stream.bin"), content.substr(5));
    fs::create_directories(RootFolder(PathRoot::Temporary) + "/dir");
    EXPECT_FALSE(files_.WriteStream(Path(PathRoot::Temporary, "dir"), source));
}

TEST_F(FileSystemTest, ListDirectoryMatchesTheSystemListing) {
    const std::string base = RootFolder(PathRoot::Documents) + "/list";
    test::WriteBytes(base + "/file.txt", "x");
    test::WriteBytes(base + "/sub/inner", "y");
    fs::create_directories(base + "/empty");
    fs::create_directory_symlink(base + "/sub", base + "/link-to-folder");
    // The standard iterator skips "." and "..", but ListDirectory reports them, so they are added
    // by hand.
    std::set<std::pair<std::string, bool>> expected = {{".", true}, {"..", true}};
    for (const fs::directory_entry& entry : fs::directory_iterator(base)) {
        // is_directory follows links, so the second test is needed to count a link to a folder as
        // not a folder, as ListDirectory does.
        expected.insert({entry.path().filename().string(), entry.is_directory() && !entry.is_symlink()});
    }
    std::set<std::pair<std::string, bool>> listed;
    for (const DirectoryEntry& entry : files_.ListDirectory(Path(PathRoot::Documents, "list"))) {
        listed.insert({entry.name, entry.isDirectory});
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.count({"link-to-folder", false}), 1u);

    test::LogCapture log;
    EXPECT_TRUE(files_.ListDirectory(Path(PathRoot::Documents, "missing")).empty());
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Could not open directory " + RootFolder(PathRoot::Documents) +
                             "/missing"));
}

TEST_F(FileSystemTest, FoldersExistenceRemovalAndRenaming) {
    EXPECT_TRUE(files_.MakeDirectories(Path(PathRoot::Cache, "a/b/c")));
    EXPECT_TRUE(fs::is_directory(RootFolder(PathRoot::Cache) + "/a/b/c"));
    EXPECT_TRUE(files_.MakeDirectories(Path(PathRoot::Cache, "a/b/c")));  // already there
    // Creates the folders up to the last separator and leaves the final name alone, as the two
    // checks below show.
    EXPECT_TRUE(files_.MakeParentDirectories(Path(PathRoot::Cache, "p/q/file")));
    EXPECT_TRUE(fs::is_directory(RootFolder(PathRoot::Cache) + "/p/q"));
    EXPECT_FALSE(fs::exists(RootFolder(PathRoot::Cache) + "/p/q/file"));
    test::WriteBytes(RootFolder(PathRoot::Cache) + "/plain", "x");
    // Beside and below folders that exist, with a trailing separator, below
    // a file (at any depth), and under another root.
    const struct {
        PathRoot root;
        std::string name;
        bool made;
    } cases[] = {
        {PathRoot::Cache, "a/b/d", true},
        {PathRoot::Cache, "a/b/d/e/f", true},
        {PathRoot::Cache, "a/x/y/", true},
        {PathRoot::Cache, "plain/below", false},
        {PathRoot::Cache, "plain/below/deeper", false},
        {PathRoot::Temporary, "t/u", true},
    };
    // The cases build on one another and on the calls above: "a/b" is already there, and "a/b/d"
    // from the first case is the parent in the second. The same value serves both checks, so a
    // false return must also mean that no folder is there.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files_.MakeDirectories(Path(c.root, c.name)), c.made);
        EXPECT_EQ(fs::is_directory(files_.GetAbsolutePath(Path(c.root, c.name))), c.made);
    }
    // The failed attempts to create folders below "plain" must not have replaced the file.
    EXPECT_TRUE(fs::is_regular_file(RootFolder(PathRoot::Cache) + "/plain"));

    const Path from(PathRoot::Cache, "plain");
    const Path to(PathRoot::Temporary, "moved");
    EXPECT_TRUE(files_.Exists(from));
    // Moves the file from one root to another. The second Rename below fails because the source is
    // gone by then.
    EXPECT_TRUE(files_.Rename(from, to));
    EXPECT_FALSE(files_.Exists(from));
    EXPECT_EQ(test::ReadBytes(files_.GetAbsolutePath(to)), "x");
    EXPECT_FALSE(files_.Rename(from, to));
    EXPECT_TRUE(files_.Remove(to));
    EXPECT_FALSE(files_.Exists(to));
    EXPECT_FALSE(files_.Remove(to));
    // Remove does not work recursively: "a" still holds "b" and "x". The empty "a/b/c" can be
    // removed.
    EXPECT_FALSE(files_.Remove(Path(PathRoot::Cache, "a")));  // not empty
    EXPECT_TRUE(files_.Remove(Path(PathRoot::Cache, "a/b/c")));
}

TEST_F(FileSystemTest, CopyRefusesAnExistingTarget) {
    const Path source(PathRoot::Documents, "deck/zavra.xml");
    files_.WriteFile(source, "<zavra/>", 8);
    const Path target(PathRoot::Cache, "copy.xml");
    EXPECT_TRUE(files_.Copy(source, target));
    EXPECT_EQ(test::ReadBytes(files_.GetAbsolutePath(target)), "<zavra/>");
    // Changes the source so that the refused second copy can be told from one that overwrote the
    // target: the target must still hold the old text.
    files_.WriteFile(source, "<changed/>", 10);
    EXPECT_FALSE(files_.Copy(source, target));
    EXPECT_EQ(test::ReadBytes(files_.GetAbsolutePath(target)), "<zavra/>");
    // Copying a folder takes its contents along, here with the changed text, as the target folder
    // is new.
    EXPECT_TRUE(files_.Copy(Path(PathRoot::Documents, "deck"), Path(PathRoot::Cache, "deck-copy")));
    EXPECT_EQ(test::ReadBytes(RootFolder(PathRoot::Cache) + "/deck-copy/zavra.xml"), "<changed/>");
    EXPECT_FALSE(files_.Copy(Path(PathRoot::Documents, "missing"), Path(PathRoot::Cache, "m")));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(files_.Exists(Path(PathRoot::Cache, "m")));
}

}  // namespace file_system_test
}  // namespace zavra
