/*
 * Checks how engine file access resolves a name, reads through the handle it gets, and serves the
 * font manager. A relative name is tried in appdata, cache, resources, the current root and then
 * the resources folder under it, and the first copy found wins; an absolute path is opened as it
 * stands. The fixture points the shared file system at scratch folders before each test, so the
 * tests only have to place files and open them.
 */
#include "text/CoreFileInterface.h"

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "foundation/EngineInitParams.h"
#include "foundation/FileSystem.h"
#include "text/FontStream.h"
#include "text/FreetypeFontManager.h"

namespace zavra::text {
namespace core_file_interface_test {

using fonttest::ReadBytes;
using fonttest::ScratchFolder;
using fonttest::WriteBytes;

// The engine's file system with its roots in a scratch folder, and a current
// root of its own.
class EngineRootsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* names[] = {"app", "resources", "documents", "appdata", "cache", "temp"};
        for (size_t i = 0; i < 6; ++i) {
            // The list of names follows the slot order of rootPaths; reordering either one would
            // point roots at the wrong folders.
            params_.rootPaths[i] = scratch_ / names[i];
            std::filesystem::create_directories(params_.rootPaths[i]);
        }
        GetFileSystem().Init(params_);
        std::filesystem::create_directories(scratch_ / "current");
        GetFileSystem().SetCurrentRoot(Path(PathRoot::None, scratch_ / "current"));
    }

    std::string Folder(const std::string& where) const { return scratch_ / where; }

    // The first bytes of what Open found.
    std::string FirstBytesOf(const std::string& path) {
        FileInterface::Handle* handle = files_.Open(path);
        if (handle == nullptr) {
            // Kept distinct from the empty string, which is what an existing but empty file would
            // give.
            return "<none>";
        }
        char buffer[32] = {};
        const size_t n = files_.Read(handle, sizeof(buffer), buffer);
        files_.Close(handle);
        return std::string(buffer, n);
    }

    ScratchFolder scratch_;
    EngineInitParams params_;
    CoreFileInterface files_;
};

TEST_F(EngineRootsTest, OpenSearchesTheRootsInOrder) {
    struct Case {
        std::string name;
        std::vector<std::string> presentIn;  // folders below the scratch folder
        std::string expected;                // the folder whose copy is opened
    };
    const Case cases[] = {
        {"appdata before resources", {"resources", "appdata"}, "appdata"},
        {"cache before resources", {"resources", "cache"}, "cache"},
        {"appdata before cache", {"cache", "appdata"}, "appdata"},
        {"resources before current", {"current", "resources"}, "resources"},
        {"current alone", {"current"}, "current"},
        {"resources folder under current", {"current/resources"}, "current/resources"},
        {"current before its resources folder", {"current/resources", "current"}, "current"},
        {"documents is not searched", {"documents"}, ""},
        {"nowhere", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of earlier cases stay on disk, so each case takes a name of its own from its
        // index: case0.ttf, case1.ttf and so on.
        const std::string fileName = "case" + std::to_string(&c - cases) + ".ttf";
        for (const std::string& folder : c.presentIn) {
            // Each copy contains its folder's name, so the bytes read back tell which root was
            // opened.
            const std::string content = folder;
            WriteBytes(Folder(folder) + "/fonts/" + fileName, std::vector<uint8_t>(content.begin(), content.end()));
        }
        EXPECT_EQ(FirstBytesOf("fonts/" + fileName), c.expected.empty() ? "<none>" : c.expected);
    }
}

TEST_F(EngineRootsTest, AbsolutePathsOpenAsGiven) {
    // This folder is none of the roots, so only the full path can reach it.
    WriteBytes(Folder("elsewhere/f.ttf"), {'a', 'b', 'c'});
    EXPECT_EQ(FirstBytesOf(Folder("elsewhere/f.ttf")), "abc");
    EXPECT_EQ(FirstBytesOf(Folder("elsewhere/missing.ttf")), "<none>");
}

TEST_F(EngineRootsTest, ReadSeekTellClose) {
    WriteBytes(Folder("appdata/f"), {10, 11, 12, 13, 14});
    FileInterface::Handle* handle = files_.Open("f");
    ASSERT_NE(handle, nullptr);
    uint8_t buffer[8] = {};
    // The last argument follows C's fseek: 0 counts from the start, 1 from the current position, 2
    // from the end.
    EXPECT_EQ(files_.Seek(handle, 0, 2), 0);
    EXPECT_EQ(files_.Tell(handle), 5);
    EXPECT_EQ(files_.Seek(handle, 3, 0), 0);
    // From offset 3 of 5 only two bytes are left; a short read returns their number, and the next
    // one returns 0.
    EXPECT_EQ(files_.Read(handle, 8, buffer), 2u);
    EXPECT_EQ(buffer[0], 13);
    EXPECT_EQ(files_.Read(handle, 8, buffer), 0u);
    EXPECT_EQ(files_.Seek(handle, -4, 1), 0);
    EXPECT_EQ(files_.Tell(handle), 1);
    // A target before the start is refused with -1.
    EXPECT_EQ(files_.Seek(handle, -10, 0), -1);
    files_.Close(handle);
    files_.Close(nullptr);  // ignored
}

TEST_F(EngineRootsTest, DebianFontsLoadThroughTheEngineRoots) {
    struct Case {
        std::string font;
        std::string root;  // folder below the scratch folder
        bool marked;
        std::string family;
        std::u32string sample = U"Abc";
    };
    const Case cases[] = {
        {fonttest::kDejaVuSans, "resources", false, "DejaVu Sans"},
        {fonttest::kDejaVuSans, "cache", true, "DejaVu Sans"},
        {fonttest::kLiberationSans, "appdata", true, "Liberation Sans"},
        {fonttest::kArimoBold, "current/resources", false, "Arimo"},
        {fonttest::kNotoNaskhArabic, "resources", true, "Noto Naskh Arabic", U"\u0628\u0633\u0645"},
        {fonttest::kNimbusSans, "current", true, "Nimbus Sans"},
        {fonttest::kNimbusSans, "resources", false, "Nimbus Sans"},
    };
    FreetypeFontManager manager;
    // The manager owns an interface of its own, separate from files_, which finds the same roots
    // because they live in the shared file system.
    manager.SetFileInterface(std::make_unique<CoreFileInterface>());
    ASSERT_EQ(manager.GetFontDirectory(), "fonts/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font + " in " + c.root + (c.marked ? ", marked" : ""));
        const std::string fileName = "font" + std::to_string(&c - cases) + ".ttf";
        std::vector<uint8_t> bytes = ReadBytes(c.font);
        if (c.marked) {
            // The marker goes ahead of the font data, so loading has to skip it to reach a valid
            // font.
            bytes.insert(bytes.begin(), kFontFileMarker.begin(), kFontFileMarker.end());
        }
        WriteBytes(Folder(c.root) + "/fonts/" + fileName, bytes);
        const FontFaceId face(fileName, 0);
        manager.SetFontSource(fileName, face, "");
        FT_Face loaded = manager.GetFace(face);
        ASSERT_NE(loaded, nullptr);
        EXPECT_STREQ(loaded->family_name, c.family.c_str());
        // Compared with the font file as installed, not with bytes, which may start with the
        // marker.
        EXPECT_EQ(manager.GetMetrics(face).unitsPerEm, fonttest::SfntFile(ReadBytes(c.font)).UnitsPerEm());
        // These samples give one glyph per character, with no ligature among them.
        EXPECT_EQ(manager.Shape(face, c.sample).size(), c.sample.size());
    }
    // The count covers all the loads above, so 0 proves that no case passed on the built-in face.
    EXPECT_EQ(manager.GetFallbackCount(), 0u);
    // The built-in face stands in for an Arimo file that no root holds.
    ASSERT_NE(manager.GetFace(FontFaceId()), nullptr);
    EXPECT_EQ(manager.GetFallbackCount(), 1u);
}

}  // namespace core_file_interface_test
}  // namespace zavra::text
