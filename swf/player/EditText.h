#pragma once

// Edit texts as the movie player draws them: the text a field starts with,
// reduced to paragraphs of plain code points (the HTML subset's markup
// dropped, its entities decoded, line breaks splitting paragraphs, a
// password field masked), and their layout in the field's box: a two-pixel
// gutter inside the bounds, the margins and the first line's indent, lines
// one ascent, descent and field leading apart, words wrapped at spaces when
// the field wraps, each line aligned left, right, centred or justified.
//
// The layout takes its glyphs from an EditTextFont: the field's embedded
// font (EmbeddedEditTextFont) when the field draws with outlines the file
// holds, otherwise a face the drawer supplies. Plain data, no threads.

#include "swf/reader/Records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xvg::swf {
class DEFINEEDITTEXT;
class DEFINEFONT;
}  // namespace xvg::swf

namespace xvg::player {

class MovieDefinition;

struct EditText {
    std::shared_ptr<const swf::DEFINEEDITTEXT> tag;
    // The initial text, one entry per line break-separated paragraph.
    std::vector<std::u32string> paragraphs;
};

// `version` is the file's: its texts are UTF-8 from version 6 on, one byte
// a character (Latin-1) before. Bytes that are not UTF-8 in a later file
// are taken as Latin-1 too, as older writers left them.
EditText MakeEditText(std::shared_ptr<const swf::DEFINEEDITTEXT> tag, uint8_t version);

// The field's text height in twips: its own, or 12 pixels when it names no
// font.
double EditTextHeight(const swf::DEFINEEDITTEXT& tag);

// One glyph of a shaped run: `cluster` is the index of the code point it
// stands for in the run; advances are in ems.
struct EditTextGlyph {
    int32_t glyph = -1;  // -1: nothing to draw, only the advance
    int32_t cluster = 0;
    double advance = 0.0;
};

class EditTextFont {
public:
    // Ems above and below the baseline (both positive).
    virtual double Ascent() = 0;
    virtual double Descent() = 0;
    // The run's glyphs, left to right, each naming the code point it came
    // from (every code point, spaces included, is named by at least one).
    virtual void Shape(std::u32string_view run, std::vector<EditTextGlyph>& glyphs) = 0;

protected:
    ~EditTextFont() = default;
};

// An embedded font's glyphs by character code (versions 2 and 3 carry a
// code table), its layout's advances, ascent, descent and kerning. A code
// the font lacks advances by nothing and draws nothing; a font without
// layout stands on 0.8 and 0.2 em with half-em advances.
class EmbeddedEditTextFont final : public EditTextFont {
public:
    explicit EmbeddedEditTextFont(const swf::DEFINEFONT& font);
    double Ascent() override;
    double Descent() override;
    void Shape(std::u32string_view run, std::vector<EditTextGlyph>& glyphs) override;
    // Font units per em: 1024, or 20480 for DefineFont3.
    double UnitsPerEm() const { return unitsPerEm_; }

private:
    const swf::DEFINEFONT& font_;
    double unitsPerEm_;
    std::unordered_map<char32_t, int32_t> glyphOfCode_;
    std::unordered_map<uint32_t, int16_t> kerning_;
};

// The embedded font the field draws with, or null: one the field names,
// defined before, holding glyphs and a code table, while the field asks for
// outlines. Only once the definition is complete.
const swf::DEFINEFONT* EditTextEmbeddedFont(const swf::DEFINEEDITTEXT& tag, const MovieDefinition& movie);

struct EditTextLayout {
    struct Glyph {
        int32_t glyph = 0;
        // The pen position on the baseline, in the field's twips.
        double x = 0.0;
        double y = 0.0;
    };
    std::vector<Glyph> glyphs;
    // Twips per em.
    double size = 0.0;
    swf::RGBA color;
    // Whether to draw only inside `clip` (the field's bounds); an
    // auto-sized field grows with its text instead.
    bool clips = true;
    swf::RECT clip;
    // True when the text had more glyphs than one field draws.
    bool cut = false;
};

// Glyphs one field draws at most; a longer text is cut.
inline constexpr size_t kMaxEditTextGlyphs = 20000;

EditTextLayout LayOutEditText(const EditText& text, EditTextFont& font);

}  // namespace xvg::player
