// A download's folders opened and made from the folder they must stay
// inside, over every kind of link a package could hold; and the split of a
// target into its folder below that base and its name.

#include "foundation/FileAccess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "tests/foundation/TestFolder.h"

namespace zavra {
namespace file_access_test {

namespace fs = std::filesystem;

// The kernel's link for an open descriptor names the folder it really refers to, with links
// resolved, so it shows where an open ended up whatever path was asked for. The result is built
// from the returned length, as readlink adds no terminating zero, and is empty if the link cannot
// be read.
std::string RealPathOf(int fd) {
    char target[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, PATH_MAX);
    return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

TEST(FileAccess, FoldersAreMadeAndOpenedWithoutLeavingTheirBase) {
    test::TestFolder folder;
    // Made free of links because RealPathOf returns such paths; otherwise the comparison would
    // fail where the temporary folder itself lies below a link.
    const std::string root = fs::canonical(folder.Path()).string();
    struct Case {
        const char* name;
        // Links below the package: name -> target ("@" stands for the test
        // folder).
        std::vector<std::pair<std::string, std::string>> links;
        const char* relative;
        const char* opened;  // below the test folder; null: refused
        const char* reason;  // a part of the refusal
    };
    // What counts is where a path ends up. With images linked to @/package/media, asking for
    // images/sub makes and opens package/media/sub, while the chain from images over hop to
    // outside is refused although its first link stays inside.
    const Case cases[] = {
        {"missing folders are made", {}, "images/sub", "package/images/sub", nullptr},
        {"the package itself", {}, "", "package", nullptr},
        {"a link inside the package", {{"images", "@/package/media"}}, "images/sub", "package/media/sub", nullptr},
        {"a relative link inside", {{"images", "media"}}, "images", "package/media", nullptr},
        {"a link outside", {{"images", "@/outside"}}, "images", nullptr, "leads outside"},
        {"a link below a real folder", {{"media/deep", "@/outside"}}, "media/deep/x", nullptr, "leads outside"},
        {"a link to the package's parent", {{"images", ".."}}, "images", nullptr, "leads outside"},
        {"a chain of links that leaves", {{"images", "hop"}, {"hop", "@/outside"}}, "images", nullptr,
         "leads outside"},
        {"a dangling link", {{"images", "@/outside/autostart"}}, "images", nullptr, "cannot open the folder images"},
        {"a link to a file", {{"images", "@/outside/file"}}, "images", nullptr, "cannot open the folder images"},
        {"a climbing component", {}, "images/../..", nullptr, "is not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Links and folders made by one case must not reach the next, so both trees are built
        // anew.
        fs::remove_all(folder / "package");
        fs::remove_all(folder / "outside");
        fs::create_directories(folder / "package/media");
        fs::create_directories(folder / "outside");
        test::WriteBytes(folder / "outside/file", "x");
        for (const auto& [name, target] : c.links) {
            // A target of @/outside becomes root plus /outside. Others are stored as they are and
            // resolve from the folder holding the link, so .. leads from the package to the test
            // folder.
            const std::string resolved = target[0] == '@' ? root + target.substr(1) : target;
            fs::create_symlink(resolved, folder / ("package/" + name));
        }
        std::string reason;
        // A result of 0 or more is an open descriptor that the caller must close; a negative one
        // means refused, with the explanation in reason.
        const int fd = OpenFolderInside(folder / "package", c.relative, true, reason);
        if (c.opened != nullptr) {
            ASSERT_GE(fd, 0) << reason;
            EXPECT_EQ(RealPathOf(fd), root + "/" + c.opened);
            ::close(fd);
        } else {
            EXPECT_LT(fd, 0);
            EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        }
        // Nothing was ever made outside.
        EXPECT_EQ(test::FilesBelow(folder / "outside"), std::vector<std::string>{"file"});
        // Folders are looked for by name: making the missing end of the dangling link would create
        // autostart, and following media/deep would create x.
        EXPECT_FALSE(fs::exists(folder / "outside/autostart"));
        EXPECT_FALSE(fs::exists(folder / "outside/x"));
    }
    // The base itself may be a link: it is the caller's own folder.
    fs::create_directory_symlink(folder / "package", folder / "alias");
    std::string reason;
    // Uses the package folder left by the last case. The link in the base is followed, so the real
    // path reads package/fonts and not alias/fonts.
    const int fd = OpenFolderInside(folder / "alias", "fonts", true, reason);
    ASSERT_GE(fd, 0) << reason;
    EXPECT_EQ(RealPathOf(fd), root + "/package/fonts");
    ::close(fd);
}

TEST(FileAccess, TargetsSplitIntoTheirFolderBelowTheBaseAndTheirName) {
    struct Case {
        const char* base;
        const char* path;
        bool below;
        const char* folder;
        const char* name;
    };
    // The path /pq/a.png starts with the same characters as /p but is not below it, so the match
    // must end at a slash. Paths with a dot, a double dot or an empty component are refused, even
    // one such as /p/images/./a that would resolve below the base.
    const Case cases[] = {
        {"/p", "/p/images/a.png", true, "images", "a.png"},
        {"/p/", "/p/a.png", true, "", "a.png"},
        {"/p", "/p/x/y/z.bin", true, "x/y", "z.bin"},
        {"/p", "/pq/a.png", false, "", ""},
        {"/p", "/p", false, "", ""},
        {"/p", "/p/images/../../etc/a", false, "", ""},
        {"/p", "/p/images/./a", false, "", ""},
        {"/p", "/p/images//a", false, "", ""},
        {"/p", "/p/images/..", false, "", ""},
        {"", "/p/a", false, "", ""},
    };
    for (const Case& c : cases) {
        std::string folder;
        std::string name;
        EXPECT_EQ(SplitBelow(c.base, c.path, folder, name), c.below) << c.base << " " << c.path;
        // On a refusal the two outputs are not checked, so callers should not rely on them.
        if (c.below) {
            EXPECT_EQ(folder, c.folder) << c.path;
            EXPECT_EQ(name, c.name) << c.path;
        }
    }
}

}  // namespace file_access_test
}  // namespace zavra
