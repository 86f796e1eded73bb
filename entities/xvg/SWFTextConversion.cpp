// Static SWF texts as glyph runs over converted fonts: each glyph a text
// entity can draw from the glyph-shape cache under the font's synthetic
// face, its outline exported once per font and glyph.

#include "entities/xvg/SWFLoaderImpl.h"
#include "entities/xvg/SWFShapeExporter.h"
#include "foundation/Log.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/shape/ShapeConverter.h"

#include <algorithm>

namespace zavra::xvg {

namespace {

using ::xvg::swf::TEXTRECORD;

constexpr float kTwipsToUnits = 0.05f;

// Outlines of DefineFont3 are stored at 20 times the resolution of the
// earlier versions; either way one em becomes one unit.
double GlyphScale(const ::xvg::swf::DEFINEFONT& font) { return font.version == 3 ? 1.0 / 20480.0 : 1.0 / 1024.0; }

// The text state a record's optional fields change for it and the records
// after it.
struct TextState {
    int32_t fontId = 0;
    uint32_t height = 1;          // twips
    uint32_t color = 0x000000FF;  // 0xRRGGBBAA
    float x = 0.0f, y = 0.0f;     // twips
};

void Apply(const TEXTRECORD& record, TextState& state) {
    if (record.flags & TEXTRECORD::HasXOffset) state.x = record.xOffset;
    if (record.flags & TEXTRECORD::HasYOffset) state.y = record.yOffset;
    if (record.flags & TEXTRECORD::HasColor)
        state.color = static_cast<uint32_t>(record.color.red) << 24 | static_cast<uint32_t>(record.color.green) << 16 |
                      static_cast<uint32_t>(record.color.blue) << 8 | record.color.alpha;
    if (record.flags & TEXTRECORD::HasFont) {
        state.fontId = record.fontId;
        state.height = record.textHeight;
    }
}

int32_t FaceIndex(text::GlyphRuns& runs, const FontFaceId& face) {
    auto it = std::find(runs.faces.begin(), runs.faces.end(), face);
    if (it != runs.faces.end()) return static_cast<int32_t>(it - runs.faces.begin());
    runs.faces.push_back(face);
    return static_cast<int32_t>(runs.faces.size()) - 1;
}

}  // namespace

int32_t SWFLoaderImpl::ExportGlyph(const ::xvg::swf::DEFINEFONT& font, uint32_t index) {
    const int32_t id = nextId++;
    // An index past the glyph table keeps its id, with no shape under it.
    if (index < font.glyphs.size()) {
        XVGShape& entry = content.shapes[id];
        entry.id = id;
        SWFShapeExporter exporter(entry, GlyphScale(font));
        if (!::xvg::ConvertGlyph(exporter, font.glyphs[index])) report.features |= kFeatureTooManyEdges;
    }
    return id;
}

void SWFLoaderImpl::LoadText(const ::xvg::swf::DEFINETEXT& tag) {
    XVGText text;
    text.id = tag.characterId;
    const auto& b = tag.bounds;
    text.bounds = {b.xMin * kTwipsToUnits, b.yMin * kTwipsToUnits, (b.xMax - b.xMin) * kTwipsToUnits,
                   (b.yMax - b.yMin) * kTwipsToUnits};
    const auto& m = tag.matrix;
    text.matrix = {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX / 20.0f, m.translateY / 20.0f};
    TextState state;
    for (const TEXTRECORD& record : tag.records) {
        Apply(record, state);
        auto definition = fontDefinitions.find(state.fontId);
        if (definition == fontDefinitions.end()) {
            Log(kLogWarn, kLogTagCore, StringFormat("Could not find definefont id #%d", state.fontId));
            continue;
        }
        const ::xvg::swf::DEFINEFONT& font = *definition->second;
        const FontFaceId face("swf_" + name + "_" + std::to_string(state.fontId) + "_" + font.name, kSWFFontFaceFlag);
        auto [entry, added] = content.fonts.try_emplace(state.fontId);
        XVGFont& converted = entry->second;
        if (added) {
            converted.fontId = state.fontId;
            converted.face = face;
        }
        const int32_t faceIndex = FaceIndex(text.runs, face);
        const float y = state.y * kTwipsToUnits;
        const float size = static_cast<float>(state.height) * kTwipsToUnits;
        for (const auto& glyph : record.glyphs) {
            const int32_t index = static_cast<int32_t>(glyph.glyphIndex);
            if (!converted.glyphs.count(index)) converted.glyphs[index] = ExportGlyph(font, glyph.glyphIndex);
            text.runs.glyphs.push_back({state.x * kTwipsToUnits, y, index, state.color, faceIndex, size});
            state.x += static_cast<float>(glyph.advance);
        }
    }
    content.texts[text.id] = std::move(text);
}

}  // namespace zavra::xvg
