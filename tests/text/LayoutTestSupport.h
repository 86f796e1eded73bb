#pragma once
// A font manager with made-up fonts whose numbers can be worked out by hand,
// for the layout tests: 1000 units per em, every character 500 units wide
// (10 text units at size 20), ascender 800, descender -200, line gap 100,
// underline at -100 with thickness 50. A few characters behave like the
// special cases of real shaping: "ffi" forms one glyph, U+0301 joins the
// cluster before it, U+4E00 has no glyph, and U+200C either gives a
// zero-width glyph or is deleted (as HarfBuzz does without a space glyph).

#include <memory>
#include <string>
#include <vector>

#include "text/CharacterStyleContainer.h"
#include "text/FontManager.h"
#include "text/Paragraph.h"
#include "text/StdFileInterface.h"
#include "text/Text.h"
#include "text/UtfConversion.h"

namespace zavra::text_test {

class FakeFontManager : public FontManager {
public:
    static constexpr int32_t kUnitsPerEm = 1000;
    static constexpr int32_t kAdvance = 500;
    static constexpr int32_t kLigatureAdvance = 1500;
    static constexpr char32_t kLigatureGlyph = 0xFB03;

    FakeFontManager() : FontManager(std::make_unique<text::StdFileInterface>()) {}

    bool deleteMarkers = false;

    using FontManager::Shape;
    void Shape(const FontFaceId&, std::u32string_view text, std::vector<ShapedGlyph>& glyphs) override {
        glyphs.clear();
        for (size_t i = 0; i < text.size(); ++i) {
            const char32_t c = text[i];
            if (text.compare(i, 3, U"ffi") == 0) {
                glyphs.push_back({int32_t(kLigatureGlyph), int32_t(i), kLigatureAdvance, 0});
                i += 2;
            } else if (c == U'\u0301' && !glyphs.empty()) {
                glyphs.push_back({int32_t(c), glyphs.back().cluster, 0, 0});
            } else if (c == U'\u4e00' || (c == U'\u200c' && deleteMarkers)) {
                continue;
            } else if (c == U'\u200c') {
                glyphs.push_back({int32_t(' '), int32_t(i), 0, 0});
            } else {
                glyphs.push_back({int32_t(c), int32_t(i), kAdvance, 0});
            }
        }
    }

    FontMetrics GetMetrics(const FontFaceId&) override {
        FontMetrics m;
        m.unitsPerEm = kUnitsPerEm;
        m.ascender = 800;
        m.descender = -200;
        m.lineGap = 100;
        m.underlinePosition = -100;
        m.underlineThickness = 50;
        return m;
    }

    GlyphBox GetGlyphOutline(const FontFaceId&, int, GlyphOutline&) override { return {}; }
    size_t GetFallbackCount() const override { return 0; }
};

// Every property set: black, family "fake", size 20.
inline CharacterStyleContainer BaseStyle(float size = 20.0f) {
    return CharacterStyleContainer(0x000000FFu, FontFaceId("fake", 0), false, false, size);
}

inline CharacterStyleContainer Coloured(uint32_t color, bool underline = false, bool link = false) {
    CharacterStyleContainer s = BaseStyle();
    s.color = color;
    s.underline = underline;
    s.link = link;
    return s;
}

inline Paragraph MakeParagraph(const std::string& utf8, int32_t align = ParagraphStyle::kLeft, int32_t indent = 0,
                               const CharacterStyleContainer& style = BaseStyle()) {
    return Paragraph(utf8, ParagraphStyle(align, indent, ParagraphStyle::kNone), style);
}

// A paragraph whose pieces have their own styles.
inline Paragraph StyledParagraph(const std::vector<std::pair<std::string, CharacterStyleContainer>>& pieces,
                                 int32_t align = ParagraphStyle::kLeft) {
    std::string text;
    std::vector<CharacterStyleContainer> styles;
    for (const auto& [utf8, style] : pieces) {
        text += utf8;
        const std::u32string utf32 = Utf8ToUtf32(utf8);
        styles.insert(styles.end(), utf32.size(), style);
    }
    return Paragraph(text, ParagraphStyle(align, 0, ParagraphStyle::kNone), styles);
}

}  // namespace zavra::text_test
