/*
 * Checks Path, a root paired with a string that is normalised when constructed or assigned. Tables
 * feed it spellings and compare the resulting strings, and further cases look at joining,
 * extensions, parents and equality, with the root expected to survive each edit. The last test
 * covers StaysInside, which takes raw text instead of a Path and decides whether its ".." parts
 * climb above the starting point.
 */
#include "foundation/Path.h"

#include <gtest/gtest.h>

#include <string>

namespace zavra {
namespace path_test {

TEST(Path, NormalisesOnConstructionAndAssignment) {
    struct Case {
        std::string in, out;
    };
    // One trailing slash goes before the trailing dots do: "./" becomes "." and then empty, while
    // "a/b/." loses only its dot and keeps the slash. Dots inside the path stay, as in "a/./b".
    const Case cases[] = {
        {"a\\\\b//c/", "a/b/c"},
        {"a/b/.", "a/b/"},
        {"file.", "file"},
        {"/", "/"},
        {"//", "/"},
        {"/.", "/"},
        {"", ""},
        {"/abs//path///", "/abs/path"},
        {"\\\\server\\share", "/server/share"},
        {"mipmaps//a.png/", "mipmaps/a.png"},
        {"a/./b", "a/./b"},
        {"dots...", "dots"},
        {"./", ""},
        {"a/\\/b", "a/b"},
        {"..", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Path(c.in).GetString(), c.out) << c.in;
        EXPECT_EQ(Path(PathRoot::Cache, c.in).GetString(), c.out) << c.in;
        Path assigned(PathRoot::Temporary, "x");
        // Assigning a string replaces only the text; the root chosen at construction remains.
        assigned = c.in;
        EXPECT_EQ(assigned.GetString(), c.out) << c.in;
        EXPECT_EQ(assigned.GetRoot(), PathRoot::Temporary);
    }
}

TEST(Path, AppendJoinsWithOneSlash) {
    struct Case {
        std::string base, component, out;
    };
    const Case cases[] = {
        {"a", "/b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"a", "b/c", "a/b/c"},
        {"a", "//b", "a//b"},  // only one leading slash goes; Append does not normalise
        {"/root", "x.png", "/root/x.png"},
    };
    for (const Case& c : cases) {
        Path path(PathRoot::Cache, c.base);
        path.Append(c.component);
        EXPECT_EQ(path.GetString(), c.out) << c.base << " + " << c.component;
        // The constructor taking a base and a component must give the same result as Append, even
        // for "//b", where a double slash is left in place.
        EXPECT_EQ(Path(Path(PathRoot::Cache, c.base), c.component), path);
    }
}

TEST(Path, ExtensionChanges) {
    struct Case {
        std::string path, extension, out;
    };
    // Leading dots of the new extension are dropped and it ends at a separator, so "..tmp" gives
    // ".tmp" and "png/x" gives ".png". If nothing is left, the old extension is simply removed. A
    // dot in a directory name, as in "dir.old/file", does not start an extension.
    const Case cases[] = {
        {"img.jpg", ".png", "img.png"},   {"img.jpg", "..tmp", "img.tmp"},
        {"img.jpg", "...", "img"},        {"img.jpg", "png/x", "img.png"},
        {"dir.old/file", "png", "dir.old/file.png"}, {"img", "png\\x", "img.png"},
        {"img.jpg", "", "img"},           {"img.jpg", "tmp.", "img.tmp"},
        {"a.b.c", "d", "a.b.d"},
    };
    for (const Case& c : cases) {
        Path path(c.path);
        path.ChangeExtension(c.extension);
        EXPECT_EQ(path.GetString(), c.out) << c.path << " / " << c.extension;
    }
}

TEST(Path, ComponentQueries) {
    struct Case {
        std::string path, extension, fileName, baseName, parent, withoutLast, withoutExtension;
    };
    // Only the last dot of the file name counts, so "x.tar.gz" has the base name "x.tar". In
    // ".hidden" that dot comes first: the whole rest is the extension and the base name is empty.
    const Case cases[] = {
        {"a/b/photo.png", "png", "photo.png", "photo", "a/b", "a/b", "a/b/photo"},
        {"photo", "", "photo", "photo", "", "", "photo"},
        {"dir.old/file", "", "file", "file", "dir.old", "dir.old", "dir.old/file"},
        {"/abs/x.tar.gz", "gz", "x.tar.gz", "x.tar", "/abs", "/abs", "/abs/x.tar"},
        {".hidden", "hidden", ".hidden", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const Path path(PathRoot::Documents, c.path);
        EXPECT_EQ(path.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(path.GetFileName(), c.fileName) << c.path;
        EXPECT_EQ(path.GetBaseName(), c.baseName) << c.path;
        EXPECT_EQ(path.GetParent(), Path(PathRoot::Documents, c.parent)) << c.path;
        // RemoveLastComponent and RemoveExtension change the object itself, so each works on its
        // own copy, while GetParent returns a new Path with the same root.
        Path cut = path;
        cut.RemoveLastComponent();
        EXPECT_EQ(cut.GetString(), c.withoutLast) << c.path;
        Path plain = path;
        plain.RemoveExtension();
        EXPECT_EQ(plain.GetString(), c.withoutExtension) << c.path;
    }
}

TEST(Path, EqualityNeedsTheSameRootAndString) {
    // Both sides are normalised before they are compared, so different spellings of one path are
    // equal.
    EXPECT_EQ(Path(PathRoot::Cache, "a/b"), Path(PathRoot::Cache, "a\\b/"));
    EXPECT_NE(Path(PathRoot::Cache, "a"), Path(PathRoot::Temporary, "a"));
    EXPECT_NE(Path(PathRoot::Cache, "a"), Path(PathRoot::Cache, "b"));
    Path path("x");
    path.SetRoot(PathRoot::AppData);
    EXPECT_EQ(path.GetRoot(), PathRoot::AppData);
    EXPECT_STREQ(path.GetCString(), "x");
    EXPECT_FALSE(Path("/").IsEmpty());
}

// "/" is the system's root: it must not turn into the empty (relative) path,
// and what is appended to it stays absolute.
TEST(Path, TheSystemRootStaysAbsolute) {
    Path root("/");
    EXPECT_EQ(root.GetString(), "/");
    root.Append("etc");
    EXPECT_EQ(root.GetString(), "/etc");
    // The parent of "/etc" keeps the slash, whereas the parent of a relative name such as "photo"
    // is the empty path.
    EXPECT_EQ(root.GetParent().GetString(), "/");
    root.RemoveLastComponent();
    EXPECT_EQ(root.GetString(), "/");
}

TEST(Path, StaysInsideOnlyWhenNoDotDotClimbsAboveTheStart) {
    struct Case {
        std::string path;
        bool inside;
    };
    // Names add a level and ".." takes one away; going below zero means outside. "a/../b" runs 1,
    // 0, 1 and stays, "a/../../b" reaches -1. A "." must not count as a level, or "./.." would
    // seem to end at 0. Backslashes separate too, "..." and "..a" are ordinary names, and "%2E%2E"
    // is not decoded.
    const Case cases[] = {
        {"", true},          {"a/b", true},          {"a/../b", true},        {"a/b/../../c", true},
        {".", true},         {"./a/./b", true},      {"%2E%2E/x", true},      {"...", true},
        {"..a/b..", true},   {"/abs/name", true},    {"a//..//b", true},      {"..", false},
        {"../x", false},     {"a/../../b", false},   {"./..", false},         {"./../x", false},
        {"a\\..\\..\\b", false}, {"/../etc", false},     {"a/b/../../../c", false},
    };
    for (const Case& c : cases) {
        // The raw text is passed because constructing a Path would already alter it: ".."
        // normalises to an empty string.
        EXPECT_EQ(Path::StaysInside(c.path), c.inside) << c.path;
    }
}

}  // namespace path_test
}  // namespace zavra
