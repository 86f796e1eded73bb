/*
 * Tests the font manager on real font files, checking its answers against independent sources such
 * as the file's tables read by SfntFile, a second FreeType library, or a newly made manager. A
 * test installs files in a scratch folder, registers them for faces and then asks for the face,
 * its metrics, shaped text, outlines or pixels. Loaded faces are cached by file, so tests that
 * reuse a file name reset or invalidate in between. When a face's file can't be loaded, the
 * manager serves another one, logs it and counts a fallback, and tests read those traces.
 */
#include "text/FreetypeFontManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include FT_TRUETYPE_TABLES_H

#include "FontTestSupport.h"
#include "text/FontStream.h"

namespace zavra {
namespace freetype_font_manager_test {

using fonttest::CoreLine;
using fonttest::LogCapture;
using fonttest::StartsWith;
using fonttest::ReadBytes;
using fonttest::ScratchFolder;
using fonttest::SfntFile;
using fonttest::WriteBytes;

// Puts the 16 marker bytes in front of a font, a form in which the manager must skip them before
// FreeType sees the data.
std::vector<uint8_t> Marked(const std::vector<uint8_t>& font) {
    std::vector<uint8_t> bytes(text::kFontFileMarker.begin(), text::kFontFileMarker.end());
    bytes.insert(bytes.end(), font.begin(), font.end());
    return bytes;
}

// Gives each test a new scratch folder and a manager that uses it as its font folder, so no face
// or file carries over between tests. Members are destroyed in reverse order, so the manager goes
// before the folder that holds its files.
class FreetypeFontManagerTest : public ::testing::Test {
protected:
    void SetUp() override { manager_.SetFontDirectory(scratch_.Path()); }

    // Puts a font file into the font folder under `name`.
    void Install(const std::string& name, const std::vector<uint8_t>& bytes) { WriteBytes(scratch_ / name, bytes); }
    void Install(const std::string& name, const std::string& debianFont, bool marked = false) {
        std::vector<uint8_t> bytes = ReadBytes(debianFont);
        Install(name, marked ? Marked(bytes) : bytes);
    }
    std::string FamilyOf(const FontFaceId& face) {
        // An empty string stands for both a missing face and a face without a family name.
        FT_Face f = manager_.GetFace(face);
        return f != nullptr && f->family_name != nullptr ? f->family_name : "";
    }

    ScratchFolder scratch_;
    FreetypeFontManager manager_;
};

// The metrics the font manager must report for an unmodified file, worked out
// from the file's own tables.
FontMetrics ExpectedMetrics(const SfntFile& font) {
    FontMetrics m;
    m.unitsPerEm = font.UnitsPerEm();
    m.ascender = font.HheaAscender();
    m.descender = font.HheaDescender();
    m.lineGap = font.HheaLineGap();
    // Typographic values replace all three hhea values together, either when bit 7 of fsSelection
    // is set or when the hhea ascender is 0. Mixing the two sets would give a line height that
    // belongs to neither.
    if (font.UsesTypoMetrics() || m.ascender == 0) {
        m.ascender = font.TypoAscender();
        m.descender = font.TypoDescender();
        m.lineGap = font.TypoLineGap();
    }
    m.underlinePosition = font.UnderlinePosition();
    m.underlineThickness = font.UnderlineThickness();
    m.italicAngle = static_cast<float>(font.ItalicAngle());
    // Must come after the choice above, because both substitutes derive from the descender finally
    // chosen.
    if (m.underlinePosition == 0) {
        // Floor matters for odd negative values: -483 / 2.0 is -241.5 and gives -242, while
        // integer division would give -241.
        m.underlinePosition = static_cast<int32_t>(std::floor(m.descender / 2.0));
    }
    if (m.underlineThickness == 0) {
        // The descender is negative, so it is negated to get a positive thickness; the division
        // truncates, so -483 gives 120.
        m.underlineThickness = -m.descender / 4;
    }
    return m;
}

// Compares field by field, so a failure names the metric that differs.
void ExpectMetricsEqual(const FontMetrics& actual, const FontMetrics& expected) {
    EXPECT_EQ(actual.unitsPerEm, expected.unitsPerEm);
    EXPECT_EQ(actual.ascender, expected.ascender);
    EXPECT_EQ(actual.descender, expected.descender);
    EXPECT_EQ(actual.lineGap, expected.lineGap);
    EXPECT_EQ(actual.underlinePosition, expected.underlinePosition);
    EXPECT_EQ(actual.underlineThickness, expected.underlineThickness);
    EXPECT_EQ(actual.italicAngle, expected.italicAngle);
    EXPECT_EQ(actual.legacySwfFont, expected.legacySwfFont);
}

TEST_F(FreetypeFontManagerTest, DebianFontsLoadWithAndWithoutMarker) {
    struct Case {
        std::string path;
        std::string family;
    };
    const Case cases[] = {
        {fonttest::kDejaVuSans, "DejaVu Sans"},
        {fonttest::kLiberationSans, "Liberation Sans"},
        {fonttest::kArimoRegular, "Arimo"},
        {fonttest::kArimoBold, "Arimo"},
        {fonttest::kNotoNaskhArabic, "Noto Naskh Arabic"},
        {fonttest::kNimbusSans, "Nimbus Sans"},
    };
    // Made before the loads so that the check at the end sees the lines they log.
    LogCapture log;
    for (const Case& c : cases) {
        for (bool marked : {false, true}) {
            SCOPED_TRACE(c.path + (marked ? " marked" : " plain"));
            // The prefix gives the marked and the plain copy a file name and face of their own;
            // otherwise the second load could be answered from the first one's cached face.
            const std::string fileName = std::string(marked ? "m-" : "p-") + std::filesystem::path(c.path).filename().string();
            const FontFaceId face(fileName, 0);
            Install(fileName, c.path, marked);
            manager_.SetFontSource(fileName, face, "");
            EXPECT_EQ(FamilyOf(face), c.family);
            // Expected values come from the unmarked file in both passes, so the marker must not
            // shift the tables.
            ExpectMetricsEqual(manager_.GetMetrics(face), ExpectedMetrics(SfntFile(ReadBytes(c.path))));
        }
    }
    // The Arimo Regular row would pass the checks above even if the built-in face served it, so
    // the count is needed to show that the files themselves loaded.
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
    for (const std::string& line : LogCapture::Lines()) {
        EXPECT_TRUE(StartsWith(line, "INFO|")) << line;
    }
}

TEST_F(FreetypeFontManagerTest, NotoFaceWithTypoBitUsesTypographicMetrics) {
    const SfntFile noto(ReadBytes(fonttest::kNotoNaskhArabic));
    // Without this bit the test would prove nothing about the choice of metrics.
    ASSERT_TRUE(noto.UsesTypoMetrics());
    Install("noto.ttf", fonttest::kNotoNaskhArabic);
    const FontFaceId face("noto", 0);
    manager_.SetFontSource("noto.ttf", face, "");
    const FontMetrics m = manager_.GetMetrics(face);
    EXPECT_EQ(m.ascender, noto.TypoAscender());
    EXPECT_EQ(m.descender, noto.TypoDescender());
    EXPECT_EQ(m.lineGap, noto.TypoLineGap());
}

TEST_F(FreetypeFontManagerTest, MetricsRulesOnEditedFiles) {
    // DejaVu Sans: hhea 1901/-483/0 differs from its typographic 1556/-492/410,
    // so each rule shows in the result.
    const SfntFile original(ReadBytes(fonttest::kDejaVuSans));
    // These guard the numbers below: if the installed DejaVu differs, the test stops here instead
    // of failing row by row.
    ASSERT_EQ(original.UnitsPerEm(), 2048);
    ASSERT_NE(original.HheaAscender(), original.TypoAscender());
    ASSERT_FALSE(original.UsesTypoMetrics());
    struct Case {
        std::string name;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(SfntFile&);
        int ascender, descender, lineGap, underlinePosition, underlineThickness;
    };
    // The last two rows clear the underline fields, which are then derived from the descender:
    // -205 gives floor(-102.5) = -103 and 205 / 4 = 51; -483 gives -242 and 120.
    const Case cases[] = {
        {"unchanged keeps hhea", [](SfntFile&) {}, 1901, -483, 0, -40, 90},
        {"typo bit set",
         [](SfntFile& f) { f.SetU16(f.FsSelectionOffset(), uint16_t(f.U16(f.FsSelectionOffset()) | 0x80)); }, 1556,
         -492, 410, -40, 90},
        {"hhea ascender 0", [](SfntFile& f) { f.SetU16(f.TableOffset("hhea") + 4, 0); }, 1556, -492, 410, -40, 90},
        {"no underline data, descender -205",
         [](SfntFile& f) {
             // The casts store -205 in two's complement, 0xFF33, which is how a signed hhea field
             // holds it.
             f.SetU16(f.TableOffset("hhea") + 6, uint16_t(int16_t(-205)));
             f.SetU16(f.UnderlinePositionOffset(), 0);
             f.SetU16(f.UnderlinePositionOffset() + 2, 0);
         },
         1901, -205, 0, -103, 51},
        {"no underline data, odd descender rounds down",
         [](SfntFile& f) {
             f.SetU16(f.UnderlinePositionOffset(), 0);
             f.SetU16(f.UnderlinePositionOffset() + 2, 0);
         },
         1901, -483, 0, -242, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row edits its own copy, so changes don't add up from row to row.
        SfntFile edited = original;
        c.edit(edited);
        // The distance to the start of the array is the row's index and gives a separate file
        // name. The manager isn't reset here, so a shared name could return the face of an earlier
        // row.
        const std::string fileName = "edited-" + std::to_string(&c - cases) + ".ttf";
        Install(fileName, edited.Bytes());
        const FontFaceId face(fileName, 0);
        manager_.SetFontSource(fileName, face, "");
        const FontMetrics m = manager_.GetMetrics(face);
        EXPECT_EQ(m.unitsPerEm, 2048);
        EXPECT_EQ(m.ascender, c.ascender);
        EXPECT_EQ(m.descender, c.descender);
        EXPECT_EQ(m.lineGap, c.lineGap);
        EXPECT_EQ(m.underlinePosition, c.underlinePosition);
        EXPECT_EQ(m.underlineThickness, c.underlineThickness);
    }
}

// Legacy line metrics depend on the source name stored for the queried face itself, not on the
// file that serves it. They therefore apply even when the file is missing and the built-in face
// steps in, but not to a bold variant that merely borrows the plain face's file, nor to the
// default face.
TEST_F(FreetypeFontManagerTest, LegacySourcesOverrideLineMetrics) {
    Install("Liberation.ttf", fonttest::kLiberationSans);  // 2048 units per em
    Install("Noto.ttf", fonttest::kNotoSansHebrew);        // 1000 units per em
    const SfntFile liberation(ReadBytes(fonttest::kLiberationSans));
    struct Case {
        std::string name;
        FontFaceId face;
        std::string file;
        std::string source;
        FontFaceId query;
        bool legacy;
        int unitsPerEm, ascender, descender, lineGap;
    };
    const FontFaceId sans("LegacySans", 0);
    // Legacy values are given for a 24-unit em, scaled to the font's units and cut towards zero.
    // For LegacySans, 22.4 * 2048 / 24 = 1911.5 gives 1911 and 6.95 * 2048 / 24 = 593.1 gives
    // -593; at 1000 units per em, 933.3 gives 933 and 289.6 gives -289.
    const Case cases[] = {
        {"2048 units", sans, "Liberation.ttf", "LegacySans.swf", sans, true, 2048, 1911, -593, 0},
        {"1000 units", sans, "Noto.ttf", "LegacySans.swf", sans, true, 1000, 933, -289, 0},
        {"other row", sans, "Liberation.ttf", "LegacyDisplay.swf", sans, true, 2048, 2922, -2333, 0},
        {"source in another case", sans, "Liberation.ttf", "legacysans.swf", sans, false, 2048,
         liberation.HheaAscender(), liberation.HheaDescender(), liberation.HheaLineGap()},
        {"default face never", FontFaceId(), "Liberation.ttf", "LegacySans.swf", FontFaceId(), false, 2048,
         liberation.HheaAscender(), liberation.HheaDescender(), liberation.HheaLineGap()},
        {"bold variant without its own entry", sans, "Liberation.ttf", "LegacySans.swf", FontFaceId("LegacySans", 2),
         false, 2048, liberation.HheaAscender(), liberation.HheaDescender(), liberation.HheaLineGap()},
        {"served by the built-in face", sans, "missing.ttf", "LegacySans.swf", sans, true, 2048, 1911, -593, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows register the same face again with other files and sources, so each starts from an
        // empty registry and cache; the font folder survives the reset.
        manager_.Reset();
        manager_.SetFontSource(c.file, c.face, c.source);
        const FontMetrics m = manager_.GetMetrics(c.query);
        EXPECT_EQ(m.legacySwfFont, c.legacy);
        EXPECT_EQ(m.unitsPerEm, c.unitsPerEm);
        EXPECT_EQ(m.ascender, c.ascender);
        EXPECT_EQ(m.descender, c.descender);
        EXPECT_EQ(m.lineGap, c.lineGap);
    }
    // The underline comes from the file either way.
    manager_.Reset();
    manager_.SetFontSource("Liberation.ttf", sans, "LegacySans.swf");
    EXPECT_EQ(manager_.GetMetrics(sans).underlinePosition, liberation.UnderlinePosition());
}

// Nothing is installed, so the default file name finds no file in the font folder and the copy of
// Arimo built into the program is used.
TEST_F(FreetypeFontManagerTest, DefaultFaceFallsBackToTheBuiltInFace) {
    LogCapture log;
    FT_Face face = manager_.GetFace(FontFaceId());
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->family_name, "Arimo");
    EXPECT_STREQ(face->style_name, "Regular");
    // The whole log is compared, so order and count matter: first the error, then the file name
    // that took over.
    EXPECT_EQ(LogCapture::Lines(),
              (std::vector<std::string>{
                  CoreLine("ERROR", "Could not load font default:normal:normal, loading fallback..."),
                  CoreLine("INFO", "Font default:normal:normal fallback to Arimo-Regular.ttf")}));
    EXPECT_EQ(manager_.GetFallbackCount(), 1u);
    // The built-in bytes are Debian's Arimo Regular.
    EXPECT_EQ(face->num_glyphs, [] {
        FT_Library library;
        FT_Init_FreeType(&library);
        FT_Face debian;
        FT_New_Face(library, fonttest::kArimoRegular.c_str(), 0, &debian);
        // Closing the library also frees its faces, so the count is copied out first.
        const FT_Long glyphs = debian->num_glyphs;
        FT_Done_FreeType(library);
        return glyphs;
    }());
    LogCapture::Lines().clear();
    // A second request must come from the cache: the same pointer and no new log lines.
    EXPECT_EQ(manager_.GetFace(FontFaceId()), face);
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(FreetypeFontManagerTest, DefaultFaceUsesAnArimoFileWhenPresent) {
    Install("Arimo-Regular.ttf", fonttest::kArimoBold);  // tell the file from the built-in face
    LogCapture log;
    FT_Face face = manager_.GetFace(FontFaceId());
    ASSERT_NE(face, nullptr);
    // Bold can only come from the installed file, since the built-in face is Regular.
    EXPECT_STREQ(face->style_name, "Bold");
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
    EXPECT_TRUE(LogCapture::Lines().empty());
}

TEST_F(FreetypeFontManagerTest, MissingThenDownloadedFileReplacesTheFallback) {
    const FontFaceId face("Doc", 0);
    // Registering a name doesn't need the file to exist; a missing file shows when the face is
    // requested.
    manager_.SetFontSource("doc.ttf", face, "");
    LogCapture log;
    EXPECT_EQ(FamilyOf(face), "Arimo");
    EXPECT_EQ(manager_.GetFallbackCount(), 1u);
    EXPECT_TRUE(log.Contains(CoreLine("INFO", "Font Doc:normal:normal fallback to Arimo-Regular.ttf")));
    // The built-in face is shared by the default face's file name.
    LogCapture::Lines().clear();
    EXPECT_EQ(manager_.GetFace(FontFaceId()), manager_.GetFace(face));
    EXPECT_TRUE(LogCapture::Lines().empty());

    Install("doc.ttf", fonttest::kDejaVuSans);
    // Reports that the file's content is new. The manager must forget the fallback recorded for
    // Doc, so the count drops to 0 and the next request tries doc.ttf again.
    manager_.InvalidateFontSource("doc.ttf");
    EXPECT_TRUE(log.Contains(CoreLine("INFO", "Unloading doc.ttf.")));
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
    EXPECT_EQ(FamilyOf(face), "DejaVu Sans");
    // Invalidating one file leaves the default face usable, though Doc shared its built-in face
    // until now.
    EXPECT_EQ(FamilyOf(FontFaceId()), "Arimo");
}

// Files read ahead on another thread serve their faces as the files do:
// a face opened afterwards answers as it does in a manager that read
// nothing ahead, also where the file changed, appeared or went meanwhile.
TEST_F(FreetypeFontManagerTest, FilesReadAheadServeTheirFacesAsTheFilesDo) {
    const FontFaceId face("Doc", 0);
    struct Case {
        const char* name;
        std::function<void()> before;  // before reading ahead
        std::function<void()> after;   // after, before the face is asked for
        std::string family;
    };
    // Rows cover a file that stays as it was, is replaced, appears later, is absent, or loses its
    // registration to a reset. A replaced file is reported through InvalidateFontSource; one that
    // appears later is found without a report.
    const Case cases[] = {
        {"a file behind the marker", [&] { Install("doc.ttf", fonttest::kDejaVuSans, true); }, [] {},
         "DejaVu Sans"},
        {"a file replaced and reported changed",
         [&] { Install("doc.ttf", fonttest::kDejaVuSans); },
         [&] {
             // Long after the old file was read.
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             Install("doc.ttf", fonttest::kLiberationSans);
             manager_.InvalidateFontSource("doc.ttf");
         },
         "Liberation Sans"},
        {"a file that comes after the reading", [] {}, [&] { Install("doc.ttf", fonttest::kDejaVuSans); },
         "DejaVu Sans"},
        {"a file that is not there", [] {}, [] {}, "Arimo"},
        {"a reset while reading",
         [&] { Install("doc.ttf", fonttest::kLiberationSans); },
         [&] {
             // Reset removes the registration as well, so it has to be made again for the face to
             // resolve to doc.ttf.
             manager_.Reset();
             manager_.SetFontSource("doc.ttf", face, "");
         },
         "Liberation Sans"},
    };
    const std::u32string text = U"Wave fi AV";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.Reset();
        // A file left by the previous row would defeat the rows that expect none at this point;
        // removing a missing file isn't an error.
        std::filesystem::remove(scratch_ / "doc.ttf");
        manager_.SetFontSource("doc.ttf", face, "");
        c.before();
        // The call takes no names, so doc.ttf must have been registered before it.
        manager_.ReadSourcesAhead();
        c.after();
        // Created after the last change and without reading ahead, so its answers reflect the file
        // as it now is.
        FreetypeFontManager fresh;
        fresh.SetFontDirectory(scratch_.Path());
        fresh.SetFontSource("doc.ttf", face, "");
        EXPECT_EQ(FamilyOf(face), c.family);
        ExpectMetricsEqual(manager_.GetMetrics(face), fresh.GetMetrics(face));
        EXPECT_EQ(manager_.Shape(face, text), fresh.Shape(face, text));
    }
}

TEST_F(FreetypeFontManagerTest, CorruptFilesFallBackWithAClearMessage) {
    const std::vector<uint8_t> dejavu = ReadBytes(fonttest::kDejaVuSans);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    // Each kind of damage must end in a served face rather than none. The last row lacks one
    // marker byte, so the marker isn't skipped and the good font behind it is refused.
    const Case cases[] = {
        {"empty", {}},
        {"text", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'}},
        {"truncated", std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 100)},
        {"marker only", std::vector<uint8_t>(text::kFontFileMarker.begin(), text::kFontFileMarker.end())},
        {"15 marker bytes then a font",
         [&] {
             std::vector<uint8_t> bytes(text::kFontFileMarker.begin(), text::kFontFileMarker.begin() + 15);
             bytes.insert(bytes.end(), dejavu.begin(), dejavu.end());
             return bytes;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites bad.ttf, so what was loaded for the name must be dropped first.
        manager_.Reset();
        Install("bad.ttf", c.bytes);
        const FontFaceId face("Bad", 0);
        manager_.SetFontSource("bad.ttf", face, "");
        LogCapture log;
        EXPECT_EQ(FamilyOf(face), "Arimo");
        bool errorLogged = false;
        for (const std::string& line : LogCapture::Lines()) {
            // The error number may differ with the kind of damage, so the line is matched by its
            // start and by the file name.
            errorLogged |= StartsWith(line, CoreLine("ERROR", "Error #")) && line.find(": bad.ttf") != std::string::npos;
        }
        EXPECT_TRUE(errorLogged) << ::testing::PrintToString(LogCapture::Lines());
        EXPECT_TRUE(log.Contains(CoreLine("ERROR", "Could not load font Bad:normal:normal, loading fallback...")));
        EXPECT_EQ(manager_.GetFallbackCount(), 1u);
        // The fallback must supply usable metrics: zero units per em couldn't serve as a divisor
        // when scaling.
        EXPECT_GT(manager_.GetMetrics(face).unitsPerEm, 0);
    }
}

TEST_F(FreetypeFontManagerTest, DocumentFileNamesNeverReachOutsideTheFontFolder) {
    // Real fonts sit next to and above the font folder; names that point at
    // them are refused and the face is served by the built-in face.
    manager_.SetFontDirectory(scratch_ / "fonts");
    Install("outside.ttf", fonttest::kDejaVuSans);
    Install("fonts/inside.ttf", fonttest::kLiberationSans);
    // The last two names lead back into the font folder and are refused all the same: a name must
    // be a bare file name, wherever its path would end.
    const std::string names[] = {"../outside.ttf", scratch_ / "outside.ttf", "../fonts/inside.ttf", "./inside.ttf"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        manager_.Reset();
        LogCapture log;
        const FontFaceId face("Doc", 0);
        manager_.SetFontSource(name, face, "");
        // Neither installed file is an Arimo, so this family shows that the built-in face
        // answered.
        EXPECT_EQ(FamilyOf(face), "Arimo");
        EXPECT_TRUE(manager_.GetFontSources().empty());
    }
    manager_.Reset();
    // Shows that the folder itself works, so the refusals above weren't caused by a wrong
    // directory.
    manager_.SetFontSource("inside.ttf", FontFaceId("Doc", 0), "");
    EXPECT_EQ(FamilyOf(FontFaceId("Doc", 0)), "Liberation Sans");
}

TEST_F(FreetypeFontManagerTest, UnregisteredVariantsAreServedFromTheFamilyFile) {
    Install("fam.ttf", fonttest::kDejaVuSans);
    const FontFaceId plain("Fam", 0);
    const FontFaceId bold("Fam", 2);
    manager_.SetFontSource("fam.ttf", plain, "");
    {
        // Bold is asked for first. It has no entry of its own, so reaching fam.ttf through the
        // plain face is logged and counted as a fallback.
        LogCapture log;
        EXPECT_EQ(FamilyOf(bold), "DejaVu Sans");
        EXPECT_EQ(LogCapture::Lines(),
                  (std::vector<std::string>{CoreLine("ERROR", "Could not load font Fam:bold:normal, loading fallback..."),
                                            CoreLine("INFO", "Font Fam:bold:normal fallback to fam.ttf")}));
        EXPECT_EQ(manager_.GetFallbackCount(), 1u);
        // The plain face then finds the cached face of its file.
        LogCapture::Lines().clear();
        EXPECT_EQ(manager_.GetFace(plain), manager_.GetFace(bold));
        EXPECT_TRUE(LogCapture::Lines().empty());
    }
    // The same pair in the other order: with fam.ttf already loaded, bold takes the cached face,
    // and nothing is logged or counted.
    manager_.Reset();
    manager_.SetFontDirectory(scratch_.Path());
    manager_.SetFontSource("fam.ttf", plain, "");
    ASSERT_EQ(FamilyOf(plain), "DejaVu Sans");
    LogCapture log;
    EXPECT_EQ(manager_.GetFace(bold), manager_.GetFace(plain));
    EXPECT_TRUE(LogCapture::Lines().empty());
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
}

TEST_F(FreetypeFontManagerTest, UnloadAndResetReleaseFaces) {
    Install("a.ttf", fonttest::kDejaVuSans);
    const FontFaceId face("A", 0);
    manager_.SetFontSource("a.ttf", face, "");
    manager_.SetFontClass("body", face);
    ASSERT_NE(manager_.GetFace(face), nullptr);
    LogCapture log;
    // Unloading a face that was never loaded does nothing and logs nothing.
    manager_.UnloadFace(FontFaceId("never loaded", 0));
    EXPECT_TRUE(LogCapture::Lines().empty());
    manager_.UnloadFace(face);
    ASSERT_EQ(LogCapture::Lines().size(), 2u);
    EXPECT_EQ(LogCapture::Lines()[0], CoreLine("INFO", "Unloading a.ttf."));
    // The address changes from run to run, so just the start of the line is compared.
    EXPECT_TRUE(StartsWith(LogCapture::Lines()[1], CoreLine("INFO", "Unloading FT_Face @ 0x")));

    ASSERT_NE(manager_.GetFace(face), nullptr);
    // Loads a second face, the built-in one, so that Reset has two to release.
    ASSERT_NE(manager_.GetFace(FontFaceId()), nullptr);
    LogCapture::Lines().clear();
    manager_.Reset();
    EXPECT_EQ(LogCapture::Lines().size(), 2u) << "one FT_Face per loaded file";
    EXPECT_EQ(manager_.GetFallbackCount(), 0u);
    EXPECT_EQ(manager_.GetFontClass("body"), FontRegistry::GetDefaultFace());
    EXPECT_FALSE(manager_.HasFontSource(face));
    // Reset clears registrations and classes but keeps the font folder, which is stored with its
    // trailing slash.
    EXPECT_EQ(manager_.GetFontDirectory(), scratch_.Path() + "/");
    // The new library serves new faces.
    manager_.SetFontSource("a.ttf", face, "");
    EXPECT_EQ(FamilyOf(face), "DejaVu Sans");
}

TEST_F(FreetypeFontManagerTest, RegistryResetAloneKeepsLoadedFaces) {
    Install("a.ttf", fonttest::kDejaVuSans);
    const FontFaceId face("A", 0);
    manager_.SetFontSource("a.ttf", face, "");
    FT_Face loaded = manager_.GetFace(face);
    LogCapture log;
    // The qualified name calls the base class version and so bypasses the manager's own Reset:
    // registrations go, loaded faces stay.
    manager_.FontRegistry::Reset();
    EXPECT_TRUE(LogCapture::Lines().empty());
    // The face now resolves to the default file, but "a.ttf" stays cached.
    manager_.SetFontSource("a.ttf", face, "");
    // The same pointer shows that a.ttf was not loaded again.
    EXPECT_EQ(manager_.GetFace(face), loaded);
}

// The metrics and glyphs of a face follow every change of the file it
// resolves to: after each step the manager that lived through all the steps
// answers as a new manager given only the registrations of that moment.
TEST_F(FreetypeFontManagerTest, FacesAnswerForTheirCurrentFileAfterEveryChange) {
    Install("dejavu.ttf", fonttest::kDejaVuSans);
    Install("liberation.ttf", fonttest::kLiberationSans);
    const FontFaceId plain("Doc", 0);
    const FontFaceId bold("Doc", FontFaceId::kBoldFlag);
    struct Source {
        std::string file;
        FontFaceId face;
    };
    struct Step {
        const char* name;
        std::function<void(FreetypeFontManager&)> change;
        // Whose family each face must then be served by.
        std::string plainFamily;
        std::string boldFamily;
    };
    // Replayed into each fresh manager in order, so that a later registration for the same face
    // wins there too.
    std::vector<Source> sources;
    const auto registerSource = [&](const std::string& file, const FontFaceId& face) {
        // File and face are copied into the returned function because they are parameters and end
        // with this call; sources lives on in the test and is taken by reference.
        return [&sources, file, face](FreetypeFontManager& m) {
            m.SetFontSource(file, face, "");
            sources.push_back({file, face});
        };
    };
    // Steps build on one another. While bold has no entry it follows plain; once registered it
    // stays with DejaVu, and after the unloading it does so again because the file is still on
    // disk.
    const Step steps[] = {
        {"nothing registered", [](FreetypeFontManager&) {}, "Arimo", "Arimo"},
        {"plain registered", registerSource("dejavu.ttf", plain), "DejaVu Sans", "DejaVu Sans"},
        {"plain moved to another file", registerSource("liberation.ttf", plain), "Liberation Sans",
         "Liberation Sans"},
        {"bold registered", registerSource("dejavu.ttf", bold), "Liberation Sans", "DejaVu Sans"},
        {"bold file unloaded", [](FreetypeFontManager& m) { m.InvalidateFontSource("dejavu.ttf"); },
         "Liberation Sans", "DejaVu Sans"},
        {"reset",
         [&sources](FreetypeFontManager& m) {
             m.Reset();
             // Must be cleared along with the manager, or the fresh one would get registrations
             // that no longer exist.
             sources.clear();
         },
         "Arimo", "Arimo"},
    };
    const std::u32string text = U"Wave fi AV";
    std::vector<ShapedGlyph> previousPlain;
    std::string previousFamily = "Arimo";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(manager_);
        FreetypeFontManager fresh;
        fresh.SetFontDirectory(scratch_.Path());
        for (const Source& source : sources) {
            fresh.SetFontSource(source.file, source.face, "");
        }
        // Plain is asked again after bold, so an answer wrongly kept from the face asked last
        // would show.
        for (const FontFaceId& face : {plain, bold, plain}) {
            SCOPED_TRACE(face.ToString());
            EXPECT_EQ(FamilyOf(face), face == plain ? step.plainFamily : step.boldFamily);
            ExpectMetricsEqual(manager_.GetMetrics(face), fresh.GetMetrics(face));
            EXPECT_EQ(manager_.Shape(face, text), fresh.Shape(face, text));
        }
        // DejaVu shapes the text unlike the other two, so a stale answer
        // shows wherever the plain face moves to or from it.
        const std::vector<ShapedGlyph> glyphs = manager_.Shape(plain, text);
        // The first step goes from Arimo to Arimo and is skipped, so the still empty previousPlain
        // isn't compared.
        if ((previousFamily == "DejaVu Sans") != (step.plainFamily == "DejaVu Sans")) {
            EXPECT_NE(glyphs, previousPlain);
        }
        previousPlain = glyphs;
        previousFamily = step.plainFamily;
    }
}

// Records an outline walk.
struct RecordingOutline : GlyphOutline {
    struct Call {
        char kind;  // 'M', 'L', 'Q', 'C'
        // The end point is the last pair for each kind; control points come before it.
        std::vector<double> values;
    };
    std::vector<Call> calls;
    void MoveTo(double x, double y) override { calls.push_back({'M', {x, y}}); }
    void LineTo(double x, double y) override { calls.push_back({'L', {x, y}}); }
    void QuadTo(double cx, double cy, double x, double y) override { calls.push_back({'Q', {cx, cy, x, y}}); }
    void CubicTo(double a, double b, double c, double d, double x, double y) override {
        calls.push_back({'C', {a, b, c, d, x, y}});
    }
    // Counting 'M' gives the number of contours, as each one starts with a move.
    size_t Count(char kind) const {
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.kind == kind; }));
    }
};

TEST_F(FreetypeFontManagerTest, GlyphOutlinesAreScaledToA24UnitEmWithYDown) {
    const SfntFile dejavu(ReadBytes(fonttest::kDejaVuSans));
    Install("d.ttf", fonttest::kDejaVuSans);
    const FontFaceId face("D", 0);
    manager_.SetFontSource("d.ttf", face, "");
    FT_Face f = manager_.GetFace(face);
    ASSERT_NE(f, nullptr);
    // From font units to the 24-unit em: 2048 units become 24, so 1024 units become 12.
    const double s = 24.0 / 2048.0;
    // Covers glyphs with several contours, one that reaches below the baseline, and an accented
    // letter, which a font may build from parts.
    for (char32_t c : {U'A', U'g', U'O', U'%', U'\u00e9'}) {
        SCOPED_TRACE(static_cast<int>(c));
        const int glyph = static_cast<int>(FT_Get_Char_Index(f, c));
        const auto header = dejavu.GlyphHeaderOf(glyph);
        ASSERT_TRUE(header.has_value());
        RecordingOutline sink;
        const GlyphBox box = manager_.GetGlyphOutline(face, glyph, sink);
        // The box is the glyf bounding box in the 24-unit, y-down space.
        EXPECT_FLOAT_EQ(box.x, float(header->xMin * s));
        // Turning the y axis makes the top edge the smallest y, so the box starts at minus yMax.
        EXPECT_FLOAT_EQ(box.y, float(-header->yMax * s));
        EXPECT_FLOAT_EQ(box.width, float((header->xMax - header->xMin) * s));
        EXPECT_FLOAT_EQ(box.height, float((header->yMax - header->yMin) * s));
        // In the glyf table a negative count marks a glyph made of other glyphs and says nothing
        // about how many contours it has.
        if (header->contours > 0) {
            EXPECT_EQ(sink.Count('M'), size_t(header->contours));
        }
        EXPECT_EQ(sink.Count('C'), 0u) << "TrueType outlines are quadratic";
        // Every on-curve point lies inside the box.
        for (const auto& call : sink.calls) {
            // Reading from the back gets the end point whatever the kind of call; control points
            // aren't checked.
            const double x = call.values[call.values.size() - 2];
            const double y = call.values.back();
            // The box holds floats and the calls doubles, so a small margin absorbs the rounding.
            EXPECT_GE(x, box.x - 1e-9);
            EXPECT_LE(x, box.x + box.width + 1e-4);
            EXPECT_GE(y, box.y - 1e-9);
            EXPECT_LE(y, box.y + box.height + 1e-4);
        }
    }
}

TEST_F(FreetypeFontManagerTest, GlyphOutlineEdgeCases) {
    Install("d.ttf", fonttest::kDejaVuSans);
    Install("cff.otf", fonttest::kNimbusSans);
    const FontFaceId dejavu("D", 0);
    const FontFaceId cff("C", 0);
    manager_.SetFontSource("d.ttf", dejavu, "");
    manager_.SetFontSource("cff.otf", cff, "");
    const int dejavuGlyphs = int(manager_.GetFace(dejavu)->num_glyphs);

    RecordingOutline space;
    // A space has a glyph index but no outline: its box is empty and the sink gets no calls.
    const GlyphBox spaceBox =
        manager_.GetGlyphOutline(dejavu, int(FT_Get_Char_Index(manager_.GetFace(dejavu), U' ')), space);
    EXPECT_TRUE(space.calls.empty());
    EXPECT_EQ(spaceBox.width, 0.0f);
    EXPECT_EQ(spaceBox.height, 0.0f);

    RecordingOutline cubic;
    const GlyphBox cubicBox =
        manager_.GetGlyphOutline(cff, int(FT_Get_Char_Index(manager_.GetFace(cff), U'S')), cubic);
    // CFF curves are cubic, so the counts are the reverse of the TrueType case.
    EXPECT_GT(cubic.Count('C'), 0u);
    EXPECT_EQ(cubic.Count('Q'), 0u);
    EXPECT_GT(cubicBox.height, 10.0f);  // a capital is most of the 24-unit em
    // With y pointing down, the top of a capital lies at a negative y, above the baseline.
    EXPECT_LT(cubicBox.y, -10.0f);

    // One below the range, the first index past the end, and one far beyond; valid indices run
    // from 0 to dejavuGlyphs - 1.
    for (int glyph : {-1, dejavuGlyphs, dejavuGlyphs + 100}) {
        RecordingOutline sink;
        const GlyphBox box = manager_.GetGlyphOutline(dejavu, glyph, sink);
        EXPECT_TRUE(sink.calls.empty()) << glyph;
        EXPECT_EQ(box.width, 0.0f);
        EXPECT_EQ(box.x, 0.0f);
    }
}

TEST_F(FreetypeFontManagerTest, RenderGlyphSetsTheCharacterSizeAndGivesCoverage) {
    Install("d.ttf", fonttest::kDejaVuSans);
    const FontFaceId face("D", 0);
    manager_.SetFontSource("d.ttf", face, "");
    FT_Face f = manager_.GetFace(face);
    const int glyph = int(FT_Get_Char_Index(f, U'H'));

    // An independent face at the character height the size must give.
    FT_Library library;
    // A library of its own keeps the reference apart from the manager's face, so a size set on one
    // can't change the other.
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face reference;
    ASSERT_EQ(FT_New_Face(library, fonttest::kDejaVuSans.c_str(), 0, &reference), 0);

    struct Case {
        float size;
        FT_F26Dot6 height;  // 26.6, truncated
    };
    // The height is size * 64 cut to a whole number: 24.5 gives 1568, 24.51 gives 1568.64 and thus
    // 1568 as well, and 96.99 gives 6207.36 and thus 6207.
    for (const Case& c : {Case{24.5f, 1568}, Case{24.51f, 1568}, Case{12.0f, 768}, Case{96.99f, 6207}}) {
        SCOPED_TRACE(c.size);
        const uint8_t* pixels = nullptr;
        const GlyphBox box = manager_.RenderGlyph(face, glyph, c.size, &pixels);
        // At 72 dpi one point is one pixel, so the size can be read as pixels.
        ASSERT_EQ(FT_Set_Char_Size(reference, 0, c.height, 72, 72), 0);
        // RenderGlyph leaves its character size set on the cached face, so f shows which size was
        // really used.
        EXPECT_EQ(f->size->metrics.y_scale, reference->size->metrics.y_scale);
        // Hinting would move the outline towards the pixel grid and change the coverage bytes, so
        // the reference is rendered without it.
        ASSERT_EQ(FT_Load_Glyph(reference, FT_UInt(glyph), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const FT_Bitmap& expected = reference->glyph->bitmap;
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(box.x, float(reference->glyph->bitmap_left));
        // Unlike the outline box, y here is the distance up from the baseline to the top row, as
        // FreeType gives it.
        EXPECT_EQ(box.y, float(reference->glyph->bitmap_top));
        ASSERT_EQ(box.width, float(expected.width));
        ASSERT_EQ(box.height, float(expected.rows));
        ASSERT_EQ(f->glyph->bitmap.pitch, int(expected.width)) << "rows are box-width bytes";
        // With no padding between rows, the whole image can be compared in one go.
        EXPECT_EQ(0, std::memcmp(pixels, expected.buffer, size_t(expected.width) * expected.rows));
        EXPECT_GT(*std::max_element(pixels, pixels + size_t(box.width * box.height)), 200);
    }
    FT_Done_FreeType(library);

    // None of these is a usable height; 1e30 and infinity would also overflow the 26.6 value.
    for (float bad : {-1.0f, std::nanf(""), 1e30f, INFINITY}) {
        // A non-null start value shows that a refused size makes RenderGlyph write null instead of
        // leaving the pointer alone.
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(1);
        const GlyphBox box = manager_.RenderGlyph(face, glyph, bad, &pixels);
        EXPECT_EQ(pixels, nullptr) << bad;
        EXPECT_EQ(box.width, 0.0f);
    }
    const uint8_t* pixels = nullptr;
    EXPECT_EQ(manager_.RenderGlyph(face, int(f->num_glyphs) + 5, 24.0f, &pixels).width, 0.0f);
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(FreetypeFontManagerTest, RasterizerSurvivesReset) {
    auto renderSquare = [](FreetypeRasterizer& rasterizer) {
        RasterOutline outline;
        // Outline units are 1/64 pixel: 256 is 4 pixels, so the square fills a quarter of the 8 by
        // 8 image.
        outline.AddContour({{0, 0, 1}, {256, 0, 1}, {256, 256, 1}, {0, 256, 1}});
        std::unique_ptr<uint8_t[]> pixels = rasterizer.Render(outline, 8, 8);
        // Copies the pixels out because the buffer is freed on return; a failed render gives an
        // empty vector, which the size check catches.
        return pixels ? std::vector<uint8_t>(pixels.get(), pixels.get() + 64) : std::vector<uint8_t>{};
    };
    FreetypeRasterizer& rasterizer = manager_.GetRasterizer();
    EXPECT_EQ(&manager_.GetRasterizer(), &rasterizer);
    const std::vector<uint8_t> before = renderSquare(rasterizer);
    ASSERT_EQ(before.size(), 64u);
    // This is index 56, the start of the last row: rows run from the top down while the outline's
    // y runs up, so a square at the origin appears there.
    EXPECT_EQ(before[63 - 7 - 4 * 0], 255);  // bottom-left block
    manager_.Reset();
    manager_.Reset();
    // The reference was taken before the resets and must still work, as must one fetched anew.
    EXPECT_EQ(renderSquare(rasterizer), before);
    EXPECT_EQ(renderSquare(manager_.GetRasterizer()), before);
}

// Memory functions for FreeType that count allocations and otherwise use the C heap. The three
// must share one heap, because a block obtained from one is passed to another.
struct CountingMemory {
    size_t allocations = 0;
    static void* Alloc(FT_Memory memory, long size) {
        // FreeType passes the record to each hook, and its user pointer leads back to the counter.
        ++static_cast<CountingMemory*>(memory->user)->allocations;
        return std::malloc(size_t(size));
    }
    static void Free(FT_Memory, void* block) { std::free(block); }
    // The old size isn't needed by realloc, and resizing a block isn't counted.
    static void* Realloc(FT_Memory, long, long size, void* block) { return std::realloc(block, size_t(size)); }
};

TEST(FreetypeFontManagerMemory, GivenMemoryHooksServeFreeType) {
    // Counter and memory are declared before the manager so that they outlive it, since FreeType
    // still frees blocks while the manager is destroyed.
    CountingMemory counter;
    FT_MemoryRec_ memory{&counter, CountingMemory::Alloc, CountingMemory::Free, CountingMemory::Realloc};
    FreetypeFontManager manager(memory);
    const size_t atStart = counter.allocations;
    // Setting up FreeType already allocates, so the cost of opening a face is measured from this
    // count.
    EXPECT_GT(atStart, 0u);
    ASSERT_NE(manager.GetFace(FontFaceId()), nullptr);
    EXPECT_GT(counter.allocations, atStart);
}

}  // namespace freetype_font_manager_test
}  // namespace zavra
