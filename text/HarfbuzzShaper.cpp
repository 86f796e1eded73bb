#include "text/HarfbuzzShaper.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <functional>
#include <type_traits>

namespace zavra {

namespace {

bool IsNeutralScript(hb_script_t script) { return script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED; }

// The scripts of the first 256 code points, asked of HarfBuzz once: most
// text is Latin, and a table read is much cheaper than the lookup.
constexpr char32_t kDirectScriptCount = 256;

const std::array<hb_script_t, kDirectScriptCount>& DirectScripts(hb_unicode_funcs_t* unicode) {
    static const std::array<hb_script_t, kDirectScriptCount> direct = [unicode] {
        std::array<hb_script_t, kDirectScriptCount> table{};
        for (char32_t d = 0; d < kDirectScriptCount; ++d) {
            table[d] = hb_unicode_script(unicode, d);
        }
        return table;
    }();
    return direct;
}

}  // namespace

// Runs begin where a script starts (or at 0) and carry the Common and
// Inherited code points that follow, up to the next change of script.
bool HarfbuzzShaper::SplitIntoScriptRuns(std::u32string_view text, std::vector<ScriptRun>& runs) {
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    const std::array<hb_script_t, kDirectScriptCount>& direct = DirectScripts(unicode);
    runs.clear();
    // ASCII is Latin or Common throughout, and the joiners (the layout's
    // colour markers among them) are Inherited: one run. Checked first
    // because the check is one pass without branches.
    unsigned others = 0;
    unsigned markers = 0;
    for (const char32_t c : text) {
        others |= unsigned(c >= 0x80) & unsigned(c != U'\u200C') & unsigned(c != U'\u200D');
        markers |= unsigned(c == kColourMarker);
    }
    if (others == 0) {
        runs.push_back({0, text.size()});
        return markers != 0;
    }
    hb_script_t current = HB_SCRIPT_INVALID;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        const hb_script_t script = c < kDirectScriptCount ? direct[c] : hb_unicode_script(unicode, c);
        if (IsNeutralScript(script)) {
            continue;
        }
        if (current != HB_SCRIPT_INVALID && script != current) {
            runs.push_back({start, i});
            start = i;
        }
        current = script;
    }
    runs.push_back({start, text.size()});
    return markers != 0;
}

namespace {

std::vector<hb_feature_t> FeaturesFor(const FontMetrics& metrics) {
    std::vector<hb_feature_t> features;
    if (metrics.legacySwfFont) {
        for (const char* text : {"-kern", "-liga"}) {
            hb_feature_t feature;
            if (hb_feature_from_string(text, -1, &feature)) {
                features.push_back(feature);
            }
        }
    }
    return features;
}

}  // namespace

namespace {

hb_bool_t NominalGlyphOrMarker(hb_font_t* font, void*, hb_codepoint_t unicode, hb_codepoint_t* glyph, void*) {
    if (hb_font_get_nominal_glyph(hb_font_get_parent(font), unicode, glyph)) {
        return true;
    }
    *glyph = 0;
    return unicode == kColourMarker;
}

template <typename T>
T* Advance(T* p, unsigned count, unsigned stride) {
    return reinterpret_cast<T*>(reinterpret_cast<std::conditional_t<std::is_const_v<T>, const char*, char*>>(p) +
                                size_t(count) * stride);
}

// The OpenType functions' batch, resumed after each marker; it stops where
// they stop at any other character.
unsigned NominalGlyphsOrMarkers(hb_font_t* font, void*, unsigned count, const hb_codepoint_t* unicodes,
                                unsigned unicodeStride, hb_codepoint_t* glyphs, unsigned glyphStride, void*) {
    hb_font_t* parent = hb_font_get_parent(font);
    unsigned done = 0;
    for (;;) {
        const unsigned found =
            hb_font_get_nominal_glyphs(parent, count - done, unicodes, unicodeStride, glyphs, glyphStride);
        done += found;
        if (done == count) {
            return done;
        }
        unicodes = Advance(unicodes, found, unicodeStride);
        glyphs = Advance(glyphs, found, glyphStride);
        if (*unicodes != kColourMarker) {
            return done;
        }
        *glyphs = 0;
        ++done;
        unicodes = Advance(unicodes, 1, unicodeStride);
        glyphs = Advance(glyphs, 1, glyphStride);
        if (done == count) {
            return done;
        }
    }
}

hb_font_funcs_t* MarkerFontFuncs() {
    static hb_font_funcs_t* const funcs = [] {
        hb_font_funcs_t* f = hb_font_funcs_create();
        hb_font_funcs_set_nominal_glyph_func(f, NominalGlyphOrMarker, nullptr, nullptr);
        hb_font_funcs_set_nominal_glyphs_func(f, NominalGlyphsOrMarkers, nullptr, nullptr);
        hb_font_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

}  // namespace

hb_font_t* HarfbuzzShaper::CreateShapingFont(hb_face_t* face) {
    hb_font_t* opentype = hb_font_create(face);
    hb_ot_font_set_funcs(opentype);
    // Everything but the cmap look-ups falls through to the font under it.
    hb_font_t* font = hb_font_create_sub_font(opentype);
    hb_font_destroy(opentype);  // kept alive by the font over it
    hb_font_set_funcs(font, MarkerFontFuncs(), nullptr, nullptr);
    return font;
}

void HarfbuzzShaper::SetShapingScale(hb_font_t* font, int scale) {
    hb_font_set_scale(hb_font_get_parent(font), scale, scale);
    hb_font_set_scale(font, scale, scale);
}

void HarfbuzzShaper::SetShapingPpem(hb_font_t* font, unsigned xPpem, unsigned yPpem) {
    hb_font_set_ppem(hb_font_get_parent(font), xPpem, yPpem);
    hb_font_set_ppem(font, xPpem, yPpem);
}

HarfbuzzShaper::HarfbuzzShaper(std::unique_ptr<text::FileInterface> fileInterface)
    : FontManager(std::move(fileInterface)), buffer_(hb_buffer_create()) {
    // The language every run is shaped in (guessed from the locale) is made
    // by HarfBuzz on first use and published through atomics of its own.
    // Made here, by the thread that makes the shaper, it exists before any
    // helper handed a shaper shapes with it: helpers that shape at once
    // in a fresh process would otherwise each race to make it, which
    // ThreadSanitizer, blind to HarfBuzz's atomics, reports as a race.
    hb_language_get_default();
}

HarfbuzzShaper::~HarfbuzzShaper() { hb_buffer_destroy(buffer_); }

HarfbuzzShaper::FontBytesReader HarfbuzzShaper::GetFontBytesReader(const FontFaceId&) { return {}; }

void HarfbuzzShaper::Shape(const FontFaceId& face, std::u32string_view text, std::vector<ShapedGlyph>& glyphs) {
    glyphs.clear();
    if (text.empty()) {
        return;
    }
    const FontMetrics metrics = GetMetrics(face);
    hb_font_t* font = GetHarfbuzzFont(face);
    if (font == nullptr) {
        return;
    }
    SetShapingScale(font, metrics.unitsPerEm);
    if (shapedRunsVersion_ != GetSourcesVersion()) {
        ForgetShapedRuns();
        shapedRunsVersion_ = GetSourcesVersion();
    }
    ShapedRunKey key{face, 0, 0, text};
    hb_font_get_ppem(font, &key.xPpem, &key.yPpem);
    const bool remember = text.size() <= kLongestRememberedRun;
    if (remember) {
        if (auto found = shapedRuns_.find(key); found != shapedRuns_.end()) {
            glyphs.assign(found->second.glyphs.begin(), found->second.glyphs.end());
            return;
        }
    }
    const std::vector<hb_feature_t> features = FeaturesFor(metrics);
    glyphs.reserve(text.size());

    // Text without colour markers is shaped with the OpenType font beneath
    // the marker font, which gives the same glyphs without the detour.
    if (!SplitIntoScriptRuns(text, scriptRuns_) && hb_font_get_parent(font) != hb_font_get_empty()) {
        font = hb_font_get_parent(font);
    }
    for (const ScriptRun& run : scriptRuns_) {
        const int length = static_cast<int>(run.end - run.start);
        hb_buffer_reset(buffer_);
        // UTF-32 in: one buffer entry per code point, exactly as UTF-8 input
        // gives, and code points that are not Unicode scalar values become
        // the replacement character instead of breaking the conversion.
        hb_buffer_add_utf32(buffer_, reinterpret_cast<const uint32_t*>(text.data() + run.start), length, 0, length);
        hb_buffer_guess_segment_properties(buffer_);
        hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);

        unsigned count = 0;
        hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer_, &count);
        if (run.start != 0) {  // HarfBuzz numbers the entries from 0
            for (unsigned j = 0; j < count; ++j) {
                infos[j].cluster = static_cast<uint32_t>(run.start + j);
            }
        }

        hb_shape(font, buffer_, features.data(), static_cast<unsigned>(features.size()));

        infos = hb_buffer_get_glyph_infos(buffer_, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer_, &count);
        size_t next = glyphs.size();
        glyphs.resize(next + count);
        ShapedGlyph* const out = glyphs.data();
        for (unsigned j = 0; j < count; ++j) {
            // Written always, kept only when the face has a glyph for the
            // character: no branch in the loop.
            out[next] = {static_cast<int32_t>(infos[j].codepoint), static_cast<int32_t>(infos[j].cluster),
                         positions[j].x_advance, positions[j].y_advance};
            next += infos[j].codepoint != 0 ? 1 : 0;
        }
        glyphs.resize(next);
    }
    if (remember) {
        const size_t room = text.size() + glyphs.size();
        if (rememberedRoom_ + room > kRememberedRoom) {
            ForgetShapedRuns();
        }
        ShapedRun run{std::make_unique<char32_t[]>(text.size()), glyphs};
        std::copy(text.begin(), text.end(), run.text.get());
        key.text = std::u32string_view(run.text.get(), text.size());
        rememberedRoom_ += room;
        shapedRuns_.emplace(std::move(key), std::move(run));
    }
}

void HarfbuzzShaper::ForgetShapedRuns() {
    shapedRuns_.clear();
    rememberedRoom_ = 0;
}

size_t HarfbuzzShaper::ShapedRunHash::operator()(const ShapedRunKey& key) const noexcept {
    size_t h = std::hash<std::u32string_view>()(key.text);
    const auto mix = [&h](size_t value) { h ^= value + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<FontFaceId>()(key.face));
    mix(size_t(key.xPpem) << 32 | key.yPpem);
    return h;
}

bool HarfbuzzShaper::ShapedRunEqual::operator()(const ShapedRunKey& a, const ShapedRunKey& b) const noexcept {
    return a.xPpem == b.xPpem && a.yPpem == b.yPpem &&
           a.text == b.text && a.face == b.face;
}

}  // namespace zavra
