/*
 * Turns a field's initial text into paragraphs and those into positioned glyphs. MakeEditText
 * decodes the bytes, drops markup, splits at line breaks and masks passwords; LayOutEditText then
 * shapes each paragraph with an EditTextFont, has WrapLines cut the run into lines and places each
 * line by the field's alignment. Glyphs lead back to their code points through `cluster`, which is
 * how both steps recognise spaces. Font measures are in ems and become twips when multiplied by
 * the field's height.
 */
#include "swf/player/EditText.h"

#include "swf/font/DEFINEEDITTEXT.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/player/MovieDefinition.h"

#include <algorithm>
#include <cmath>

namespace xvg::player {

namespace {

// Inside the bounds, text keeps this far from every edge.
constexpr double kGutterTwips = 40.0;
// The height of a field that names no font: 12 pixels.
constexpr double kDefaultHeightTwips = 240.0;

// The length of the UTF-8 sequence a lead byte starts, 0 for a byte that
// cannot start one.
int SequenceLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass 0x10FFFF, so
    // both give 0, as continuation bytes do.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One code point of UTF-8 at `at`, or 0 bytes used when the bytes there are
// not a well-formed, shortest sequence.
int DecodeSequence(const std::string& bytes, size_t at, char32_t& out) {
    const auto lead = static_cast<uint8_t>(bytes[at]);
    const int length = SequenceLength(lead);
    // The length is checked against the end here, so the loop below can index without a test of
    // its own.
    if (length == 0 || at + static_cast<size_t>(length) > bytes.size()) return 0;
    if (length == 1) {
        out = lead;
        return 1;
    }
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C3 A9
    // gives 3, then 3 << 6 | 0x29 = 0xE9.
    char32_t value = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) return 0;
        value = value << 6 | (next & 0x3F);
    }
    // Indexed by length: the least value that needs that many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    const char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    out = value;
    return length;
}

std::u32string DecodeFieldText(const std::string& bytes, uint8_t version) {
    std::u32string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        char32_t c = 0;
        // Before version 6 the decoder is not asked at all, so each byte becomes one code point.
        // From 6 on a failed sequence gives up only its first byte, and decoding tries again at
        // the next one.
        const int used = version >= 6 ? DecodeSequence(bytes, at, c) : 0;
        if (used == 0) {
            text.push_back(static_cast<uint8_t>(bytes[at]));
            ++at;
        } else {
            text.push_back(c);
            at += static_cast<size_t>(used);
        }
    }
    return text;
}

std::u32string Lowered(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out) {
        // Only ASCII letters change, which is enough for the tag and entity names compared here.
        if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    }
    return out;
}

// The character an entity's name (between '&' and ';') stands for, or 0.
char32_t EntityValue(std::u32string_view name) {
    // Lowering first makes the names case-insensitive and lets one test cover both "#x" and "#X".
    const std::u32string lowered = Lowered(name);
    if (lowered == U"lt") return '<';
    if (lowered == U"gt") return '>';
    if (lowered == U"amp") return '&';
    if (lowered == U"quot") return '"';
    if (lowered == U"apos") return '\'';
    if (lowered == U"nbsp") return 0xA0;
    if (lowered.size() < 2 || lowered[0] != '#') return 0;
    const bool hex = lowered[1] == 'x';
    uint32_t value = 0;
    const size_t first = hex ? 2 : 1;
    // At least one digit and at most eight: even FFFFFFFF fits in 32 bits, so the sum below cannot
    // overflow.
    if (lowered.size() <= first || lowered.size() > first + 8) return 0;
    for (size_t i = first; i < lowered.size(); ++i) {
        const char32_t c = lowered[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else return 0;
        // For "#x41" this runs 4, then 4 * 16 + 1 = 65, the letter A.
        value = value * (hex ? 16 : 10) + digit;
    }
    // Zero has to be refused because it is also the answer for an unknown name; surrogates are not
    // characters.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return static_cast<char32_t>(value);
}

// The tag's name, lowered, with a leading '/' kept: "p", "/p", "br".
std::u32string HtmlTagName(std::u32string_view inside) {
    size_t end = 0;
    // A slash ends the name except in first place, so "br/" gives "br" while "/p" stays whole.
    while (end < inside.size() && inside[end] != ' ' && inside[end] != '\t' && inside[end] != '\n' &&
           inside[end] != '\r' && inside[end] != '>' && !(end > 0 && inside[end] == '/'))
        ++end;
    return Lowered(inside.substr(0, end));
}

// The HTML subset's text without its markup: paragraphs and list items
// start on a new line, <br> breaks one; formatting tags are dropped, so
// their text joins the field's own format.
std::u32string HtmlToPlain(std::u32string_view html) {
    // "<p>a</p><p>b</p>" becomes "a\nb": the closing and the opening tag both ask for the same
    // pending break, and the one asked for by the last closing tag is never written.
    std::u32string out;
    // A closed paragraph breaks the line only when more text follows.
    bool pendingBreak = false;
    const auto emit = [&](char32_t c) {
        if (pendingBreak) out.push_back('\n');
        pendingBreak = false;
        out.push_back(c);
    };
    for (size_t at = 0; at < html.size();) {
        const char32_t c = html[at];
        if (c == '<') {
            const size_t close = html.find('>', at);
            // A '<' without a closing '>' ends the text; what follows it is dropped.
            if (close == std::u32string_view::npos) break;
            const std::u32string name = HtmlTagName(html.substr(at + 1, close - at - 1));
            if (name == U"br") {
                emit('\n');
            } else if (name == U"p" || name == U"li") {
                // An opening tag at the very start asks for no break, which would put an empty
                // line above the text.
                if (!out.empty()) pendingBreak = true;
            } else if (name == U"/p" || name == U"/li") {
                pendingBreak = true;
            }
            at = close + 1;
            continue;
        }
        if (c == '&') {
            const size_t semi = html.find(';', at);
            // The distance limit keeps a lone '&' from pairing with a far semicolon. When the name
            // is too long or unknown, the '&' is emitted as an ordinary character.
            if (semi != std::u32string_view::npos && semi - at <= 10) {
                const char32_t value = EntityValue(html.substr(at + 1, semi - at - 1));
                if (value != 0) {
                    // The decoded character goes straight to the output and is not scanned again,
                    // so "&lt;b&gt;" shows as "<b>" and is not taken for a tag.
                    emit(value);
                    at = semi + 1;
                    continue;
                }
            }
        }
        emit(c);
        ++at;
    }
    return out;
}

// Splits at line breaks (CR, LF or CR LF); tabs become spaces, other
// control characters are dropped.
std::vector<std::u32string> Paragraphs(const std::u32string& text) {
    // There is at least one paragraph, even for empty text, and a break at the very end adds an
    // empty last one.
    std::vector<std::u32string> paragraphs(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == '\r' || c == '\n') {
            // Skips the LF of a CR LF pair, which would otherwise count as a second break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            paragraphs.emplace_back();
        } else if (c == '\t') {
            paragraphs.back().push_back(' ');
        } else if (c >= 0x20 && c != 0x7F) {
            paragraphs.back().push_back(c);
        }
    }
    return paragraphs;
}

// The no-break space 0xA0 is left out, so lines do not wrap at it. Tabs have already become spaces
// in Paragraphs.
bool IsBreakingSpace(char32_t c) { return c == ' '; }

// One line of a paragraph: glyphs [first, last) of its shaped run.
struct LineSpan {
    size_t first = 0;
    size_t last = 0;
    // The paragraph goes on after it (it was wrapped).
    bool wrapped = false;
};

// Greedy wrapping at spaces; a word wider than the line is broken between
// glyphs, each line taking at least one. Spaces where a line breaks are
// left out of both lines.
std::vector<LineSpan> WrapLines(const std::u32string& run, const std::vector<EditTextGlyph>& glyphs, double firstWidth,
                                double width, double size, bool wrap) {
    // With glyphs of 100 twips and a width of 350, "ab cd" overflows at 'c' (400), is cut at the
    // space, index 2, and gives [0, 2) and [3, 5).
    std::vector<LineSpan> lines;
    const auto isSpace = [&](size_t i) {
        const auto cluster = static_cast<size_t>(glyphs[i].cluster);
        return cluster < run.size() && IsBreakingSpace(run[cluster]);
    };
    size_t start = 0;
    while (true) {
        const double available = lines.empty() ? firstWidth : width;
        double pen = 0.0;
        size_t breakAt = 0;  // past the last space of the line, 0 when none
        size_t end = start;
        bool wrapped = false;
        for (; end < glyphs.size(); ++end) {
            if (isSpace(end)) {
                // Holds the index of the space itself, so a line cut here ends before it.
                breakAt = end;
                // A space adds to the pen but is not tested against the width, so spaces may hang
                // over the edge; only the next visible glyph forces a break.
                pen += glyphs[end].advance * size;
                continue;
            }
            const double next = pen + glyphs[end].advance * size;
            // The small tolerance keeps rounding from wrapping a line that fits exactly. `end >
            // start` lets the first glyph through even at zero width, so each turn of the outer
            // loop moves on.
            if (wrap && next > available + 1e-6 && end > start) {
                wrapped = true;
                break;
            }
            pen = next;
        }
        if (!wrapped) {
            // An empty paragraph also ends here, with the line [0, 0), and so still takes up a
            // line's height in the layout.
            lines.push_back({start, glyphs.size(), false});
            return lines;
        }
        // Without a space after the line's first glyph the cut falls before the glyph that
        // overflowed, inside the word.
        size_t cut = breakAt > start ? breakAt : end;
        lines.push_back({start, cut, true});
        while (cut < glyphs.size() && isSpace(cut)) ++cut;
        if (cut >= glyphs.size()) {
            lines.back().wrapped = false;
            return lines;
        }
        start = cut;
    }
}

}  // namespace

EditText MakeEditText(std::shared_ptr<const swf::DEFINEEDITTEXT> tag, uint8_t version) {
    EditText text;
    std::u32string plain = DecodeFieldText(tag->initialText, version);
    // Markup goes before the split, because <br>, paragraphs and list items leave line feeds that
    // Paragraphs then splits at.
    if (tag->Has(swf::DEFINEEDITTEXT::HTML)) plain = HtmlToPlain(plain);
    text.paragraphs = Paragraphs(plain);
    if (tag->Has(swf::DEFINEEDITTEXT::Password)) {
        // Masking comes last: one star for each remaining code point, with an entity counting once
        // and the paragraphs kept. Spaces are masked too, so the text then wraps only between
        // stars.
        for (std::u32string& paragraph : text.paragraphs) std::fill(paragraph.begin(), paragraph.end(), U'*');
    }
    // Moved only now, since the steps above still read through it. The result shares ownership, as
    // the layout takes the box, format and flags from the tag.
    text.tag = std::move(tag);
    return text;
}

double EditTextHeight(const swf::DEFINEEDITTEXT& tag) {
    // These are the two flags under which Parse reads a height; without them fontHeight is just
    // its default of 0.
    const bool named = tag.Has(swf::DEFINEEDITTEXT::HasFont) || tag.Has(swf::DEFINEEDITTEXT::HasFontClass);
    return named ? static_cast<double>(tag.fontHeight) : kDefaultHeightTwips;
}

// Keeps a reference to the font, which must outlive this object, and builds the lookup tables once
// for all later Shape calls.
EmbeddedEditTextFont::EmbeddedEditTextFont(const swf::DEFINEFONT& font)
    : font_(font), unitsPerEm_(font.version == 3 ? 20480.0 : 1024.0) {
    for (size_t i = 0; i < font.codeTable.size() && i < font.glyphs.size(); ++i) {
        // The first glyph of a code wins, as a lookup from the front finds it.
        glyphOfCode_.try_emplace(font.codeTable[i], static_cast<int32_t>(i));
    }
    for (const swf::KERNINGRECORD& pair : font.kerning) {
        // Both codes share one key, the left one high: 0x41 and 0x56 give 0x00410056. As with
        // glyphs, the first entry of a pair wins.
        kerning_.try_emplace(static_cast<uint32_t>(pair.code1) << 16 | pair.code2, pair.adjustment);
    }
}

double EmbeddedEditTextFont::Ascent() {
    // Descent makes the same test, so both values come from the font or both from the fallback.
    if (font_.ascent + font_.descent <= 0) return 0.8;
    return font_.ascent / unitsPerEm_;
}

double EmbeddedEditTextFont::Descent() {
    if (font_.ascent + font_.descent <= 0) return 0.2;
    return font_.descent / unitsPerEm_;
}

// Gives exactly one glyph per code point, so `cluster` equals the index. A code without a glyph
// keeps the defaults, -1 and no advance, but still holds its place in the run.
void EmbeddedEditTextFont::Shape(std::u32string_view run, std::vector<EditTextGlyph>& glyphs) {
    glyphs.clear();
    for (size_t i = 0; i < run.size(); ++i) {
        EditTextGlyph glyph;
        glyph.cluster = static_cast<int32_t>(i);
        const auto found = glyphOfCode_.find(run[i]);
        if (found != glyphOfCode_.end()) {
            glyph.glyph = found->second;
            const auto index = static_cast<size_t>(found->second);
            // The 0.5 em stands in where the layout gave no advance for this glyph.
            glyph.advance = index < font_.advances.size() ? font_.advances[index] / unitsPerEm_ : 0.5;
        }
        // Codes above 0xFFFF would spill into the other half of the key and match a wrong pair.
        if (i + 1 < run.size() && run[i] <= 0xFFFF && run[i + 1] <= 0xFFFF) {
            const auto pair = kerning_.find(static_cast<uint32_t>(run[i]) << 16 | static_cast<uint32_t>(run[i + 1]));
            // Kerning goes into the left glyph's advance, so wrapping and alignment count it
            // without knowing of pairs.
            if (pair != kerning_.end()) glyph.advance += pair->second / unitsPerEm_;
        }
        glyphs.push_back(glyph);
    }
}

const swf::DEFINEFONT* EditTextEmbeddedFont(const swf::DEFINEEDITTEXT& tag, const MovieDefinition& movie) {
    // A field that names its font only by class gets null here, as the lookup goes by font id.
    if (!tag.Has(swf::DEFINEEDITTEXT::HasFont) || !tag.Has(swf::DEFINEEDITTEXT::UseOutlines)) return nullptr;
    const auto found = movie.GetFonts().find(tag.fontId);
    if (found == movie.GetFonts().end()) return nullptr;
    const swf::DEFINEFONT& font = *found->second;
    // Without a code table no character could be matched to a glyph. Version 1 fonts have none,
    // nor do fonts whose glyph data ended early.
    if (font.glyphs.empty() || font.codeTable.empty()) return nullptr;
    return &font;
}

EditTextLayout LayOutEditText(const EditText& text, EditTextFont& font) {
    const swf::DEFINEEDITTEXT& tag = *text.tag;
    EditTextLayout layout;
    layout.size = EditTextHeight(tag);
    layout.color = tag.textColor;
    layout.clips = !tag.Has(swf::DEFINEEDITTEXT::AutoSize);
    layout.clip = tag.bounds;
    const bool wrap = tag.Has(swf::DEFINEEDITTEXT::WordWrap);
    const double left = tag.bounds.xMin + kGutterTwips + tag.leftMargin;
    const double right = tag.bounds.xMax - kGutterTwips - tag.rightMargin;
    // Margins wider than the box give a width of 0, not a negative one; a wrapping field then gets
    // one visible glyph a line.
    const double width = std::max(0.0, right - left);
    const double ascent = font.Ascent() * layout.size, descent = font.Descent() * layout.size;
    const double lineStep = ascent + descent + tag.leading;
    // With yMin 0, a height of 240 and an ascent of 0.8 em, the first baseline is 40 + 192 = 232;
    // a descent of 0.2 em and no leading put the next at 472.
    double baseline = tag.bounds.yMin + kGutterTwips + ascent;
    std::vector<EditTextGlyph> glyphs;
    for (const std::u32string& paragraph : text.paragraphs) {
        // One buffer serves all paragraphs; the line spans index into it and hold only until the
        // next Shape call.
        font.Shape(paragraph, glyphs);
        const double indent = tag.indent;
        const std::vector<LineSpan> lines =
            WrapLines(paragraph, glyphs, std::max(0.0, width - indent), width, layout.size, wrap);
        // Stopping below the box leaves `cut` false, since that flag tells only of the glyph
        // limit.
        for (size_t l = 0; l < lines.size(); ++l) {
            // Lines wholly below a clipped field show nothing, nor do those after.
            if (layout.clips && baseline - ascent >= tag.bounds.yMax) return layout;
            const LineSpan& line = lines[l];
            const double start = left + (l == 0 ? indent : 0.0);
            const double available = right - start;
            // Trailing spaces are left out of the measured width, so right-aligned and centred
            // lines are placed by their visible text.
            size_t inked = line.last;
            const auto isSpace = [&](size_t i) {
                const auto cluster = static_cast<size_t>(glyphs[i].cluster);
                return cluster < paragraph.size() && IsBreakingSpace(paragraph[cluster]);
            };
            while (inked > line.first && isSpace(inked - 1)) --inked;
            double lineWidth = 0.0;
            size_t spaces = 0;
            for (size_t i = line.first; i < inked; ++i) {
                lineWidth += glyphs[i].advance * layout.size;
                if (isSpace(i)) ++spaces;
            }
            double pen = start, stretch = 0.0;
            switch (tag.align) {
                case swf::DEFINEEDITTEXT::Right: pen = start + available - lineWidth; break;
                case swf::DEFINEEDITTEXT::Center: pen = start + (available - lineWidth) / 2.0; break;
                case swf::DEFINEEDITTEXT::Justify:
                    // A paragraph's last line is not wrapped and stays at the left. Otherwise the
                    // slack is shared out: 120 twips over 3 spaces adds 40 to each.
                    if (line.wrapped && spaces > 0) stretch = std::max(0.0, available - lineWidth) / spaces;
                    break;
                default: break;
            }
            for (size_t i = line.first; i < inked; ++i) {
                // Only the start of a glyph is tested: one that begins inside and runs over the
                // edge is kept, and left to the clip.
                const bool beyond = layout.clips && pen > tag.bounds.xMax;
                // Spaces carry no ink.
                if (glyphs[i].glyph >= 0 && !beyond && !isSpace(i)) {
                    // Tested before adding, so a text with exactly the maximum is not marked as
                    // cut. Spaces and missing glyphs do not count.
                    if (layout.glyphs.size() >= kMaxEditTextGlyphs) {
                        layout.cut = true;
                        return layout;
                    }
                    layout.glyphs.push_back({glyphs[i].glyph, pen, baseline});
                }
                // The pen moves for skipped glyphs as well, so those after a space or a missing
                // glyph keep their places.
                pen += glyphs[i].advance * layout.size;
                if (isSpace(i)) pen += stretch;
            }
            baseline += lineStep;
        }
    }
    return layout;
}

}  // namespace xvg::player
