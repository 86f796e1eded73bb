/*
 * Builds zip archives with outside tools, extracts them through the file system and compares the
 * resulting folder tree with the expected one. The zip command and Python's zipfile write the
 * archives, so the reader is not tested against a writer of its own. Python also writes names that
 * a normal packer would not produce, such as ones that climb out of the destination. Each test has
 * a fresh folder, and SetUp points the shared file system at it before anything is extracted.
 * Failure cases check the disk as well as the result, and some also check the log.
 */
#include "foundation/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "LogCapture.h"
#include "TestFolder.h"

namespace zavra {
namespace zip_archive_test {

namespace fs = std::filesystem;

// Every file below a folder, by relative path, with its bytes; folders as
// "name/" with no bytes. The test's own view of what landed on disk.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    // The recursive iterator throws on a missing folder. An empty map can therefore mean either an
    // absent or an empty root.
    if (!fs::exists(root)) {
        return tree;
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            tree[relative + "/"] = "";
        } else {
            tree[relative] = test::ReadBytes(entry.path().string());
        }
    }
    return tree;
}

// Writes archives with Python's zipfile, one Python run for all of them.
// Each archive is given as a Python list literal of (name, bytes or None for
// a folder entry, 'store' or 'deflate').
void PythonZips(const std::map<std::string, std::string>& archives) {
    // writestr stores the name it is given, which lets names like ../x into an archive.
    // external_attr carries the Unix mode in its upper 16 bits, and 0x10 is the DOS flag for a
    // folder.
    std::string script =
        "import zipfile\n"
        "def make(path, entries):\n"
        "    with zipfile.ZipFile(path, 'w') as z:\n"
        "        for name, data, method in entries:\n"
        "            info = zipfile.ZipInfo(name)\n"
        "            info.compress_type = zipfile.ZIP_DEFLATED if method == 'deflate' else zipfile.ZIP_STORED\n"
        "            info.external_attr = (0o40755 << 16) | 0x10 if data is None else 0o644 << 16\n"
        "            z.writestr(info, b'' if data is None else data)\n";
    for (const auto& [archive, entries] : archives) {
        // The path goes into a raw Python literal, while the entries are inserted as Python source
        // and must be a valid list.
        script += "make(r'''" + archive + "''', " + entries + ")\n";
    }
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(test::Run("/usr/bin/python3 -c " + test::Quote(script)), 0);
}

void PythonZip(const std::string& archive, const std::string& entries) { PythonZips({{archive, entries}}); }

class ZipArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All roots share the test folder, so a path under a named root lands there too. Init runs
        // for each test because the file system outlives the fixture while the folder does not.
        for (std::string& root : params_.rootPaths) {
            root = folder_.Path();
        }
        GetFileSystem().Init(params_);
    }

    bool Extract(const std::string& archive, const std::string& destination) {
        // The tests pass complete paths, so they need no root in front.
        return GetFileSystem().ExtractZip(Path(PathRoot::None, archive), Path(PathRoot::None, destination));
    }

    test::TestFolder folder_;
    EngineInitParams params_;
};

TEST_F(ZipArchiveTest, ExtractsAnInfoZipArchiveWithFoldersAndBothMethods) {
    const std::string source = folder_ / "source";
    std::string large;
    for (int i = 0; i < 200000; ++i) {
        // i / 13 shifts the pattern by one letter every 13 bytes; without it the text would repeat
        // every 26. For i = 13 the sum is 91 + 1, which leaves 14 and gives 'o'.
        large += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    }
    test::WriteBytes(source + "/zavra.json", "{\"title\": \"deck\"}");
    // The length is given because the data contains a zero byte, at which a plain C string would
    // end after 4 of the 7 bytes.
    test::WriteBytes(source + "/images/photo.bin", std::string("\x89PNG\0\x01\x02", 7));
    test::WriteBytes(source + "/images/nested/deep.txt", large);
    // No file implies this folder, so it survives only if its own entry is honoured.
    fs::create_directories(source + "/empty-folder");
    // -0 stores, -9 deflates: one archive of each.
    ASSERT_EQ(test::Run("cd " + test::Quote(source) + " && zip -q -r -0 ../stored.zip . && zip -q -r -9 ../deflated.zip ."), 0);
    // The archives were written one level up, so they are not part of this tree.
    const auto expected = Tree(source);
    for (const char* name : {"stored.zip", "deflated.zip"}) {
        const std::string target = folder_ / (std::string("out-") + name);
        EXPECT_TRUE(Extract(folder_ / name, target)) << name;
        EXPECT_EQ(Tree(target), expected) << name;
    }
}

TEST_F(ZipArchiveTest, ExtractsAPythonArchiveWithFolderEntriesFirstOrLast) {
    // a/b/ has no entry and must be made for two.txt, late/ follows the files, and top.txt is
    // deflated though empty. The four backslashes shrink to two in the C++ string and to one in
    // Python's.
    PythonZip(folder_ / "py.zip",
              "[('a/', None, 'store'), ('a/one.txt', b'one', 'store'), ('a/b/two.txt', b'two' * 1000, 'deflate'),"
              " ('top.txt', b'', 'deflate'), ('late/', None, 'store'), ('x\\\\y.txt', b'back', 'store')]");
    const std::string target = folder_ / "out/dest";
    EXPECT_TRUE(Extract(folder_ / "py.zip", target));
    std::string two;
    for (int i = 0; i < 1000; ++i) {
        two += "two";
    }
    // A backslash in an entry name separates folders, as Path treats it.
    const std::map<std::string, std::string> expected = {
        {"a/", ""},      {"a/one.txt", "one"}, {"a/b/", ""}, {"a/b/two.txt", two},
        {"top.txt", ""}, {"late/", ""},        {"x/", ""},   {"x/y.txt", "back"},
    };
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(ZipArchiveTest, RefusesEntriesThatLeaveTheDestination) {
    // What counts is the depth reached on the way: ok/../../x goes 1, 0, -1 and leaves the
    // destination. Backslashes separate like slashes, and a leading separator or a drive prefix is
    // refused as well.
    const std::string names[] = {"../x", "a/../../x", "/abs/x", "..", "a/b/../../../x", "..\\x", "\\abs",
                                 "C:/x", "ok/../../x", "a/..\\..\\x"};
    // The archives live in a folder of their own, so the tree of folder_ shows nothing but what
    // extraction made.
    test::TestFolder archives;
    std::map<std::string, std::string> made;
    for (size_t i = 0; i < std::size(names); ++i) {
        // A good entry before the bad one: the archive is refused before anything is written.
        made[archives / ("evil" + std::to_string(i) + ".zip")] =
            "[('good.txt', b'good', 'store'), (r'''" + names[i] + "''', b'evil', 'store')]";
    }
    PythonZips(made);
    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string target = folder_ / "deep/inside/target";
        // Clearing the destination each round keeps one archive's leftovers from being blamed on
        // the next.
        fs::remove_all(folder_ / "deep");
        test::LogCapture log;
        EXPECT_FALSE(Extract(archives / ("evil" + std::to_string(i) + ".zip"), target)) << names[i];
        EXPECT_FALSE(log.Lines().empty()) << names[i];
        // Only the (empty) destination folders may have appeared.
        const std::map<std::string, std::string> expected = {
            {"deep/", ""}, {"deep/inside/", ""}, {"deep/inside/target/", ""}};
        EXPECT_EQ(Tree(folder_.Path()), expected) << names[i];
        EXPECT_FALSE(fs::exists("/abs/x"));
    }
}

TEST_F(ZipArchiveTest, NamesThatStayInsideAreCleaned) {
    // a/./b/../c.txt reduces to a/c.txt, and the expected tree has no a/b/, so the name is cleaned
    // before folders are made.
    PythonZip(folder_ / "clean.zip", "[('a/./b/../c.txt', b'c', 'store'), ('./d.txt', b'd', 'store'), ('e//f.txt', b'f', 'store')]");
    const std::string target = folder_ / "clean";
    EXPECT_TRUE(Extract(folder_ / "clean.zip", target));
    const std::map<std::string, std::string> expected = {
        {"a/", ""}, {"a/c.txt", "c"}, {"d.txt", "d"}, {"e/", ""}, {"e/f.txt", "f"}};
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(ZipArchiveTest, BadArchivesFailCleanly) {
    test::LogCapture log;
    // Missing archive: the destination is still created first.
    EXPECT_FALSE(Extract(folder_ / "missing.zip", folder_ / "dest-missing"));
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Error reading zip file " + folder_ / "missing.zip"));
    EXPECT_TRUE(fs::is_directory(folder_ / "dest-missing"));

    // Empty archive: false, no message.
    PythonZip(folder_ / "empty.zip", "[]");
    // The message about the missing archive is still captured and would spoil the check for
    // silence.
    log.Lines().clear();
    EXPECT_FALSE(Extract(folder_ / "empty.zip", folder_ / "dest-empty"));
    EXPECT_TRUE(log.Lines().empty());

    // Not a zip at all, and a truncated one.
    test::WriteBytes(folder_ / "text.zip", "this is not an archive");
    EXPECT_FALSE(Extract(folder_ / "text.zip", folder_ / "dest-text"));
    PythonZip(folder_ / "whole.zip", "[('a.txt', b'abc' * 5000, 'deflate')]");
    const std::string whole = test::ReadBytes(folder_ / "whole.zip");
    // A zip keeps its directory of entries at the end, so the first half has lost it and nothing
    // can be extracted.
    test::WriteBytes(folder_ / "cut.zip", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(Extract(folder_ / "cut.zip", folder_ / "dest-cut"));
    EXPECT_TRUE(Tree(folder_ / "dest-cut").empty());
}

TEST_F(ZipArchiveTest, CorruptEntryDataLeavesNoPartialFile) {
    // The entry is stored, not deflated, so the payload appears literally in the archive and can
    // be found and changed. One altered byte keeps all sizes right and breaks only the checksum.
    const std::string payload(4000, 'Z');
    PythonZip(folder_ / "ok.zip", "[('first.txt', b'first', 'store'), ('second.txt', b'" + payload + "', 'store')]");
    std::string bytes = test::ReadBytes(folder_ / "ok.zip");
    const size_t at = bytes.find(payload);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 100] = 'Y';  // the stored CRC no longer matches
    test::WriteBytes(folder_ / "bad-crc.zip", bytes);
    const std::string target = folder_ / "dest";
    // An older file already has the name of the bad entry. It must survive, so the new data may
    // not replace it before the checksum has been verified.
    test::WriteBytes(target + "/second.txt", "kept");
    test::LogCapture log;
    EXPECT_FALSE(Extract(folder_ / "bad-crc.zip", target));
    EXPECT_TRUE(log.Contains("ERROR|zavra_log:core|Error extracting zip file " + folder_ / "bad-crc.zip"));
    // first.txt stays, as earlier entries are not rolled back, and no temporary file may remain.
    const std::map<std::string, std::string> expected = {{"first.txt", "first"}, {"second.txt", "kept"}};
    EXPECT_EQ(Tree(target), expected);
}

TEST_F(ZipArchiveTest, ArchivesUnderNamedRoots) {
    PythonZip(folder_ / "rooted.zip", "[('r.txt', b'rooted', 'deflate')]");
    // Cache and Temporary both resolve to the test folder here, and the empty name means the root
    // itself, so r.txt lands beside the archive.
    EXPECT_TRUE(ExtractZipArchive(Path(PathRoot::Cache, "rooted.zip"), Path(PathRoot::Temporary, "")));
    EXPECT_EQ(test::ReadBytes(folder_ / "r.txt"), "rooted");
}

}  // namespace zip_archive_test
}  // namespace zavra
