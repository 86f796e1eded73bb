// The face copies a helper thread lays texts out with: shaping through a copy
// gives exactly what the manager it was copied from gives (glyphs, clusters,
// advances, with kerning, ligatures, marks, colour markers and the legacy
// features), whether its font bytes came from the source font at once or
// from the source manager's reader on the thread that first asked, also while
// the source manager shapes at the same time and each copy, and a copy of
// each, on a thread of its own; the bytes handed out outlive the source's
// face; a face that was not copied, or whose bytes could not be had, is
// noted as missed.
#include "text/FaceCopyFontManager.h"

#include <gtest/gtest.h>
#include <hb.h>

#include <filesystem>
#include <functional>
#include <iterator>
#include <thread>

#include "FontTestSupport.h"
#include "text/FreetypeFontManager.h"

namespace zavra {
namespace face_copy_test {

using FaceCopyFontManagerTest = fonttest::ScratchFontsTest;

TEST_F(FaceCopyFontManagerTest, ACopyShapesAsItsSourceOnAnotherThreadToo) {
    enum class File { kPlain, kMarked, kMissing };
    struct Case {
        std::string name;
        std::string font;
        std::string sourceName;  // a legacy source switches kerning and ligatures off
        std::u32string text;
        File file = File::kPlain;
    };
    const std::u32string marked = std::u32string(U"AV") + kColourMarker + U"A fi" + kColourMarker + U"ne";
    const std::vector<Case> cases = {
        {"kerning", fonttest::kLiberationSans, "", U"AVATAR Type, To. Wa"},
        {"kerning legacy", fonttest::kLiberationSans, "LegacySans.swf", U"AVATAR Type, To. Wa"},
        {"ligatures", fonttest::kDejaVuSans, "", U"fi fl office affluent"},
        {"colour markers in a kerning pair and a ligature", fonttest::kDejaVuSans, "", marked},
        {"combining marks", fonttest::kDejaVuSans, "", U"e\u0301a\u0308\u0323 n\u0303"},
        {"hebrew with points", fonttest::kNotoSansHebrew, "", U"\u05e9\u05c1\u05b8\u05dc\u05d5\u05b9\u05dd"},
        {"arabic joining", fonttest::kNotoNaskhArabic, "", U"\u0645\u0631\u062d\u0628\u0627 \u0628\u0643"},
        {"latin then hebrew", fonttest::kArimoRegular, "", U"Hello \u05e9\u05dc\u05d5\u05dd!"},
        {"cubic outlines", fonttest::kNimbusSans, "", U"Wave fi AV"},
        {"characters without glyphs", fonttest::kDejaVuSans, "", U"a\u4e2d\u6587b"},
        {"a file behind the marker", fonttest::kLiberationSans, "", U"AVATAR fi Wa", File::kMarked},
        {"the built-in face for a file that is not there", fonttest::kDejaVuSans, "", U"AVATAR fi Wa", File::kMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.Reset();
        manager_.SetFontDirectory(scratch_.Path());
        const FontFaceId face = Register("font", c.font, c.sourceName, c.file == File::kMarked);
        if (c.file == File::kMissing) {
            std::filesystem::remove(scratch_ / "font");
        }
        const std::vector<ShapedGlyph> expected = manager_.Shape(face, c.text);
        ASSERT_FALSE(expected.empty());
        const FontMetrics metrics = manager_.GetMetrics(face);
        // Bytes from the source font at once, and bytes read on the thread
        // that first asks.
        FaceCopyFontManager copies, read;
        ASSERT_TRUE(copies.AddFace(face, metrics, manager_.GetHarfbuzzFont(face)));
        ASSERT_TRUE(read.AddFace(face, metrics, manager_.GetHarfbuzzFont(face), manager_.GetFontBytesReader(face)));
        // A copy of each, over the same font bytes, for a second helper.
        FaceCopyFontManager copiesToo, readToo;
        ASSERT_TRUE(copiesToo.AddFacesOf(copies));
        ASSERT_TRUE(readToo.AddFacesOf(read));
        FaceCopyFontManager* const managers[] = {&copies, &read, &copiesToo, &readToo};
        // Each copy on a thread of its own while the source keeps shaping
        // here: they share no object that shaping changes, and the bytes the
        // last two read are read once, so all keep their answers.
        std::vector<std::vector<ShapedGlyph>> shaped[std::size(managers)];
        std::vector<std::thread> helpers;
        for (size_t m = 0; m < std::size(managers); ++m) {
            helpers.emplace_back([&c, &face, with = managers[m], &out = shaped[m]] {
                for (int i = 0; i < 50; ++i) {
                    out.push_back(with->Shape(face, c.text));
                }
            });
        }
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(manager_.Shape(face, c.text), expected);
        }
        for (std::thread& helper : helpers) {
            helper.join();
        }
        for (size_t m = 0; m < std::size(managers); ++m) {
            SCOPED_TRACE(m);
            ASSERT_EQ(shaped[m].size(), 50u);
            for (const std::vector<ShapedGlyph>& glyphs : shaped[m]) {
                EXPECT_EQ(glyphs, expected);
            }
            EXPECT_EQ(managers[m]->GetMetrics(face).unitsPerEm, metrics.unitsPerEm);
            EXPECT_EQ(managers[m]->GetMetrics(face).legacySwfFont, !c.sourceName.empty());
            EXPECT_FALSE(managers[m]->Missed());
        }
    }
}

// The first shaping of a process, as the texts laid out ahead of a
// document's first views are: copies made here shape at once on threads of
// their own before anything was shaped on this one. Nothing HarfBuzz makes
// on first use is then made by two threads at once (which ThreadSanitizer,
// blind to HarfBuzz's own atomics, would report), and each copy shapes as
// the source does afterwards.
TEST_F(FaceCopyFontManagerTest, CopiesShapeAtOnceBeforeAnythingWasShapedHere) {
    const FontFaceId face = Register("font", fonttest::kDejaVuSans);
    const FontMetrics metrics = manager_.GetMetrics(face);
    FaceCopyFontManager copies[3];
    for (FaceCopyFontManager& copy : copies) ASSERT_TRUE(copy.AddFace(face, metrics, manager_.GetHarfbuzzFont(face)));
    std::vector<ShapedGlyph> shaped[std::size(copies)];
    std::vector<std::thread> helpers;
    for (size_t c = 0; c < std::size(copies); ++c) {
        helpers.emplace_back([&face, &copy = copies[c], &out = shaped[c]] { out = copy.Shape(face, U"AVATAR fi"); });
    }
    for (std::thread& helper : helpers) helper.join();
    const std::vector<ShapedGlyph> expected = manager_.Shape(face, U"AVATAR fi");
    ASSERT_FALSE(expected.empty());
    for (const std::vector<ShapedGlyph>& glyphs : shaped) EXPECT_EQ(glyphs, expected);
}

TEST_F(FaceCopyFontManagerTest, BytesHandedOutOutliveTheSourceFaceAndBytesNotHadAreMissed) {
    const FontFaceId face = Register("font", fonttest::kLiberationSans);
    const std::vector<ShapedGlyph> expected = manager_.Shape(face, U"AVATAR fi");
    ASSERT_FALSE(expected.empty());
    const FontMetrics metrics = manager_.GetMetrics(face);
    hb_font_t* source = manager_.GetHarfbuzzFont(face);
    FaceCopyFontManager kept, none, empty;
    ASSERT_TRUE(kept.AddFace(face, metrics, source, manager_.GetFontBytesReader(face)));
    ASSERT_TRUE(none.AddFace(face, metrics, source, [] { return static_cast<hb_blob_t*>(nullptr); }));
    ASSERT_TRUE(empty.AddFace(face, metrics, source, [] { return hb_blob_get_empty(); }));
    // The source's faces and fonts go before any copy is made.
    manager_.Reset();
    EXPECT_EQ(kept.Shape(face, U"AVATAR fi"), expected);
    EXPECT_FALSE(kept.Missed());
    for (FaceCopyFontManager* copies : {&none, &empty}) {
        EXPECT_EQ(copies->GetMetrics(face).unitsPerEm, 0);
        EXPECT_TRUE(copies->Missed());
        copies->ClearMissed();
        EXPECT_TRUE(copies->Shape(face, U"AVATAR fi").empty());
        EXPECT_TRUE(copies->Missed());
    }
}

TEST_F(FaceCopyFontManagerTest, OnlyCopiedFacesAreServedAndAnyOtherIsNotedAsMissed) {
    const FontFaceId sans = Register("sans", fonttest::kDejaVuSans);
    const FontFaceId other = Register("other", fonttest::kLiberationSans);
    FaceCopyFontManager copies;
    EXPECT_FALSE(copies.AddFace(sans, manager_.GetMetrics(sans), nullptr));
    ASSERT_TRUE(copies.AddFace(sans, manager_.GetMetrics(sans), manager_.GetHarfbuzzFont(sans)));
    EXPECT_FALSE(copies.Missed());
    struct Case {
        const char* name;
        std::function<void()> ask;
        bool missed;
    };
    const Case cases[] = {
        {"the copied face's glyphs", [&] { EXPECT_EQ(copies.Shape(sans, U"Wave"), manager_.Shape(sans, U"Wave")); },
         false},
        {"the copied face's metrics",
         [&] { EXPECT_EQ(copies.GetMetrics(sans).ascender, manager_.GetMetrics(sans).ascender); }, false},
        {"another face's glyphs", [&] { EXPECT_TRUE(copies.Shape(other, U"Wave").empty()); }, true},
        {"another face's metrics", [&] { EXPECT_EQ(copies.GetMetrics(other).unitsPerEm, 0); }, true},
        {"an outline",
         [&] {
             struct Count final : GlyphOutline {
                 int calls = 0;
                 void MoveTo(double, double) override { ++calls; }
                 void LineTo(double, double) override { ++calls; }
                 void QuadTo(double, double, double, double) override { ++calls; }
                 void CubicTo(double, double, double, double, double, double) override { ++calls; }
             } sink;
             copies.GetGlyphOutline(sans, 3, sink);
             EXPECT_EQ(sink.calls, 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        copies.ClearMissed();
        c.ask();
        EXPECT_EQ(copies.Missed(), c.missed);
    }
}

}  // namespace face_copy_test
}  // namespace zavra
