/*
 * Tests the registry that maps class names to faces and faces to font files, without loading a
 * font. Each test builds its own registry, or one per table row, so registrations don't carry
 * over. Lookups come in two kinds: some ask for the entry of the exact face, others walk from a
 * variant to its family's plain face and end at the default file. SetFontSource and SetFontClass
 * also write log lines, which a LogCapture collects for comparison.
 */
#include "text/FontRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "FontTestSupport.h"

namespace zavra {
namespace font_registry_test {

using fonttest::CoreLine;
using fonttest::LogCapture;

// Bit 0 is italic and bit 1 bold, so 3 is both.
const FontFaceId kPlain("F", 0);
const FontFaceId kItalic("F", 1);
const FontFaceId kBold("F", 2);
const FontFaceId kBoldItalic("F", 3);

// Gives face lists one order so that tests don't depend on the registry's. The text key leaves out
// flag bits above bit 1, so faces that differ there alone, such as flags 0 and 0x80, would tie and
// have no set order.
std::vector<FontFaceId> Sorted(std::vector<FontFaceId> faces) {
    std::sort(faces.begin(), faces.end(),
              [](const FontFaceId& a, const FontFaceId& b) { return a.ToString() < b.ToString(); });
    return faces;
}

TEST(FontRegistry, FreshRegistryHasOnlyTheDefaultFace) {
    FontRegistry registry;
    EXPECT_EQ(registry.GetFontClass("any class"), FontRegistry::GetDefaultFace());
    EXPECT_EQ(FontRegistry::GetDefaultFace(), FontFaceId("default", 0));
    // An unknown family and a variant of the default one both still resolve; they end at the
    // default file.
    for (const FontFaceId& face : {kPlain, kBoldItalic, FontFaceId(), FontFaceId("default", 3)}) {
        EXPECT_EQ(registry.ResolveFontFile(face), "Arimo-Regular.ttf") << face.ToString();
    }
    EXPECT_TRUE(registry.GetFontSources().empty());
    // The default face is listed for its file but not among the sources, hence the empty set
    // above.
    EXPECT_EQ(registry.GetFacesForSource("Arimo-Regular.ttf"), std::vector<FontFaceId>{FontFaceId()});
    EXPECT_EQ(registry.GetFontDirectory(), "fonts/");
    EXPECT_TRUE(registry.HasFontSource(FontFaceId()));
    // Resolving falls back, this lookup doesn't: a bold default face has a file but no entry of
    // its own.
    EXPECT_FALSE(registry.HasFontSource(FontFaceId("default", 2)));
}

TEST(FontRegistry, SetFontSourceStoresNamesAndLogs) {
    struct Case {
        std::string fileName;
        std::string sourceName;
        std::string storedSource;
    };
    // An empty source name is replaced by the file name, while the file to load stays X.ttf in
    // both rows.
    const Case cases[] = {
        {"X.ttf", "", "X.ttf"},
        {"X.ttf", "Y.swf", "Y.swf"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        FontRegistry registry;
        registry.SetFontSource(c.fileName, kBold, c.sourceName);
        EXPECT_TRUE(registry.HasFontSource(kBold));
        EXPECT_EQ(registry.ResolveFontFile(kBold), c.fileName);
        EXPECT_TRUE(log.Contains(CoreLine("INFO", "FontRegistry::SetFontSource 'F:bold:normal' to '" +
                                                          c.storedSource + "' (" + c.fileName + ")")))
            << ::testing::PrintToString(LogCapture::Lines());
    }
}

TEST(FontRegistry, SetFontClassOverwritesAndLogs) {
    LogCapture log;
    FontRegistry registry;
    registry.SetFontClass("title", kBold);
    registry.SetFontClass("title", kItalic);
    EXPECT_EQ(registry.GetFontClass("title"), kItalic);
    // Class names compare by case, so "Title" is still unknown.
    EXPECT_EQ(registry.GetFontClass("Title"), FontRegistry::GetDefaultFace());
    EXPECT_EQ(LogCapture::Lines(),
              (std::vector<std::string>{CoreLine("INFO", "FontRegistry::SetFontClass 'title' to 'F:bold:normal'"),
                                        CoreLine("INFO", "FontRegistry::SetFontClass 'title' to 'F:normal:italic'")}));
}

TEST(FontRegistry, ResolveFontFileWalksTheFallbackChain) {
    struct Case {
        std::string name;
        std::vector<std::pair<FontFaceId, std::string>> registered;
        FontFaceId query;
        std::string expected;
    };
    // Flags 0x83: bit 7 must take part in the lookup even where bold and italic are dropped.
    const FontFaceId swfBoldItalic("F", 0x80 | 3);
    // The order tried is the face itself, then for bold italic the bold and the italic variant,
    // then the plain face, and last the default face's entry. With b.ttf, i.ttf and p.ttf
    // registered, flags 3 resolve to b.ttf; without b.ttf, to i.ttf. Bit 7 is kept on the way, so
    // 0x83 finds an entry for 0x80 but not one for 0.
    const std::vector<Case> cases = {
        {"own entry", {{kBold, "b.ttf"}}, kBold, "b.ttf"},
        {"bold falls back to plain", {{kPlain, "p.ttf"}}, kBold, "p.ttf"},
        {"italic falls back to plain", {{kPlain, "p.ttf"}}, kItalic, "p.ttf"},
        {"bold italic tries bold before italic", {{kBold, "b.ttf"}, {kItalic, "i.ttf"}, {kPlain, "p.ttf"}},
         kBoldItalic, "b.ttf"},
        {"bold italic then italic", {{kItalic, "i.ttf"}, {kPlain, "p.ttf"}}, kBoldItalic, "i.ttf"},
        {"bold italic then plain", {{kPlain, "p.ttf"}}, kBoldItalic, "p.ttf"},
        {"italic without a plain entry ends at the default", {{kBold, "b.ttf"}}, kItalic, "Arimo-Regular.ttf"},
        {"bold italic with only bold", {{kBold, "b.ttf"}}, kBoldItalic, "b.ttf"},
        {"other family", {{kPlain, "p.ttf"}}, FontFaceId("G", 0), "Arimo-Regular.ttf"},
        {"family compared by case", {{kPlain, "p.ttf"}}, FontFaceId("f", 0), "Arimo-Regular.ttf"},
        {"other flag bits are kept", {{FontFaceId("F", 0x80), "swf.ttf"}, {kPlain, "p.ttf"}}, swfBoldItalic,
         "swf.ttf"},
        {"other flag bits must match", {{kPlain, "p.ttf"}}, swfBoldItalic, "Arimo-Regular.ttf"},
        {"default face re-registered", {{FontFaceId(), "d.ttf"}}, FontFaceId("nothing", 0), "d.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontRegistry registry;
        for (const auto& [face, file] : c.registered) {
            registry.SetFontSource(file, face, "");
        }
        EXPECT_EQ(registry.ResolveFontFile(c.query), c.expected);
        // Having a source means an entry for exactly this face, so the expectation is a plain
        // search of the registered pairs and ignores what the fallback found.
        EXPECT_EQ(registry.HasFontSource(c.query),
                  std::any_of(c.registered.begin(), c.registered.end(),
                              [&](const auto& entry) { return entry.first == c.query; }));
    }
}

TEST(FontRegistry, SourcesAndFacesByFileAndFamily) {
    FontRegistry registry;
    registry.SetFontSource("shared.ttf", kPlain, "");
    registry.SetFontSource("shared.ttf", kBold, "");
    registry.SetFontSource("a.ttf", FontFaceId("G", 0), "");
    registry.SetFontSource("Arimo-Regular.ttf", FontFaceId("H", 0), "");
    // The default file is left out even though H is registered with it.
    EXPECT_EQ(registry.GetFontSources(), (std::set<std::string>{"a.ttf", "shared.ttf"}));
    EXPECT_EQ(Sorted(registry.GetFacesForSource("shared.ttf")), Sorted({kPlain, kBold}));
    EXPECT_TRUE(registry.GetFacesForSource("Shared.ttf").empty());
    // Here the same file does count, with the default face's built-in entry listed beside H.
    EXPECT_EQ(Sorted(registry.GetFacesForSource("Arimo-Regular.ttf")), Sorted({FontFaceId(), FontFaceId("H", 0)}));
    EXPECT_EQ(Sorted(registry.GetFacesForFamily("F")), Sorted({kPlain, kBold}));
    EXPECT_TRUE(registry.GetFacesForFamily("f").empty());
    // Registering again replaces the entry.
    registry.SetFontSource("other.ttf", kBold, "");
    EXPECT_EQ(registry.GetFacesForSource("shared.ttf"), std::vector<FontFaceId>{kPlain});
}

TEST(FontRegistry, LegacyMetricsComeFromTheFaceOwnEntry) {
    FontRegistry registry;
    // Metrics are found through the source name stored for the face's own entry, compared by case.
    registry.SetFontSource("LegacySans.ttf", kPlain, "LegacySans.swf");
    registry.SetFontSource("x.ttf", kItalic, "legacysans.swf");  // wrong case
    registry.SetFontSource("LegacySerif.swf", FontFaceId("G", 0), "");  // the file name is the source name
    struct Case {
        FontFaceId face;
        bool has;
        double ascent;
        double descent;
    };
    const Case cases[] = {
        {kPlain, true, 22.4, 6.95},
        {kBold, false, 0.0, 0.0},  // served by the plain file, but no entry of its own
        {kItalic, false, 0.0, 0.0},
        {FontFaceId("G", 0), true, 21.6, 5.45},
        {FontFaceId(), false, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face.ToString());
        EXPECT_EQ(registry.HasLegacyMetrics(c.face), c.has);
        // A face without legacy metrics must still give a readable row, filled with zeros.
        const LegacyFontMetrics row = registry.GetLegacyMetrics(c.face);
        EXPECT_DOUBLE_EQ(row.ascent, c.ascent);
        EXPECT_DOUBLE_EQ(row.descent, c.descent);
        EXPECT_DOUBLE_EQ(row.leading, 0.0);
    }
}

TEST(FontRegistry, FontDirectoryGetsATrailingSlash) {
    // An empty directory stays empty: adding a slash would turn a relative path into the
    // filesystem root.
    const std::pair<std::string, std::string> cases[] = {
        {"/data/fonts", "/data/fonts/"}, {"/data/fonts/", "/data/fonts/"}, {"", ""}, {"f", "f/"}};
    for (const auto& [given, stored] : cases) {
        FontRegistry registry;
        registry.SetFontDirectory(given);
        EXPECT_EQ(registry.GetFontDirectory(), stored) << given;
    }
}

TEST(FontRegistry, ResetKeepsOnlyTheDefaultFaceAndTheDirectory) {
    LogCapture log;
    FontRegistry registry;
    registry.SetFontDirectory("/x");
    registry.SetFontClass("c", kBold);
    registry.SetFontSource("p.ttf", kPlain, "");
    registry.SetFontSource("d.ttf", FontFaceId(), "");
    // The setup calls log too, so their lines are dropped before checking that Reset is silent.
    LogCapture::Lines().clear();
    registry.Reset();
    EXPECT_TRUE(LogCapture::Lines().empty());
    EXPECT_EQ(registry.GetFontClass("c"), FontRegistry::GetDefaultFace());
    EXPECT_FALSE(registry.HasFontSource(kPlain));
    // Reset must also undo the registration of d.ttf for the default face, not just keep whatever
    // entry that face has.
    EXPECT_EQ(registry.ResolveFontFile(FontFaceId()), "Arimo-Regular.ttf");
    EXPECT_TRUE(registry.GetFontSources().empty());
    EXPECT_EQ(registry.GetFontDirectory(), "/x/");
}

TEST(FontRegistry, FileNamesThatLeaveTheFontFolderAreRefused) {
    // Refused are an empty name, slashes, two dots in a row even inside a name as in x..ttf, and
    // an embedded zero byte. The length 7 is needed to keep that byte, since the literal alone
    // would end after its first letter.
    const std::string refused[] = {
        "", "/etc/passwd", "../secret.ttf", "..", "a/b.ttf", "fonts/../../x.ttf", "x..ttf", std::string("a\0b.ttf", 7),
    };
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        LogCapture log;
        FontRegistry registry;
        // The legacy source name shows that a refused file leaves no metrics either: the whole
        // registration is dropped.
        registry.SetFontSource(name, kPlain, "LegacySans.swf");
        EXPECT_FALSE(registry.HasFontSource(kPlain));
        EXPECT_EQ(registry.ResolveFontFile(kPlain), "Arimo-Regular.ttf");
        EXPECT_TRUE(registry.GetFontSources().empty());
        EXPECT_FALSE(registry.HasLegacyMetrics(kPlain));
        // An assertion, because the next lines index the first log line.
        ASSERT_EQ(LogCapture::Lines().size(), 1u);
        EXPECT_TRUE(fonttest::StartsWith(LogCapture::Lines()[0], "ERROR|zavra_log:core|"));
        EXPECT_NE(LogCapture::Lines()[0].find("refused"), std::string::npos);
    }
    // Single dots, a leading dot, spaces and UTF-8 bytes are allowed.
    const std::string accepted[] = {"a.ttf", "My Font.otf", ".hidden.ttf", "a.b.c.woff", "\xc3\xa9t\xc3\xa9.ttf"};
    for (const std::string& name : accepted) {
        FontRegistry registry;
        registry.SetFontSource(name, kPlain, "");
        EXPECT_EQ(registry.ResolveFontFile(kPlain), name);
    }
}

}  // namespace font_registry_test
}  // namespace zavra
