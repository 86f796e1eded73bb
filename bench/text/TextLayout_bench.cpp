// Layout of a 10,000-character text of several paragraphs, beside bare
// hb_shape over the same paragraphs as the floor: shaping is the one part of
// the layout that HarfBuzz does for us.

#include <benchmark/benchmark.h>

#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/FreetypeFontManager.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"

namespace {

const char* const kFontFolder = "/usr/share/fonts/truetype/dejavu/";
const char* const kFontFile = "DejaVuSans.ttf";
constexpr size_t kTextLength = 10000;
constexpr size_t kParagraphLength = 500;

// Words of ordinary prose, picked by a fixed linear congruential sequence so
// that every run lays out the same text.
std::vector<std::u32string> MakeParagraphs() {
    static const char* const kWords[] = {
        "the",  "presentation", "zooms", "into",  "a",     "frame", "where", "text",   "wraps",     "around",
        "its",  "width,",       "and",   "every", "line",  "is",    "placed", "left,", "centred",   "or",
        "right", "justified;",  "links", "like",  "http://example.org/path", "stay",  "underlined.", "Numbers",
        "12.50", "(in", "brackets)", "well-known", "self-contained", "ideas!"};
    uint32_t state = 12345;
    std::vector<std::u32string> paragraphs;
    std::u32string current;
    size_t total = 0;
    while (total < kTextLength) {
        state = state * 1664525u + 1013904223u;
        const std::u32string word = zavra::Utf8ToUtf32(kWords[(state >> 16) % (sizeof(kWords) / sizeof(kWords[0]))]);
        current += word;
        current += U' ';
        total += word.size() + 1;
        if (current.size() >= kParagraphLength || total >= kTextLength) {
            paragraphs.push_back(current);
            current.clear();
        }
    }
    return paragraphs;
}

size_t CountCharacters(const std::vector<std::u32string>& paragraphs) {
    size_t count = 0;
    for (const auto& p : paragraphs) {
        count += p.size();
    }
    return count;
}

void BM_TextLayout(benchmark::State& state) {
    const std::vector<std::u32string> texts = MakeParagraphs();
    zavra::FreetypeFontManager fonts;
    fonts.SetFontDirectory(kFontFolder);
    const zavra::FontFaceId face("bench", 0);
    fonts.SetFontSource(kFontFile, face, "");
    const zavra::CharacterStyleContainer style(0x000000FF, face, false, false, 24.0f);
    const int32_t aligns[] = {zavra::ParagraphStyle::kLeft, zavra::ParagraphStyle::kCenter,
                              zavra::ParagraphStyle::kRight, zavra::ParagraphStyle::kJustify};
    std::vector<zavra::Paragraph> paragraphs;
    for (size_t i = 0; i < texts.size(); ++i) {
        paragraphs.emplace_back(zavra::Utf32ToUtf8(texts[i]), zavra::ParagraphStyle(aligns[i % 4], 0, 0), style);
    }
    const zavra::Text text(paragraphs, 600.0);
    for (auto _ : state) {
        const zavra::text::TextLayout layout(fonts, text, style);
        benchmark::DoNotOptimize(layout.GetHeight());
        benchmark::DoNotOptimize(layout.GetGlyphRuns(0, 0).glyphs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(CountCharacters(texts)));
    state.SetLabel("characters");
}
BENCHMARK(BM_TextLayout)->Unit(benchmark::kMillisecond);

void BM_BareHbShape(benchmark::State& state) {
    const std::vector<std::u32string> texts = MakeParagraphs();
    hb_blob_t* blob = hb_blob_create_from_file((std::string(kFontFolder) + kFontFile).c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_ot_font_set_funcs(font);
    const int upem = int(hb_face_get_upem(face));
    hb_font_set_scale(font, upem, upem);
    hb_buffer_t* buffer = hb_buffer_create();
    for (auto _ : state) {
        for (const std::u32string& paragraph : texts) {
            hb_buffer_reset(buffer);
            hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(paragraph.data()), int(paragraph.size()), 0,
                                int(paragraph.size()));
            hb_buffer_guess_segment_properties(buffer);
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_shape(font, buffer, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, nullptr));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(CountCharacters(texts)));
    state.SetLabel("characters");
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
BENCHMARK(BM_BareHbShape)->Unit(benchmark::kMillisecond);

}  // namespace
