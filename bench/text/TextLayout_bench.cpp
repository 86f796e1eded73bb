// Text layout (shaping, line breaking, placement, underlines and the glyph
// runs handed to the renderer) beside its floor, bare hb_shape over the same
// paragraphs with the same font and features: shaping is the one part of the
// layout that HarfBuzz does for us.
//
// Inputs, each with DejaVu Sans, Liberation Sans and Liberation Serif:
// 20 paragraphs of 100 words and one paragraph of 2,000 words, styled (some
// words underlined, links or recoloured, as in a real slide) and plain; and
// plain single paragraphs of 500, 1,000 and 4,000 words besides (time per
// 1,000 words stays flat when layout is linear in the paragraph's length).
//
// TextLayout/... times the layout alone and runs the floor in the same
// iterations, interleaved, so that a loaded machine slows both alike:
// "x_floor" is layout time / floor time. BareHbShape/... is the floor alone.
//
// Run: build/bench/text/text_bench [--benchmark_filter=TextLayout/DejaVuSans]

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <hb-ot.h>
#include <hb.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "text/FreetypeFontManager.h"
#include "text/TextLayout.h"
#include "text/UtfConversion.h"

namespace {

using zavra::CharacterStyleContainer;
using zavra::FontFaceId;
using zavra::Paragraph;
using zavra::ParagraphStyle;

struct BenchFont {
    const char* name;
    const char* folder;
    const char* file;
};

const BenchFont kFonts[] = {
    {"DejaVuSans", "/usr/share/fonts/truetype/dejavu/", "DejaVuSans.ttf"},
    {"LiberationSans", "/usr/share/fonts/truetype/liberation/", "LiberationSans-Regular.ttf"},
    {"LiberationSerif", "/usr/share/fonts/truetype/liberation/", "LiberationSerif-Regular.ttf"},
};

struct BenchShape {
    int paragraphs;
    int words;
    bool styled;  // underlines, links and colour changes, or none
};

const BenchShape kShapes[] = {{20, 100, true},  {1, 2000, true},   {20, 100, false}, {1, 500, false},
                              {1, 1000, false}, {1, 2000, false}, {1, 4000, false}};

constexpr float kSize = 24.0f;
constexpr double kBoxWidth = 600.0;

CharacterStyleContainer PlainStyle(const std::string& family) {
    return CharacterStyleContainer(0x000000FF, FontFaceId(family, 0), false, false, kSize);
}

// Words of ordinary prose, picked by a fixed linear congruential sequence so
// that every run lays out the same text. The address is a link; about one
// word in eight starts an underlined stretch of a few words, one in ten
// changes the colour.
std::vector<Paragraph> MakeParagraphs(const std::string& family, BenchShape shape) {
    static const char* const kWords[] = {
        "the",  "presentation", "zooms", "into",  "a",     "frame", "where", "text",   "wraps",     "around",
        "its",  "width,",       "and",   "every", "line",  "is",    "placed", "left,", "centred",   "or",
        "right", "justified;",  "links", "like",  "http://example.org/path", "stay",  "underlined.", "Numbers",
        "12.50", "(in", "brackets)", "well-known", "self-contained", "ideas!"};
    const int32_t aligns[] = {ParagraphStyle::kLeft, ParagraphStyle::kCenter, ParagraphStyle::kRight,
                              ParagraphStyle::kJustify};
    uint32_t state = 12345;
    const auto next = [&state](uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 16) % bound;
    };
    std::vector<Paragraph> paragraphs;
    for (int p = 0; p < shape.paragraphs; ++p) {
        std::u32string text;
        std::vector<CharacterStyleContainer> styles;
        CharacterStyleContainer style = PlainStyle(family);
        int underlined = 0;
        for (int w = 0; w < shape.words; ++w) {
            const std::string word = kWords[next(sizeof(kWords) / sizeof(kWords[0]))];
            if (shape.styled) {
                if (underlined == 0 && next(8) == 0) {
                    underlined = 1 + int(next(4));
                }
                if (next(10) == 0) {
                    style.color = next(2) == 0 ? 0x000000FFu : 0xC00000FFu;
                }
                style.underline = underlined > 0;
                underlined = underlined > 0 ? underlined - 1 : 0;
                style.link = word.rfind("http", 0) == 0;
            }
            const std::u32string piece = zavra::Utf8ToUtf32(word) + (w + 1 < shape.words ? U" " : U"");
            text += piece;
            styles.insert(styles.end(), piece.size(), style);
        }
        paragraphs.emplace_back(zavra::StyledString(text, styles), ParagraphStyle(aligns[p % 4], 0, 0));
    }
    return paragraphs;
}

size_t CountCharacters(const zavra::Text& text) {
    size_t count = 0;
    for (const Paragraph& p : text.GetParagraphs()) {
        count += p.GetLength();
    }
    return count;
}

// Bare HarfBuzz: one font over the file, shaped at units per em like the
// layout's shaper, left to right, with the layout's features (none for these
// faces).
class BareShaper {
public:
    explicit BareShaper(const BenchFont& font) {
        hb_blob_t* blob = hb_blob_create_from_file((std::string(font.folder) + font.file).c_str());
        face_ = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
        font_ = hb_font_create(face_);
        hb_ot_font_set_funcs(font_);
        const int upem = int(hb_face_get_upem(face_));
        hb_font_set_scale(font_, upem, upem);
        buffer_ = hb_buffer_create();
    }
    ~BareShaper() {
        hb_buffer_destroy(buffer_);
        hb_font_destroy(font_);
        hb_face_destroy(face_);
    }
    BareShaper(const BareShaper&) = delete;
    BareShaper& operator=(const BareShaper&) = delete;

    void Shape(const zavra::Text& text) {
        for (const Paragraph& p : text.GetParagraphs()) {
            const std::u32string& chars = p.GetText();
            hb_buffer_reset(buffer_);
            hb_buffer_add_utf32(buffer_, reinterpret_cast<const uint32_t*>(chars.data()), int(chars.size()), 0,
                                int(chars.size()));
            hb_buffer_guess_segment_properties(buffer_);
            hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
            hb_shape(font_, buffer_, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer_, nullptr));
        }
    }

private:
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    hb_buffer_t* buffer_ = nullptr;
};

// The font manager and the text of one input, built once per benchmark.
struct BenchInput {
    BenchInput(const BenchFont& font, BenchShape shape) : bare(font) {
        fonts.SetFontDirectory(font.folder);
        fonts.SetFontSource(font.file, FontFaceId(font.name, 0), "");
        text = std::make_unique<zavra::Text>(MakeParagraphs(font.name, shape), kBoxWidth);
        style = PlainStyle(font.name);
    }

    // Everything the renderer asks of a new layout.
    void Layout() {
        const zavra::text::TextLayout layout(fonts, *text, style);
        const zavra::text::GlyphRuns runs = layout.GetGlyphRuns(-layout.GetWidth() / 2, -layout.GetHeight() / 2);
        benchmark::DoNotOptimize(runs.glyphs.data());
        benchmark::DoNotOptimize(runs.decorations.data());
    }

    zavra::FreetypeFontManager fonts;
    std::unique_ptr<zavra::Text> text;
    CharacterStyleContainer style;
    BareShaper bare;
};

double SecondsOf(void (*run)(BenchInput&), BenchInput& input) {
    const auto start = std::chrono::steady_clock::now();
    run(input);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Kept out of line so that a profile (callgrind) shows the two sides apart.
[[gnu::noinline]] void RunLayout(BenchInput& input) { input.Layout(); }
[[gnu::noinline]] void RunFloor(BenchInput& input) { input.bare.Shape(*input.text); }

void SetRates(benchmark::State& state, const BenchInput& input, BenchShape shape) {
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(CountCharacters(*input.text)));
    state.counters["words"] = double(shape.paragraphs) * shape.words;
}

void BM_TextLayout(benchmark::State& state, const BenchFont& font, BenchShape shape) {
    BenchInput input(font, shape);
    RunLayout(input);  // the face is opened outside the timed part
    double layoutSeconds = 0.0;
    double floorSeconds = 0.0;
    for (auto _ : state) {
        floorSeconds += SecondsOf(RunFloor, input);
        const double seconds = SecondsOf(RunLayout, input);
        layoutSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    SetRates(state, input, shape);
    const double iterations = double(state.iterations());
    state.counters["floor_us"] = floorSeconds / iterations * 1e6;
    state.counters["x_floor"] = layoutSeconds / floorSeconds;
    state.counters["us_per_kword"] = layoutSeconds / iterations * 1e6 * 1000.0 / (shape.paragraphs * shape.words);
}

void BM_BareHbShape(benchmark::State& state, const BenchFont& font, BenchShape shape) {
    BenchInput input(font, shape);
    for (auto _ : state) {
        RunFloor(input);
    }
    SetRates(state, input, shape);
}

// Font loading reports every face at info level; only problems are shown.
void WarningsOnly(unsigned level, const char* tag, const std::string& message) {
    if (level >= zavra::kLogWarn) {
        zavra::StandardOutputLogSink(level, tag, message);
    }
}

const bool kRegistered = [] {
    zavra::SetLogSink(WarningsOnly);
    // glibc moves its trim and mmap thresholds after the first large free,
    // so whether a layout's megabyte goes back to the kernel after each
    // iteration (and faults in again, page by page, in the next) depends on
    // the order of the first frees rather than on the code measured. Fixed
    // thresholds keep the heap, as in a long-running viewer; the bare floor
    // allocates nothing either way.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    for (const BenchShape& shape : kShapes) {
        for (const BenchFont& font : kFonts) {
            const std::string input = std::string(font.name) + "/" + std::to_string(shape.paragraphs) + "x" +
                                      std::to_string(shape.words) + (shape.styled ? "/styled" : "/plain");
            benchmark::RegisterBenchmark(("TextLayout/" + input).c_str(), BM_TextLayout, font, shape)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("BareHbShape/" + input).c_str(), BM_BareHbShape, font, shape)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

}  // namespace
