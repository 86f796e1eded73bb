// The layout of a varied corpus over Debian's fonts held against a recorded
// layout: every glyph with its exact position, colour, face and scale, the
// bullets, the underline segments (with their group start and link flag),
// the line metrics and character ranges, and sampled carets, hit tests and
// range rectangles. The record was written by an earlier layout code whose
// shaping, line breaking and decorations worked cluster by cluster and line
// by line; any change to a run, a position or a decoration shows here as a
// differing line. Floats are written with 9 significant digits and doubles
// with 17, so every value is compared exactly.
//
// The corpus is generated from a fixed seed: prose with underlined stretches
// that cross line ends, links, colour changes inside and outside underlines,
// size, bold and italic changes, styles that set only some properties,
// ligatures, combining marks, characters the fonts cannot draw (CJK), Arabic
// and Hebrew (shaped in logical order), newlines and runs of spaces, words
// longer than the line, and every alignment with and without a box width.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TestPaths.h"
#include "FontTestSupport.h"
#include "text/FreetypeFontManager.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"

namespace zavra::text {
namespace text_layout_record_test {

const std::string kRecordFile = std::string(::zavra::test::SourceDir()) + "/tests/text/golden/layout-record.txt";

struct FontFamily {
    std::string name;
    std::string folder;
    std::string regular, bold, italic;
};

const std::vector<FontFamily> kFamilies = {
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
     "DejaVuSans-Oblique.ttf"},
    {"LiberationSans", "/usr/share/fonts/truetype/liberation/", "LiberationSans-Regular.ttf",
     "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf"},
    {"LiberationSerif", "/usr/share/fonts/truetype/liberation/", "LiberationSerif-Regular.ttf",
     "LiberationSerif-Bold.ttf", "LiberationSerif-Italic.ttf"},
};

// Words of several kinds; some carry their own troubles (ligatures, a
// decomposed accent, characters without glyphs, right-to-left scripts, a
// word longer than a narrow line).
const std::vector<std::string> kWords = {
    "the", "presentation", "zooms", "into", "a", "frame", "where", "text", "wraps", "around", "its", "width,",
    "and", "every", "line", "is", "placed", "left,", "centred", "or", "right", "justified;", "office",
    "affine", "fluffy", "cafe\xCC\x81", "na\xC3\xAFve", "12.50", "(in", "brackets)", "well-known",
    "self-contained", "ideas!", "\xE4\xB8\x80\xE4\xBA\x8C\xE4\xB8\x89", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "AVATAR", "To", "Wa", "http://example.org/a/rather/long/path/name",
    "\"quoted\"", "x\xE2\x80\x94y", "end."};

// A fixed linear congruential sequence: the corpus is the same on every run.
class Sequence {
public:
    explicit Sequence(uint32_t seed) : state_(seed) {}
    uint32_t Next(uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    uint32_t state_;
};

CharacterStyleContainer Regular(const std::string& family) {
    return CharacterStyleContainer(0x202020FF, FontFaceId(family, 0), false, false, 24.0f);
}

// The style of one word: mostly the paragraph's own, sometimes underlined,
// linked, recoloured, resized, bold or italic; a few words carry a style that
// sets only their colour, so the default style fills in the rest.
class StylePicker {
public:
    StylePicker(std::string family, uint32_t seed) : family_(std::move(family)), random_(seed) {}

    CharacterStyleContainer ForWord(const std::string& word) {
        if (underlineLeft_ == 0 && random_.Next(6) == 0) {
            underlineLeft_ = 1 + random_.Next(7);
        }
        if (random_.Next(5) == 0) {
            colour_ = kColours[random_.Next(4)];
        }
        if (random_.Next(12) == 0) {
            CharacterStyleContainer partial;
            partial.color = 0x0080FFFF;
            partial.has[kStyleColor] = true;
            return partial;
        }
        CharacterStyleContainer style = Regular(family_);
        style.color = colour_;
        style.underline = underlineLeft_ > 0;
        underlineLeft_ = underlineLeft_ > 0 ? underlineLeft_ - 1 : 0;
        style.link = word.rfind("http", 0) == 0 || random_.Next(25) == 0;
        switch (random_.Next(20)) {
        case 0:
            style.size = 16.0f;
            break;
        case 1:
            style.size = 36.0f;
            break;
        case 2:
            style.weight = FontFaceId::Weight::Bold;
            break;
        case 3:
            style.style = FontFaceId::Style::Italic;
            break;
        default:
            break;
        }
        return style;
    }

private:
    static constexpr uint32_t kColours[4] = {0x202020FF, 0xC00000FF, 0x0000C0FF, 0x008000FF};
    std::string family_;
    Sequence random_;
    uint32_t colour_ = 0x202020FF;
    uint32_t underlineLeft_ = 0;
};

// Words joined by one space, now and then by two spaces, a newline or a tab;
// the space after a word takes the word's style, so underlines run across
// the spaces of a stretch.
Paragraph MakeParagraph(const std::string& family, uint32_t seed, size_t wordCount, const ParagraphStyle& style) {
    Sequence random(seed);
    StylePicker picker(family, seed * 7 + 1);
    std::u32string text;
    std::vector<CharacterStyleContainer> styles;
    for (size_t w = 0; w < wordCount; ++w) {
        const std::string& word = kWords[random.Next(uint32_t(kWords.size()))];
        const CharacterStyleContainer wordStyle = picker.ForWord(word);
        std::u32string piece = Utf8ToUtf32(word);
        if (w + 1 < wordCount) {
            const uint32_t gap = random.Next(30);
            piece += gap == 0 ? U"  " : gap == 1 ? U"\n" : gap == 2 ? U"\t" : U" ";
        }
        text += piece;
        styles.insert(styles.end(), piece.size(), wordStyle);
    }
    return Paragraph(StyledString(text, styles), style);
}

struct RecordCase {
    std::string name;
    double width;
    // One entry per paragraph: word count, alignment, indent, list type.
    std::vector<std::vector<int32_t>> paragraphs;
    bool underlinedDefault = false;
};

const std::vector<RecordCase> kCases = {
    {"prose", 320.0,
     {{40, ParagraphStyle::kLeft, 0, 0},
      {35, ParagraphStyle::kCenter, 1, 0},
      {30, ParagraphStyle::kRight, 0, 0},
      {60, ParagraphStyle::kJustify, 2, 0},
      {12, ParagraphStyle::kLeft, 1, ParagraphStyle::kBullet},
      {0, ParagraphStyle::kLeft, 0, 0},
      {25, ParagraphStyle::kJustify, 0, ParagraphStyle::kBullet}}},
    {"long justified", 520.0, {{180, ParagraphStyle::kJustify, 0, 0}}},
    {"unboxed", Text::kNoWidth,
     {{10, ParagraphStyle::kLeft, 0, 0}, {6, ParagraphStyle::kCenter, 1, 0}, {8, ParagraphStyle::kRight, 0, 0}}},
    {"narrow", 60.0, {{20, ParagraphStyle::kLeft, 0, 0}, {15, ParagraphStyle::kJustify, 1, 0}}},
    {"zero width", 0.0, {{8, ParagraphStyle::kCenter, 0, 0}}},
    {"underlined by default", 300.0, {{30, ParagraphStyle::kJustify, 0, 0}, {20, ParagraphStyle::kLeft, 0, 0}},
     true},
};

// The recording helpers: floats to 9 and doubles to 17 significant digits.
class Recorder {
public:
    Recorder& F(float v) { return Put("%.9g", double(v)); }
    Recorder& D(double v) { return Put("%.17g", v); }
    Recorder& I(int64_t v) { return Put("%lld", static_cast<long long>(v)); }
    Recorder& U(uint64_t v) { return Put("%llu", static_cast<unsigned long long>(v)); }
    Recorder& H(uint32_t v) { return Put("%08x", v); }
    Recorder& S(const std::string& s) {
        Field() << s;
        return *this;
    }
    void End() {
        out_ << '\n';
        lineStart_ = true;
    }
    std::string Text() const { return out_.str(); }

private:
    Recorder& Put(const char* format, double v) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), format, v);
        Field() << buffer;
        return *this;
    }
    template <typename T>
    Recorder& Put(const char* format, T v) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), format, v);
        Field() << buffer;
        return *this;
    }
    std::ostream& Field() {
        if (!lineStart_) {
            out_ << ' ';
        }
        lineStart_ = false;
        return out_;
    }
    std::ostringstream out_;
    bool lineStart_ = true;
};

void RecordGlyphRuns(const GlyphRuns& runs, Recorder& r) {
    for (const FontFaceId& face : runs.faces) {
        r.S("face").S(face.ToString()).End();
    }
    // The colour, face and scale are written when they change.
    const PlacedGlyph* previous = nullptr;
    for (const PlacedGlyph& g : runs.glyphs) {
        if (previous == nullptr || previous->color != g.color || previous->face != g.face ||
            previous->scale != g.scale) {
            r.S("style").H(g.color).I(g.face).F(g.scale).End();
        }
        previous = &g;
        r.I(g.glyph).F(g.x).F(g.y).End();
    }
    for (const TextBullet& b : runs.bullets) {
        r.S("bullet").F(b.x).F(b.y).F(b.radius).H(b.color).End();
    }
    for (const TextDecoration& d : runs.decorations) {
        r.S("underline").F(d.x).F(d.y).F(d.width).F(d.thickness).H(d.color).U(d.line).I(d.start).I(d.link).End();
    }
}

void RecordParagraph(const TextLayout& layout, uint64_t index, uint64_t offset, Recorder& r) {
    const ParagraphLayout& p = layout.GetParagraphLayout(index);
    r.S("paragraph").U(index).D(p.GetWidth()).D(p.GetHeight()).U(p.GetClusterCount()).End();
    for (uint64_t k = 0; k < p.GetLineCount(); ++k) {
        const TextLayoutLine line = p.GetLine(k);
        const LineInfo info = p.GetLineInfo(k);
        r.S("line").U(line.clusterCount).D(line.width).D(line.widthWithTrailing).D(line.ascent).D(line.descent);
        r.D(line.lineGap).I(line.spaceCount).U(info.charCount).D(info.xStart).D(info.xEnd).End();
        // Hit tests across the line, from before its start to past its end.
        double top = 0.0;
        for (uint64_t j = 0; j < k; ++j) {
            top += p.GetLine(j).GetHeight();
        }
        for (double x = -5.0; x < p.GetWidth() + 10.0; x += 37.0) {
            const CharAtPoint hit = p.GetCharAtPoint(offset, {x, top + line.GetHeight() / 2});
            r.U(hit.index).I(hit.atLineEnd);
        }
        r.End();
    }
    for (const TextDecoration& d : p.GetGlyphs()) {
        r.S("segment").F(d.x).F(d.y).F(d.width).F(d.thickness).H(d.color).U(d.line).I(d.start).I(d.link).End();
    }
}

std::string RecordLayout(const TextLayout& layout, const Text& text) {
    Recorder r;
    r.S("text").D(layout.GetWidth()).D(layout.GetHeight()).U(layout.GetLineCount()).End();
    RecordGlyphRuns(layout.GetGlyphRuns(-layout.GetWidth() / 2, -layout.GetHeight() / 2), r);
    uint64_t offset = 0;
    for (uint64_t i = 0; i < layout.GetParagraphCount(); ++i) {
        RecordParagraph(layout, i, offset, r);
        offset += text.GetParagraphs()[i].GetLength() + 1;
    }
    r.S("carets");
    for (uint64_t at = 0; at <= text.GetLength(); at += 11) {
        for (const bool preferPrevious : {false, true}) {
            const CaretPosition caret = layout.GetCaretPosition(at, preferPrevious);
            r.D(caret.x).D(caret.y);
        }
    }
    r.End();
    for (const RangeRect& rect : layout.GetRangeRects(text.GetLength() / 5, text.GetLength() / 2)) {
        r.S("rect").F(rect.x).F(rect.y).F(rect.width).F(rect.height).End();
    }
    return r.Text();
}

class TextLayoutRecordTest : public ::testing::Test {
protected:
    // Registers the three faces of a family in a folder of its own.
    std::string Register(FreetypeFontManager& fonts, const FontFamily& family) {
        fonts.SetFontDirectory(family.folder);
        fonts.SetFontSource(family.regular, FontFaceId(family.name, 0), "");
        fonts.SetFontSource(family.bold, FontFaceId(family.name, FontFaceId::kBoldFlag), "");
        fonts.SetFontSource(family.italic, FontFaceId(family.name, FontFaceId::kItalicFlag), "");
        return family.name;
    }
};

std::string RecordCorpus(FreetypeFontManager& fonts, const std::string& family) {
    std::ostringstream all;
    uint32_t seed = 1;
    for (const RecordCase& c : kCases) {
        std::vector<Paragraph> paragraphs;
        for (const std::vector<int32_t>& p : c.paragraphs) {
            paragraphs.push_back(MakeParagraph(family, seed++, size_t(p[0]), ParagraphStyle(p[1], p[2], p[3])));
        }
        const Text text(paragraphs, c.width);
        CharacterStyleContainer defaultStyle = Regular(family);
        defaultStyle.underline = c.underlinedDefault;
        const TextLayout layout(fonts, text, defaultStyle);
        all << "case " << family << " " << c.name << "\n" << RecordLayout(layout, text);
    }
    return all.str();
}

// Compares line by line so that a failure names the first differing line.
void ExpectSameRecord(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string el, al;
    size_t number = 0;
    std::string lastCase;
    while (true) {
        const bool moreE = bool(std::getline(e, el));
        const bool moreA = bool(std::getline(a, al));
        ++number;
        if (!moreE && !moreA) {
            return;
        }
        if (el.rfind("case ", 0) == 0) {
            lastCase = el;
        }
        if (moreE != moreA || el != al) {
            ADD_FAILURE() << "the layout differs from " << kRecordFile << " first at line " << number << " (in "
                          << lastCase << ")\n  recorded: " << (moreE ? el : "<end>")
                          << "\n  now:      " << (moreA ? al : "<end>");
            return;
        }
    }
}

TEST_F(TextLayoutRecordTest, CorpusLaysOutAsRecorded) {
    std::string all;
    for (const FontFamily& family : kFamilies) {
        FreetypeFontManager fonts;
        all += RecordCorpus(fonts, Register(fonts, family));
    }
    if (std::getenv("ZAVRA_UPDATE_LAYOUT_RECORD") != nullptr) {
        std::ofstream(kRecordFile) << all;
    }
    ExpectSameRecord(test::ReadBytes(kRecordFile), all);
}

}  // namespace text_layout_record_test
}  // namespace zavra::text
