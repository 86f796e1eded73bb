/*
 * Converts the first frame of a SWF into XVGContent: shapes, cached bitmaps, texts and a flat list
 * of placements. LoadTags pulls tags from the reader and hands them to SWFLoaderImpl::LoadTag,
 * which files definitions under their ids and resolves placements at once. Definitions therefore
 * have to come before the placements that use them. Along the way the report gathers the tags seen
 * and the features that the conversion cannot reproduce, and LogUnsupported turns it into a
 * verdict. Limits on placements, nesting and baked strokes bound the work a small file can cause.
 */
#include "entities/xvg/SWFLoader.h"

#include "entities/xvg/SWFBitmapExport.h"
#include "entities/xvg/SWFLoaderImpl.h"
#include "entities/xvg/SWFShapeExporter.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Stream.h"
#include "foundation/Log.h"
#include "swf/bitmap/DEFINEBITS.h"
#include "swf/bitmap/DEFINEBITSJPEG.h"
#include "swf/bitmap/DEFINEBITSLOSSLESS.h"
#include "swf/copy/CoreStreamAdapters.h"
#include "swf/font/DEFINEFONT.h"
#include "swf/font/DEFINETEXT.h"
#include "swf/reader/DEFINESHAPE.h"
#include "swf/reader/DEFINESPRITE.h"
#include "swf/reader/FileReader.h"
#include "swf/reader/PLACEOBJECT.h"
#include "swf/shape/ShapeConverter.h"
#include "swf/stream/Stream.h"

#include <algorithm>
#include <cmath>

namespace zavra::xvg {

namespace {

using ::xvg::swf::PLACEOBJECT;

// These are the codes stored in the file, so the values are fixed by the SWF format.
enum TagCode : uint16_t {
    kEnd = 0,
    kShowFrame = 1,
    kDefineShape = 2,
    kPlaceObject = 4,
    kDefineBits = 6,
    kJpegTables = 8,
    kDefineFont = 10,
    kDefineText = 11,
    kDefineBitsLossless = 20,
    kDefineBitsJpeg2 = 21,
    kDefineShape2 = 22,
    kPlaceObject2 = 26,
    kDefineShape3 = 32,
    kDefineText2 = 33,
    kDefineBitsJpeg3 = 35,
    kDefineBitsLossless2 = 36,
    kDefineSprite = 39,
    kDefineFont2 = 48,
    kPlaceObject3 = 70,
    kDefineFont3 = 75,
    kDefineShape4 = 83,
    kDefineBitsJpeg4 = 90,
};

// Guards against a tag object of the right class under another code; LoadSprite asks for both.
bool IsPlaceObject(uint16_t code) { return code == kPlaceObject || code == kPlaceObject2 || code == kPlaceObject3; }

// Masks off the low two bits, so 0x40 to 0x43 match: the repeating and clipped bitmap fills,
// smoothed or not.
bool IsBitmapFill(uint8_t type) { return (type & 0xFC) == 0x40; }

// XVGMatrix is ordered x scale, y scale, two skews, translation. {2, 2, 0, 0} and {2, -2, 0, 0}
// pass, {2, 1, 0, 0} does not. The comparison is exact, so values that differ by rounding fail and
// take the slower baking path in AddPlacement.
bool IsSimilarity(const XVGMatrix& m) { return std::fabs(m[0]) == std::fabs(m[1]) && m[2] == -m[3]; }

// Child first, then parent, on row vectors, in double precision.
XVGMatrix Concat(const XVGMatrix& child, const XVGMatrix& parent) {
    // The locals follow the matrix order a, d, b, c, not a, b, c, d. As an example, a child moved
    // by 10 in x under a parent that scales by 2 and moves by 5 ends at 10 * 2 + 5 = 25.
    const double a = child[0], d = child[1], b = child[2], c = child[3], tx = child[4], ty = child[5];
    const double pa = parent[0], pd = parent[1], pb = parent[2], pc = parent[3], ptx = parent[4], pty = parent[5];
    return {static_cast<float>(a * pa + b * pc), static_cast<float>(c * pb + d * pd),
            static_cast<float>(a * pb + b * pd), static_cast<float>(c * pa + d * pc),
            static_cast<float>(tx * pa + ty * pc + ptx), static_cast<float>(tx * pb + ty * pd + pty)};
}

template <typename T>
const T* As(const ::xvg::swf::Tag& tag) {
    return dynamic_cast<const T*>(&tag);
}

}  // namespace

// Returns 0 for a tag that was dealt with, 1 for a failure that must end the load, and 3 for a tag
// or sprite that is not supported. LoadTags reacts to 1 alone, so unsupported content shows up
// through the report.
int SWFLoaderImpl::LoadTag(std::unique_ptr<::xvg::swf::Tag> tag, std::unique_ptr<::xvg::Stream> body) {
    const uint16_t code = tag->code;
    // Checked before the bit is set, because std::bitset::set throws for a position out of range.
    if (code >= kSWFTagCodeCount) return 0;
    report.tags.set(code);
    switch (code) {
    case kDefineShape:
    case kDefineShape2:
    case kDefineShape3:
    case kDefineShape4:
        if (auto* shape = As<::xvg::swf::DEFINESHAPE>(*tag)) LoadShape(*shape, *body);
        return 0;
    case kPlaceObject:
    case kPlaceObject2:
    case kPlaceObject3:
        if (auto* place = As<PLACEOBJECT>(*tag)) {
            const XVGPlacement placement = MakePlacement(*place);
            // Sprites are replaced by their contents here, so the output list needs no notion of
            // nesting. The path starts empty for each top-level placement.
            if (sprites.count(placement.id)) {
                std::vector<int32_t> path;
                ExpandSprite(placement, path);
            } else {
                AddPlacement(placement);
            }
        }
        return 0;
    case kDefineBits:
    case kDefineBitsJpeg2:
    case kDefineBitsJpeg3:
    case kDefineBitsJpeg4:
    case kDefineBitsLossless:
    case kDefineBitsLossless2:
        return LoadBitmap(*tag, *body);
    case kJpegTables:
        if (auto* tables = As<::xvg::swf::JPEGTABLES>(*tag))
            jpegTables = ::xvg::swf::ReadTagBytes(*tag, *body, tables->dataOffset);
        return 0;
    case kDefineFont:
    case kDefineFont2:
    case kDefineFont3:
        // The font definition is kept after this call, so ownership moves from the tag pointer to
        // a shared one. The release comes after the cast has succeeded; a tag that is not a font
        // is still freed by its unique_ptr.
        if (auto* font = dynamic_cast<::xvg::swf::DEFINEFONT*>(tag.get())) {
            tag.release();
            fontDefinitions[font->fontId] = std::shared_ptr<const ::xvg::swf::DEFINEFONT>(font);
        }
        return 0;
    case kDefineText:
    case kDefineText2:
        if (auto* text = As<::xvg::swf::DEFINETEXT>(*tag)) LoadText(*text);
        return 0;
    case kDefineSprite:
        if (auto* sprite = As<::xvg::swf::DEFINESPRITE>(*tag)) return LoadSprite(*sprite);
        return 0;
    default:
        return 3;
    }
}

void SWFLoaderImpl::LoadShape(const ::xvg::swf::DEFINESHAPE& tag, ::xvg::Stream& body) {
    XVGShape entry;
    entry.id = tag.shapeId;
    bool complete = true;
    {
        // The exporter works on entry, so its scope closes before entry is moved into the map. The
        // callback passes the fill and line styles to the report as the shape is converted.
        SWFShapeExporter exporter(entry, 0.05);
        complete = ::xvg::ConvertShape(exporter, tag, body,
                                       [this](const std::vector<const ::xvg::swf::FILLSTYLE*>& fills,
                                              const std::vector<const ::xvg::swf::LINESTYLE2*>& lines) {
                                           for (const auto* fill : fills) NoteFill(*fill);
                                           for (const auto* line : lines) NoteLine(*line);
                                       });
    }
    // A shape cut short is still stored, so placements of it find something; the feature bit marks
    // it as unfaithful.
    if (!complete) report.features |= kFeatureTooManyEdges;
    content.shapes[entry.id] = std::move(entry);
}

// A bitmap fill is recorded as unsupported even though its bitmap may have been exported.
void SWFLoaderImpl::NoteFill(const ::xvg::swf::FILLSTYLE& fill) {
    if (IsBitmapFill(fill.type)) report.features |= kFeatureFillStyleBitmapFill;
}

void SWFLoaderImpl::NoteLine(const ::xvg::swf::LINESTYLE2& line) {
    if (line.startCapStyle != line.endCapStyle) report.features |= kFeatureLineStyleStartEndCaps;
    if (line.noHScale || line.noVScale) report.features |= kFeatureLineStyleNonScalingStrokes;
    if (line.pixelHinting) report.features |= kFeatureLineStyleAlignToGrid;
    // A line can be painted with a fill style of its own, which may be a bitmap as well.
    if (line.hasFill) NoteFill(line.fillStyle);
}

// Makes a fresh exporter per tag that writes straight into content.images. A false result becomes
// 1, which ends the whole load, whereas an oversized bitmap sets a problem bit and returns 0.
int SWFLoaderImpl::LoadBitmap(const ::xvg::swf::Tag& tag, ::xvg::Stream& body) {
    SWFBitmapExport exporter(name, content.images);
    bool exported = true;
    if (auto* bits = As<::xvg::swf::DEFINEBITS>(tag)) exported = exporter.ExportJPEG(*bits, body, jpegTables);
    else if (auto* jpeg = As<::xvg::swf::DEFINEBITSJPEG>(tag)) exported = exporter.ExportJPEG(*jpeg, body);
    else if (auto* lossless = As<::xvg::swf::DEFINEBITSLOSSLESS>(tag)) exported = exporter.ExportLossless(*lossless, body);
    // Merged before the result is returned, so the bits survive a failed export too.
    report.features |= exporter.GetProblems();
    return exported ? 0 : 1;
}

void SWFLoaderImpl::NotePlacement(const PLACEOBJECT& tag) {
    if (tag.clipDepth != 0) report.features |= kFeaturePlaceObjectClipDepth;
    // The blend flag is consulted for version 3 tags and up, where the format defines it.
    if (tag.version >= 3 && (tag.flags & PLACEOBJECT::HasBlendMode)) report.features |= kFeaturePlaceObjectBlend;
    if (!tag.filters.empty()) report.features |= kFeaturePlaceObjectFilters;
}

// Converts a placement tag to the loader's own units and records what it cannot express. Parts the
// tag leaves out keep the defaults of XVGPlacement.
XVGPlacement SWFLoaderImpl::MakePlacement(const PLACEOBJECT& tag) {
    NotePlacement(tag);
    XVGPlacement p;
    p.id = tag.characterId;
    p.depth = tag.depth;
    if (tag.flags & PLACEOBJECT::HasMatrix) {
        const auto& m = tag.matrix;
        // Translation is stored in twips, twentieths of a pixel: 200 becomes 10. Scales and skews
        // have no unit and pass unchanged.
        p.matrix = {m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX / 20.0f, m.translateY / 20.0f};
    }
    if (tag.flags & PLACEOBJECT::HasColorTransform) {
        const auto& cx = tag.colorTransform;
        p.hasColorTransform = true;
        float* mul[4] = {&p.colorTransform.mul.r, &p.colorTransform.mul.g, &p.colorTransform.mul.b,
                         &p.colorTransform.mul.a};
        float* add[4] = {&p.colorTransform.add.r, &p.colorTransform.add.g, &p.colorTransform.add.b,
                         &p.colorTransform.add.a};
        // A transform without alpha fills three channels and leaves the alpha terms at their
        // defaults. Terms are in 1/256 steps, so a multiplier of 128 becomes 0.5.
        const int channels = cx.withAlpha ? 4 : 3;
        for (int i = 0; i < channels; ++i) {
            if (cx.hasMultTerms) *mul[i] = static_cast<float>(cx.multTerms[i]) / 256.0f;
            if (cx.hasAddTerms) *add[i] = static_cast<float>(cx.addTerms[i]) / 256.0f;
        }
    }
    if (tag.flags & PLACEOBJECT::HasImage) p.kind = kXVGPlacementImage;
    // Comes after the image test so that an id known as a text wins. It relies on the text having
    // been defined before it is placed.
    if (content.texts.count(p.id)) p.kind = kXVGPlacementText;
    return p;
}

// Appends one drawable to the output. Once the list is full, further placements are dropped and
// flagged.
void SWFLoaderImpl::AddPlacement(const XVGPlacement& placement) {
    if (static_cast<int64_t>(content.placements.size()) >= kMaxSWFPlacements) {
        report.features |= kFeatureTooManyPlacements;
        return;
    }
    auto shape = content.shapes.find(placement.id);
    // Baking is for a known shape that has a stroke and a matrix that fails IsSimilarity;
    // everything else goes in unchanged. An id with no shape is also passed on as it is.
    if (placement.kind != kXVGPlacementShape || IsSimilarity(placement.matrix) || shape == content.shapes.end() ||
        !shape->second.shape->HasStroke()) {
        content.placements.push_back(placement);
        return;
    }
    // A stroke under a non-uniform scale or a skew is baked into a copy, so
    // that its width follows the transform as the file means it to.
    const int64_t commands = shape->second.shape->GetCommandCount();
    // Each baked copy clones the whole outline, so the total of cloned commands is limited over
    // the load. Past the limit the placement is still drawn, without baking, and the report is
    // flagged.
    if (bakedCommands_ + commands > kMaxSWFBakedCommands) {
        report.features |= kFeatureTooManyPlacements;
        content.placements.push_back(placement);
        return;
    }
    bakedCommands_ += commands;
    const XVGMatrix& m = placement.matrix;
    XVGShape baked;
    // The copy needs its own id because other placements may use the untouched shape.
    baked.id = nextId++;
    baked.shape = shape->second.shape->Clone();
    // Hands over the linear part alone, in the order a, c, b, d of Concat: the two factors for x,
    // then the two for y.
    baked.shape->Transform(m[0], m[3], m[2], m[1]);
    XVGPlacement moved = placement;
    moved.id = baked.id;
    // The scale and skew are in the outline now and must not apply twice. A matrix of {2, 1, 0, 0,
    // 30, 40} leaves {1, 1, 0, 0, 30, 40} here.
    moved.matrix = {1.0f, 1.0f, 0.0f, 0.0f, m[4], m[5]};
    content.shapes[baked.id] = std::move(baked);
    content.placements.push_back(moved);
}

int SWFLoaderImpl::LoadSprite(const ::xvg::swf::DEFINESPRITE& tag) {
    // This first pass only reports. It runs on past unsupported children, so the report covers the
    // sprite's entire first frame, while the second pass stops at the first child it cannot use.
    for (const auto& child : tag.tags) {
        if (child->code >= kSWFTagCodeCount) continue;
        report.tags.set(child->code);
        if (child->code == kEnd || child->code == kShowFrame) break;
        if (auto* place = As<PLACEOBJECT>(*child); place && IsPlaceObject(child->code)) NotePlacement(*place);
        else report.features |= kFeatureDefineSpriteUnsupportedTag;
    }
    for (const auto& child : tag.tags) {
        if (child->code == kEnd || child->code == kShowFrame) return 0;
        auto* place = As<PLACEOBJECT>(*child);
        // Placements stored before this child stay in the sprite, so it is drawn in part; the
        // feature bit was set in the first pass.
        if (!place || !IsPlaceObject(child->code)) return 3;
        // The entry is created by the first placement. A sprite without any has none, and its id
        // is then not taken for a sprite. MakePlacement notes the features again, which is
        // harmless because they are bits.
        sprites[tag.spriteId].push_back(MakePlacement(*place));
    }
    return 0;
}

void SWFLoaderImpl::ExpandSprite(const XVGPlacement& parent, std::vector<int32_t>& path) {
    // The path holds the sprites being expanded right now, not every one seen, so the same sprite
    // may appear twice side by side but not inside itself.
    if (std::find(path.begin(), path.end(), parent.id) != path.end()) {
        report.features |= kFeatureRecursiveSprite;
        return;
    }
    if (static_cast<int32_t>(path.size()) >= ::xvg::swf::kMaxSpriteNesting) {
        report.features |= kFeatureTooManyPlacements;
        return;
    }
    // The id is known to be present, as both callers test it with count, so this lookup inserts
    // nothing.
    const std::vector<XVGPlacement>& children = sprites[parent.id];
    path.push_back(parent.id);
    for (const XVGPlacement& child : children) {
        // Every child visited counts, placed or not: nested sprites cannot
        // multiply the work past the limit either.
        if (++expansionWork_ > kMaxSWFPlacements) {
            report.features |= kFeatureTooManyPlacements;
            break;
        }
        XVGPlacement out = child;
        // A child at depth 2 in a sprite at depth 5 gets 7; the sum is kept to 16 bits.
        out.depth = static_cast<uint16_t>(child.depth + parent.depth);
        out.matrix = Concat(child.matrix, parent.matrix);
        // When the parent has no colour transform the child's own, copied with it, stays in force.
        if (parent.hasColorTransform) {
            out.colorTransform = ColorTransform::Concat(child.colorTransform, parent.colorTransform);
            out.hasColorTransform = true;
        }
        // Passes the combined placement down, so deeper levels build on the matrix, depth and
        // colour worked out so far.
        if (sprites.count(out.id)) ExpandSprite(out, path);
        else AddPlacement(out);
    }
    path.pop_back();
}

// The loader object and its entry points.

SWFLoader::SWFLoader() : AbstractSWFLoader(std::make_unique<SWFLoaderImpl>()) {}
SWFLoader::~SWFLoader() = default;

// The constructor creates a SWFLoaderImpl, which is what makes the unchecked cast valid.
SWFLoaderImpl& SWFLoader::Get() const { return static_cast<SWFLoaderImpl&>(*impl_); }

int32_t SWFLoader::Load(const Path& path) {
    std::unique_ptr<File> file = GetFileSystem().Open(path, kFileRead);
    if (!file) {
        Log(kLogError, kLogTagCore, StringFormat("SWFLoader::Load Could not open %s", path.GetCString()));
        return kSWFLoadFailed;
    }
    // Set before any tag is read, because LoadBitmap builds its cache paths from it.
    Get().name = SWFCacheName(path);
    // The adapter uses the file through a raw pointer; the file outlives it because it is declared
    // first.
    CoreReaderAdapter<File> source(file.get());
    return LoadTags(source);
}

int32_t SWFLoader::Load(Stream& stream) {
    CoreReaderAdapter<Stream> source(&stream);
    return LoadTags(source);
}

// Stops at the first ShowFrame or End tag, which is what counts as a full conversion. If the data
// runs out before that, the result stays at truncated, and whatever was converted remains in the
// output.
int32_t SWFLoader::LoadTags(::xvg::IStreamReader& source) {
    ::xvg::swf::FileReader reader;
    reader.Open(&source);
    const uint8_t compression = reader.GetCompression();
    int32_t result = kSWFLoadTruncated;
    // Any other signature is turned down before a tag is read.
    if (compression != ::xvg::swf::FileReader::kUncompressed && compression != ::xvg::swf::FileReader::kZlib) {
        result = kSWFLoadNotASWF;
    } else {
        for (;;) {
            ::xvg::swf::TagAndBody next = reader.NextTag();
            if (next.tag->code == kEnd || next.tag->code == kShowFrame) {
                result = kSWFLoadConverted;
                break;
            }
            // The end test comes after this call so that the last tag is still loaded. The code is
            // checked above because the tag is moved away here.
            if (Get().LoadTag(std::move(next.tag), std::move(next.body)) == 1) {
                result = kSWFLoadFailed;
                break;
            }
            if (reader.IsEnd()) break;
        }
    }
    reader.Close();
    return result;
}

const SWFUnsupportedReport& SWFLoader::GetUnsupportedReport() const { return Get().report; }
XVGContent& SWFLoader::GetOutput() { return Get().content; }
const XVGContent& SWFLoader::GetOutput() const { return Get().content; }

// Returns true when nothing unsupported was recorded, and logs the reasons otherwise.
bool SWFLoader::LogUnsupported(const SWFUnsupportedReport& report) {
    // The report holds the codes met in the file, supported ones included, so they are masked
    // first.
    const std::bitset<kSWFTagCodeCount> unsupported = report.tags & SWFUnsupportedTags();
    if (unsupported.any()) {
        Log(kLogInfo, kLogTagCore, "SWF has unsupported tags:");
        for (int32_t code = 0; code < kSWFTagCodeCount; ++code)
            if (unsupported.test(static_cast<size_t>(code))) Log(kLogInfo, kLogTagCore, StringFormat("  %s", SWFTagName(code)));
    }
    if (report.features != 0) {
        Log(kLogInfo, kLogTagCore, "SWF has unsupported tag features:");
        // Feature names are looked up by bit number, so bit 3 is tested as 1 << 3 = 8 and named by
        // index 3.
        for (int32_t bit = 0; bit < kSWFFeatureCount; ++bit)
            if (report.features & (1u << bit)) Log(kLogInfo, kLogTagCore, StringFormat("  %s", SWFFeatureName(bit)));
    }
    return unsupported.none() && report.features == 0;
}

}  // namespace zavra::xvg
