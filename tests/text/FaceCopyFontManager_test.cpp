// The face copies a helper thread lays texts out with: shaping through a copy
// gives exactly what the manager it was copied from gives (glyphs, clusters,
// advances, with kerning, ligatures, marks, colour markers and the legacy
// features), also while the source manager shapes at the same time on
// another thread and a copy of the copy on a third, and a face that was not
// copied is noted as missed.
#include "text/FaceCopyFontManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "FontTestSupport.h"
#include "text/FreetypeFontManager.h"

namespace zavra {
namespace face_copy_test {

using FaceCopyFontManagerTest = fonttest::ScratchFontsTest;

TEST_F(FaceCopyFontManagerTest, ACopyShapesAsItsSourceOnAnotherThreadToo) {
    struct Case {
        std::string name;
        std::string font;
        std::string sourceName;  // a legacy source switches kerning and ligatures off
        std::u32string text;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager_.Reset();
        manager_.SetFontDirectory(scratch_.Path());
        const FontFaceId face = Register("font", c.font, c.sourceName);
        const std::vector<ShapedGlyph> expected = manager_.Shape(face, c.text);
        ASSERT_FALSE(expected.empty());
        FaceCopyFontManager copies;
        ASSERT_TRUE(copies.AddFace(face, manager_.GetMetrics(face), manager_.GetHarfbuzzFont(face)));
        EXPECT_EQ(copies.GetMetrics(face).unitsPerEm, manager_.GetMetrics(face).unitsPerEm);
        EXPECT_EQ(copies.GetMetrics(face).legacySwfFont, !c.sourceName.empty());
        // A copy of the copy, over the same font bytes, for a second helper.
        FaceCopyFontManager second;
        ASSERT_TRUE(second.AddFacesOf(copies));
        EXPECT_EQ(second.GetMetrics(face).unitsPerEm, manager_.GetMetrics(face).unitsPerEm);
        // Each copy on a thread of its own while the source keeps shaping
        // here: they share no object that shaping changes, so all keep their
        // answers.
        std::vector<std::vector<ShapedGlyph>> there, thereToo;
        const auto shapeWith = [&c, &face](FaceCopyFontManager& with, std::vector<std::vector<ShapedGlyph>>& out) {
            return std::thread([&c, &face, &with, &out] {
                for (int i = 0; i < 50; ++i) {
                    out.push_back(with.Shape(face, c.text));
                }
            });
        };
        std::thread helper = shapeWith(copies, there);
        std::thread otherHelper = shapeWith(second, thereToo);
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(manager_.Shape(face, c.text), expected);
        }
        helper.join();
        otherHelper.join();
        for (const auto* shaped : {&there, &thereToo}) {
            ASSERT_EQ(shaped->size(), 50u);
            for (const std::vector<ShapedGlyph>& glyphs : *shaped) {
                EXPECT_EQ(glyphs, expected);
            }
        }
        EXPECT_FALSE(copies.Missed());
        EXPECT_FALSE(second.Missed());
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
