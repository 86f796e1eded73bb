/*
 * Exercises the platform file layer against real files in a TestFolder: copying files and trees,
 * basic operations on absolute paths, and opening through the engine's file system. The copy test
 * builds a source tree, copies it and compares both sides with ExpectSameTree, which reads kinds,
 * modes and times through Stat. The failure tests check the return value and then the disk,
 * because a refused copy must leave neither a changed target nor a partial one.
 */
#include "platform/linux/PlatformFiles.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/EngineInitParams.h"
#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace platform_files_test {

namespace fs = std::filesystem;

struct stat Stat(const std::string& path) {
    // Zeroed so that a failed lstat yields mode 0 instead of stray bytes. lstat describes a link
    // itself, not what it points to.
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

void SetTimes(const std::string& path, time_t seconds) {
    // The first entry is the access time, the second the modification time, so the latter ends up
    // 10 seconds past the argument. Distinct values show up a copy that swaps them or drops
    // nanoseconds.
    const timespec times[2] = {{seconds, 123456789}, {seconds + 10, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Compares what a copy must keep: kind, permission bits, modification time
// and the bytes of files.
void ExpectSameTree(const std::string& from, const std::string& to) {
    // Walks only the source, so extra entries in the copy go unnoticed, and the root folder itself
    // isn't visited; the caller checks its time separately. Directory links are not followed by
    // default.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(from)) {
        const std::string relative = entry.path().lexically_relative(from).string();
        const struct stat a = Stat(entry.path().string());
        const struct stat b = Stat(to + "/" + relative);
        EXPECT_EQ(a.st_mode, b.st_mode) << relative;
        if (!S_ISLNK(a.st_mode)) {
            EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec) << relative;
            EXPECT_EQ(a.st_mtim.tv_nsec, b.st_mtim.tv_nsec) << relative;
        }
        if (S_ISREG(a.st_mode)) {
            EXPECT_EQ(test::ReadBytes(entry.path().string()), test::ReadBytes(to + "/" + relative)) << relative;
        }
        if (S_ISLNK(a.st_mode)) {
            EXPECT_EQ(fs::read_symlink(entry.path()), fs::read_symlink(to + "/" + relative)) << relative;
        }
    }
}

TEST(PlatformFiles, CopyKeepsDataPermissionsAndTimesOfFilesAndFolders) {
    test::TestFolder folder;
    const std::string source = folder / "deck";
    test::WriteBytes(source + "/zavra.xml", "<zavra/>");
    test::WriteBytes(source + "/images/a.png", std::string(70000, '\x89'));
    test::WriteBytes(source + "/run.sh", "#!/bin/sh\n");
    ::chmod((source + "/run.sh").c_str(), 0751);
    ::chmod((source + "/images/a.png").c_str(), 0600);
    fs::create_directory_symlink("images", source + "/link");
    ::setxattr((source + "/zavra.xml").c_str(), "user.zavra", "mark", 4, 0);  // may be unsupported here
    // Times go on after all content is written, with the top folder last, since creating an entry
    // updates its folder's modification time. The later chmod doesn't disturb it.
    SetTimes(source + "/zavra.xml", 1000000000);
    SetTimes(source + "/images/a.png", 1100000000);
    SetTimes(source + "/images", 1200000000);
    ::chmod((source + "/images").c_str(), 0750);
    SetTimes(source, 1300000000);

    ASSERT_TRUE(platform::CopyFile(source, folder / "copy"));
    ExpectSameTree(source, folder / "copy");
    EXPECT_EQ(Stat(folder / "copy").st_mtim.tv_sec, 1300000010);
    char value[8] = {};
    // Checked only where the source kept the attribute, as some file systems refuse it; 4 is the
    // length of mark without a terminator.
    if (::getxattr((source + "/zavra.xml").c_str(), "user.zavra", value, sizeof value) == 4) {
        EXPECT_EQ(::getxattr((folder / "copy/zavra.xml").c_str(), "user.zavra", value, sizeof value), 4);
        EXPECT_EQ(std::string(value, 4), "mark");
    }

    ASSERT_TRUE(platform::CopyFile(source + "/run.sh", folder / "single.sh"));
    EXPECT_EQ(Stat(folder / "single.sh").st_mode & 07777, 0751u);
}

TEST(PlatformFiles, CopyFailsWithoutTouchingAnExistingTarget) {
    test::TestFolder folder;
    test::WriteBytes(folder / "src/file", "new");
    test::WriteBytes(folder / "target-file", "old");
    fs::create_directories(folder / "target-folder/keep");
    fs::create_symlink(folder / "nowhere", folder / "dangling");
    struct Case {
        std::string from, to;
    };
    // Covers existing files, folders and links as targets, a target inside or equal to the source,
    // a missing source and a missing parent. An existing folder isn't a destination to copy into,
    // so target-folder/file must not appear.
    const Case cases[] = {
        {folder / "src/file", folder / "target-file"},
        {folder / "src", folder / "target-folder"},
        {folder / "src/file", folder / "target-folder"},
        {folder / "src/file", folder / "dangling"},          // a link counts as existing
        {folder / "src", folder / "src/inside"},             // into itself
        {folder / "src", folder / "src"},
        {folder / "missing", folder / "fresh"},
        {folder / "src/file", folder / "no/such/folder/x"},
        {"", folder / "x"},
    };
    for (const Case& c : cases) {
        const auto before = test::ReadBytes(folder / "target-file");
        EXPECT_FALSE(platform::CopyFile(c.from, c.to)) << c.from << " -> " << c.to;
        EXPECT_EQ(test::ReadBytes(folder / "target-file"), "old");
    }
    EXPECT_TRUE(fs::is_directory(folder / "target-folder/keep"));
    EXPECT_FALSE(fs::exists(folder / "target-folder/file"));
    EXPECT_FALSE(fs::exists(folder / "src/inside"));
    EXPECT_FALSE(fs::exists(folder / "fresh"));
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));
}

TEST(PlatformFiles, APartThatCannotBeCopiedFailsTheCopyAndLeavesNoTarget) {
    test::TestFolder folder;
    test::WriteBytes(folder / "src/a", "a");
    test::WriteBytes(folder / "src/sub/b", "b");
    // Sits one level down, so a and b may already be copied when the pipe stops the work; whatever
    // was made must then be removed.
    ASSERT_EQ(::mkfifo((folder / "src/sub/pipe").c_str(), 0600), 0);  // pipes are not copied
    EXPECT_FALSE(platform::CopyFile(folder / "src", folder / "dst"));
    EXPECT_FALSE(fs::exists(folder / "dst"));
    EXPECT_FALSE(platform::CopyFile(folder / "src/sub/pipe", folder / "pipe-copy"));
    EXPECT_FALSE(fs::exists(folder / "pipe-copy"));
}

TEST(PlatformFiles, PrimitivesOnAbsolutePaths) {
    test::TestFolder folder;
    EXPECT_TRUE(platform::MakeDirectory(folder / "d"));
    EXPECT_TRUE(platform::MakeDirectory(folder / "d"));  // already there
    EXPECT_FALSE(platform::MakeDirectory(folder / "x/y"));
    EXPECT_TRUE(platform::FileExists(folder / "d"));
    EXPECT_FALSE(platform::FileExists(folder / "e"));
    test::WriteBytes(folder / "f", "1");
    EXPECT_TRUE(platform::RenameFile(folder / "f", folder / "d/g"));
    EXPECT_EQ(test::ReadBytes(folder / "d/g"), "1");
    // Refused while d still holds g; once g is gone the same call removes the empty folder.
    EXPECT_FALSE(platform::RemoveFile(folder / "d"));
    EXPECT_TRUE(platform::RemoveFile(folder / "d/g"));
    EXPECT_TRUE(platform::RemoveFile(folder / "d"));
    EXPECT_FALSE(platform::FileExists(folder / "d"));
    const auto entries = platform::ListDirectory("/");
    bool sawTmp = false;
    for (const DirectoryEntry& entry : entries) {
        sawTmp = sawTmp || (entry.name == "tmp" && entry.isDirectory);
    }
    EXPECT_TRUE(sawTmp);
}

TEST(PlatformFiles, OpenFileResolvesThroughTheFileSystem) {
    test::TestFolder folder;
    EngineInitParams params;
    // Maps every root to the test folder, so PathRoot::Cache with data.txt leads to the file
    // written below.
    params.rootPaths.fill(folder.Path());
    GetFileSystem().Init(params);
    test::WriteBytes(folder / "data.txt", "hello");
    std::unique_ptr<File> file = platform::OpenFile(Path(PathRoot::Cache, "data.txt"), kFileRead);
    ASSERT_NE(file, nullptr);
    char buffer[5];
    EXPECT_EQ(file->Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(platform::OpenFile(Path(PathRoot::Cache, "missing"), kFileRead), nullptr);
    // Mode 9 gives null although the file exists, so null doesn't always mean a missing file.
    EXPECT_EQ(platform::OpenFile(Path(PathRoot::Cache, "data.txt"), 9), nullptr);
}

}  // namespace platform_files_test
}  // namespace zavra
