/*
 * Turns laid-out text into drawable pieces for each frame: quads textured from the glyph atlas at
 * small screen scales, and glyph outlines as vector shapes at large ones. A layout with glyphs
 * sets scaleFactor_; Update picks the mode from it and the view, then builds or keeps the lists of
 * decorations, visible glyphs and atlas batches. UpdatesAsLast asks beforehand whether Update
 * would change anything, so its tests have to follow those in Update. ClearCaches drops the lists
 * derived from the text, and steady_ is false while a result is only provisional.
 */
#include "entities/TextEntityLocal.h"

#include <algorithm>

#include "foundation/Log.h"
#include "render/scene/Projection.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/Shape2D.h"
#include "render/shapes/ShapeModel.h"
#include "render/caches/VertexBufferCache.h"
#include "render/backend/VertexBufferObject.h"
#include "render/scene/ViewDef.h"
#include "text/Text.h"
#include "text/TextLayout.h"

namespace zavra::render {

namespace {

constexpr uint32_t kVerticesPerQuad = 4;

Matrix4f IdentityMatrix() { return Matrix4::Identity().ToFloat(); }

// A local-unit box and the part of the level texture it shows.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Four corners of the quad, each with the colour, and the two triangles
// (0, 1, 3) and (3, 1, 2) over them.
void AppendQuad(MeshData& mesh, const GlyphQuad& q, const Color& color)
{
    const uint32_t abgr = color.ToABGR();
    const auto byte = [abgr](int shift) { return static_cast<uint8_t>((abgr >> shift) & 0xFFu); };
    const uint8_t r = byte(0), g = byte(8), b = byte(16), a = byte(24);
    const VertexPTC corners[kVerticesPerQuad] = {
        {q.x0, q.y0, q.u0, q.v0, r, g, b, a},
        {q.x0, q.y1, q.u0, q.v1, r, g, b, a},
        {q.x1, q.y1, q.u1, q.v1, r, g, b, a},
        {q.x1, q.y0, q.u1, q.v0, r, g, b, a},
    };
    // Indices are 16-bit and count from the quad's first corner: a second quad starts at 4 and
    // gets 4, 5, 7, 7, 5, 6. A mesh must therefore stay within 65536 vertices, or 16384 quads,
    // which the cap in BuildAtlasBatches has to ensure.
    const auto n = static_cast<uint16_t>(mesh.VertexCount());
    const uint16_t indices[6] = {n, uint16_t(n + 1), uint16_t(n + 3), uint16_t(n + 3), uint16_t(n + 1),
                                 uint16_t(n + 2)};
    const auto* vertexBytes = reinterpret_cast<const uint8_t*>(corners);
    const auto* indexBytes = reinterpret_cast<const uint8_t*>(indices);
    mesh.vertexBytes.insert(mesh.vertexBytes.end(), vertexBytes, vertexBytes + sizeof(corners));
    mesh.indexBytes.insert(mesh.indexBytes.end(), indexBytes, indexBytes + sizeof(indices));
}

MeshData EmptyGlyphMesh()
{
    MeshData mesh;
    // AppendQuad adds raw bytes, so the element sizes have to be set before the counts mean
    // anything.
    mesh.vertexSize = sizeof(VertexPTC);
    mesh.indexSize = sizeof(uint16_t);
    return mesh;
}

// The box a glyph's cell covers in local units, for a glyph whose level
// bitmap is `k` local units per texel.
BoundingBox<float> CellBox(const text::PlacedGlyph& g, const AtlasCell& cell, float k)
{
    // y grows downwards and top is measured up from the baseline. A glyph at (10, 20) with k 0.5,
    // left 2, top 12, width 8 and height 16 covers x 11 to 15 and y 14 to 22.
    return {{g.x + k * float(cell.left), g.y - k * float(cell.top)},
            {g.x + k * float(cell.left + cell.width), g.y + k * float(cell.height - cell.top)}};
}

std::shared_ptr<TextEntityLocal::VectorShapeData> NewShape(const Color& color, const Transform2D& placement)
{
    auto data = std::make_shared<TextEntityLocal::VectorShapeData>();
    data->color = color;
    data->placement = placement;
    data->shape = std::make_shared<ShapeModel>();
    return data;
}

}  // namespace

// ---- records ---------------------------------------------------------------

TextCanvasUniforms TextEntityLocal::VectorShapeData::IdentityCanvasUniforms()
{
    TextCanvasUniforms uniforms;
    const Matrix4f identity = IdentityMatrix();
    std::copy(identity.begin(), identity.end(), uniforms.mvp);
    return uniforms;
}

TextEntityLocal::AtlasBatch::AtlasBatch()
{
    const Matrix4f identity = IdentityMatrix();
    std::copy(identity.begin(), identity.end(), drawParams.mvp);
}

TextEntityLocal::AtlasBatch::~AtlasBatch() { DiscardBuffer(); }

TextEntityLocal::AtlasBatch::AtlasBatch(AtlasBatch&& other) noexcept
    : drawParams(other.drawParams),
      vertexBufferId(other.vertexBufferId),
      textureId(other.textureId),
      indexCount(other.indexCount),
      maxGlyphWidth(other.maxGlyphWidth),
      maxGlyphHeight(other.maxGlyphHeight),
      cacheSlot(other.cacheSlot)
{
    // The id is what owns the buffer: with 0 left behind, the source's destructor discards
    // nothing. Without this, a batch list that grows and moves its elements would empty buffers
    // still in use.
    other.vertexBufferId = 0;
}

TextEntityLocal::AtlasBatch& TextEntityLocal::AtlasBatch::operator=(AtlasBatch&& other) noexcept
{
    if (this != &other) {
        DiscardBuffer();
        drawParams = other.drawParams;
        vertexBufferId = other.vertexBufferId;
        textureId = other.textureId;
        indexCount = other.indexCount;
        maxGlyphWidth = other.maxGlyphWidth;
        maxGlyphHeight = other.maxGlyphHeight;
        cacheSlot = other.cacheSlot;
        other.vertexBufferId = 0;
    }
    return *this;
}

void TextEntityLocal::AtlasBatch::DiscardBuffer()
{
    // A null cache is allowed, as is an id the cache no longer holds.
    VertexBufferCache* cache = ShapeModel::GetVertexBufferCache();
    if (vertexBufferId == 0 || cache == nullptr)
        return;
    if (VertexBufferObject* buffer = cache->Find(vertexBufferId)) {
        buffer->OrphanVertices();
        buffer->OrphanIndices();
    }
    vertexBufferId = 0;
}

// ---- content -----------------------------------------------------------------

TextEntityLocal::TextEntityLocal(SceneLocal* scene) : TextEntity(scene) {}

TextEntityLocal::~TextEntityLocal() { ClearCaches(); }

RendererFontManager* TextEntityLocal::Fonts() const
{
    return GetScene() != nullptr ? GetScene()->GetResources().fonts : nullptr;
}

void TextEntityLocal::ClearCaches()
{
    decorationShapes_.clear();
    visibleGlyphShapes_.clear();
    visibleGlyphs_.clear();
    // The commands a kept render holds point into what is dropped.
    drawn_.render = 0;
    for (BatchList& batches : atlasBatches_)
        batches.clear();
}

void TextEntityLocal::Invalidate()
{
    TextEntity::Invalidate();
    ClearCaches();
}

void TextEntityLocal::SetTextLayout(const Layout& layout)
{
    TextEntity::SetTextLayout(layout);
    const std::vector<text::PlacedGlyph>& glyphs = GetLayout().runs.glyphs;
    if (glyphs.empty())
        return;
    // The largest glyph decides for the whole text, so that one mode and one level serve all its
    // glyphs and the biggest is not drawn from too small a bitmap.
    float largest = glyphs.front().scale;
    for (const text::PlacedGlyph& g : glyphs)
        largest = std::max(largest, g.scale);
    scaleFactor_ = largest;
}

std::optional<text::TextLayout> TextEntityLocal::LayOutText(const Text& text, const CharacterStyleContainer& defaultStyle)
{
    RendererFontManager* fonts = Fonts();
    if (fonts == nullptr) {
        Log(kLogError, "zavra_log:render", "TextEntityLocal::LayOutText: the scene has no fonts");
        return std::nullopt;
    }
    std::optional<text::TextLayout> layout(std::in_place, fonts->GetFontManager(), text, defaultStyle);
    SetText(*layout);
    return layout;
}

void TextEntityLocal::SetStyledText(const Text& text, const CharacterStyleContainer& defaultStyle)
{
    LayOutText(text, defaultStyle);
}

void TextEntityLocal::SetPlainText(const std::string& utf8, const CharacterStyleContainer& style, double width)
{
    const Text text(utf8, style, width);
    LayOutText(text, style);
}

// ---- per frame -----------------------------------------------------------------

float TextEntityLocal::GetScreenScale(const ViewDef& view) const { return ScreenScaleOf(*this, view); }

TextEntityLocal::ViewPlacement TextEntityLocal::PlacementUnder(const ViewDef& view) const
{
    return PlaceUnder(view.viewProjection, GetTransform(), view.viewport);
}

void TextEntityLocal::Update(const ViewDef& view)
{
    steady_ = true;
    if (GetLayout().runs.glyphs.empty())
        return;
    // Decorations depend on the text and not on the view, so they are built once and kept until
    // ClearCaches.
    if (decorationShapes_.empty())
        BuildDecorations();
    // Without font services there are no glyphs to draw, only decorations.
    if (Fonts() == nullptr) {
        vectorMode_ = false;
        // Keeps UpdatesAsLast from settling on this state, so glyphs can appear once there are
        // fonts.
        steady_ = false;
        return;
    }
    const float s = GetScreenScale(view) * scaleFactor_;
    // A factor of 20 at a screen scale of 3 gives 60, and that is tested against the limit.
    // Exactly at the limit the atlas is used.
    vectorMode_ = s > kVectorModeScale;
    if (vectorMode_) {
        BuildVisibleGlyphShapes(view);
        const int lod = ShapeModel::LODForScale(s);
        bool ready = true;
        // The loop goes on after the first glyph without a level, so that the missing ones are all
        // requested in one frame. Whatever level exists counts as ready, not just lod, so a zoom
        // need not wait for a new one.
        for (const std::shared_ptr<VectorShapeData>& glyph : visibleGlyphShapes_) {
            if (!glyph->shape->HasAnyLOD()) {
                glyph->shape->GenerateLODAsync(lod);
                ready = false;
            }
        }
        // Until each glyph in view has a level, the whole text falls back to the atlas in the
        // block below, and steady_ makes the next frame try again.
        vectorMode_ = ready;
        steady_ = ready;
    }
    if (!vectorMode_) {
        const int level = BitmapTextLODForScale(s);
        EnsureAtlasBatches(level);
        atlasLevel_ = level;
    }
}

namespace {

// Asks for every line of the bytes.
void PrefetchBytes(const void* data, size_t size)
{
    // Steps of 64 from an unaligned start can miss the last line: 100 bytes starting 60 into a
    // line touch three lines, the loop reaches the first two, and the extra request for the last
    // byte gets the third. An empty range requests nothing, so the null pointer of an empty vector
    // is allowed.
    const char* bytes = static_cast<const char*>(data);
    for (size_t offset = 0; offset < size; offset += 64)
        __builtin_prefetch(bytes + offset);
    if (size != 0)
        __builtin_prefetch(bytes + size - 1);
}

}  // namespace

// Fetches in steps the memory a redraw will read. A later step reads addresses out of what earlier
// steps asked for, so the steps have to run in ascending order, with time between them for the
// loads to arrive. Out of order they cost time but change no state of the entity.
void TextEntityLocal::PrefetchForRedraw(int step) const
{
    // The batches of the level drawn; not read at step 0, which asks for
    // the fields that name it (reading them there would wait for them).
    const auto batches = [this]() -> const BatchList& {
        return atlasBatches_[static_cast<size_t>(atlasLevel_)];
    };
    // The shapes a redraw visits: the decorations, then the glyphs in
    // vector mode.
    const auto eachShape = [&](auto&& visit) {
        for (const std::shared_ptr<VectorShapeData>& record : decorationShapes_)
            visit(*record);
        if (vectorMode_) {
            for (const std::shared_ptr<VectorShapeData>& record : visibleGlyphShapes_)
                visit(*record);
        }
    };
    // A redraw that finds the shapes' buffers from the record (see
    // DrawnRecord::shapeBuffers) reads none of their models or levels.
    const auto direct = [this] {
        return !drawn_.shapeBuffers.empty() && drawn_.releases == ShapeModel::ReleaseSerial();
    };
    if (step == 0) {
        // The entity's kind, alpha and transform, the runs' bounds and the
        // fields of this class.
        __builtin_prefetch(this);
        PrefetchBytes(&GetTransform(), sizeof(Matrix4));
        __builtin_prefetch(&GetLayout().runs.glyphs);
        const char* first = reinterpret_cast<const char*>(&scaleFactor_);
        // Spans the members from scaleFactor_ to vectorMode_ in declaration order, so a member
        // that redraws read has to be declared between the two to be covered.
        PrefetchBytes(first, size_t(reinterpret_cast<const char*>(&vectorMode_ + 1) - first));
    } else if (step == 1) {
        PrefetchBytes(drawn_.commands.data(), drawn_.commands.size() * sizeof(DrawnCommand));
        PrefetchBytes(drawn_.shapeBuffers.data(), drawn_.shapeBuffers.size() * sizeof(ShapeBuffer));
        PrefetchBytes(decorationShapes_.data(), decorationShapes_.size() * sizeof(ShapeList::value_type));
        if (vectorMode_)
            PrefetchBytes(visibleGlyphShapes_.data(), visibleGlyphShapes_.size() * sizeof(ShapeList::value_type));
        else
            PrefetchBytes(batches().data(), batches().size() * sizeof(AtlasBatch));
    } else if (step == 2) {
        eachShape([](const VectorShapeData& record) { PrefetchBytes(&record, sizeof(VectorShapeData)); });
        VertexBufferCache* cache = ShapeModel::GetVertexBufferCache();
        if (!vectorMode_ && cache != nullptr) {
            for (const AtlasBatch& batch : batches())
                cache->lru.Prefetch(batch.cacheSlot);
        }
        if (cache != nullptr && direct()) {
            for (const ShapeBuffer& buffer : drawn_.shapeBuffers)
                cache->lru.Prefetch(buffer.cacheSlot);
        }
    } else if (direct()) {
        return;
    } else if (step == 3) {
        // The level the last draw drew, which a redraw at that level reads
        // alone; every level before the first draw.
        const int level = drawn_.level;
        eachShape([level](const VectorShapeData& record) {
            if (level >= 0 && level < ShapeModel::kLODCount)
                PrefetchBytes(&record.shape->GetLOD(level), sizeof(ShapeModel::LOD));
            else
                PrefetchBytes(record.shape.get(), sizeof(ShapeModel));
        });
    } else {
        // The level's (or each level's) cache entry for its buffer and its
        // first batch, which a redraw reads for the level it draws.
        VertexBufferCache* cache = ShapeModel::GetVertexBufferCache();
        const int level = drawn_.level;
        const auto prefetchLevel = [cache](const ShapeModel::LOD& lod) {
            if (lod.vertexBufferId == 0)
                return;
            if (cache != nullptr)
                cache->lru.Prefetch(lod.cacheSlot);
            __builtin_prefetch(lod.batches.data());
        };
        eachShape([&](const VectorShapeData& record) {
            if (level >= 0 && level < ShapeModel::kLODCount) {
                prefetchLevel(record.shape->GetLOD(level));
                return;
            }
            for (const ShapeModel::LOD& lod : record.shape->GetLODs())
                prefetchLevel(lod);
        });
    }
}

// Answers whether Update would leave the entity as it is, without rebuilding its lists. placed has
// to come from the same view, because the screen scale is taken from it and the glyphs in view
// from view.
bool TextEntityLocal::UpdatesAsLast(const ViewDef& view, const ViewPlacement& placed)
{
    if (GetLayout().runs.glyphs.empty())
        return true;
    // An unsteady update was a stopgap and has to be repeated even for the same view.
    if (!steady_ || Fonts() == nullptr)
        return false;
    const float s = placed.screenScale * scaleFactor_;
    if ((s > kVectorModeScale) != vectorMode_)
        return false;
    if (!vectorMode_)
        return BitmapTextLODForScale(s) == atlasLevel_ && AtlasBatchesValid(atlasLevel_);
    // The glyphs in view, each with its outline and a level of it, as the
    // last update found them.
    size_t n = 0;
    bool same = true;
    RendererFontManager& fonts = *Fonts();
    const text::GlyphRuns& runs = GetLayout().runs;
    ForEachGlyphInView(view, [&](uint32_t index) {
        if (!same)
            return;
        const text::PlacedGlyph& g = runs.glyphs[index];
        // Skipped just as in BuildVisibleGlyphShapes; counting such a glyph would shift n against
        // the kept list.
        if (!fonts.GetGlyphShape(runs.faces[static_cast<size_t>(g.face)], g.glyph))
            return;
        // The lists are compared position by position. The bound on n comes first, as more glyphs
        // may be in view than before.
        same = n < visibleGlyphs_.size() && visibleGlyphs_[n] == index &&
               visibleGlyphShapes_[n]->shape->HasAnyLOD();
        ++n;
    });
    // Catches glyphs that left the view at the end: with 3, 4, 5 kept and 3, 4 now in view no
    // position differs, but n is 2 against 3.
    return same && n == visibleGlyphs_.size();
}

void TextEntityLocal::BuildDecorations()
{
    const Layout& layout = GetLayout();
    // A NaN alpha counts as visible.
    if (!(layout.background.a == 0.0f)) {
        auto data = NewShape(layout.background, Transform2D(0, 0, 1, 0));
        const BoundingBox<float> b = GetLocalBounds();
        Shape2D& shape = *data->shape->GetShape();
        shape.BeginClosedPath();
        shape.AddRectangle(b.min.x, b.min.y, b.max.x, b.max.y);
        shape.BeginPath();
        decorationShapes_.push_back(std::move(data));
    }
    for (const text::TextBullet& bullet : layout.runs.bullets) {
        auto data = NewShape(Color::FromRGBA(bullet.color), Transform2D(bullet.x, bullet.y, 1, 0));
        Shape2D& shape = *data->shape->GetShape();
        shape.BeginClosedPath();
        // The outline is made about (0, 0), from a start point one radius away round a full turn;
        // the placement above moves it to the bullet.
        shape.MoveTo(0, bullet.radius);
        shape.ArcTo(0, 0, 360);
        shape.BeginPath();
        decorationShapes_.push_back(std::move(data));
    }
    for (const text::TextDecoration& line : layout.runs.decorations) {
        auto data = NewShape(Color::FromRGBA(line.color), Transform2D(0, 0, 1, 0));
        Shape2D& shape = *data->shape->GetShape();
        shape.BeginClosedPath();
        // The bar reaches from y up by the thickness: y 20 and thickness 2 fill 18 to 20.
        shape.MoveTo(line.x, line.y);
        shape.LineTo(line.x + line.width, line.y);
        shape.LineTo(line.x + line.width, line.y - line.thickness);
        shape.LineTo(line.x, line.y - line.thickness);
        shape.BeginPath();
        decorationShapes_.push_back(std::move(data));
    }
}

template <class Visit>
void TextEntityLocal::ForEachGlyphInView(const ViewDef& view, Visit&& visit) const
{
    RendererFontManager& fonts = *Fonts();
    const text::GlyphRuns& runs = GetLayout().runs;
    const BoundingBox<float> visible = InverseTransformBounds(GetTransform(), view.visibleBounds);
    // Local units per texel of level 0, before the glyph's own scale. With a level scale of 32,
    // say, a glyph at scale 16 has texels of 0.5 units.
    const float k0 = 1.0f / GlyphAtlas::kLevelScales[0];
    for (size_t i = 0; i < runs.glyphs.size(); ++i) {
        const text::PlacedGlyph& g = runs.glyphs[i];
        if (g.face < 0 || static_cast<size_t>(g.face) >= runs.faces.size())
            continue;
        // The level 0 cell only supplies the size for the test, whichever mode draws. Asking for
        // it may add it to the atlas.
        const AtlasCell cell = fonts.GetAtlasGlyph(runs.faces[static_cast<size_t>(g.face)], g.glyph, 0);
        if (CellBox(g, cell, g.scale * k0).Intersects(visible))
            visit(static_cast<uint32_t>(i));
    }
}

void TextEntityLocal::BuildVisibleGlyphShapes(const ViewDef& view)
{
    // The two lists are filled together and stay parallel, which UpdatesAsLast relies on when it
    // uses one index for both.
    visibleGlyphShapes_.clear();
    visibleGlyphs_.clear();
    RendererFontManager& fonts = *Fonts();
    const text::GlyphRuns& runs = GetLayout().runs;
    ForEachGlyphInView(view, [&](uint32_t index) {
        const text::PlacedGlyph& g = runs.glyphs[index];
        const std::shared_ptr<ShapeModel>& shape = fonts.GetGlyphShape(runs.faces[static_cast<size_t>(g.face)], g.glyph);
        if (!shape)
            return;
        auto data = std::make_shared<VectorShapeData>();
        // The model is shared with the font manager, so a level generated for a glyph serves each
        // place it appears, and the record adds only colour and placement.
        data->shape = shape;
        data->color = Color::FromRGBA(g.color);
        data->placement = Transform2D(g.x, g.y, g.scale, 0);
        visibleGlyphShapes_.push_back(std::move(data));
        visibleGlyphs_.push_back(index);
    });
}

bool TextEntityLocal::AtlasBatchesValid(int level) const
{
    const GlyphAtlas& atlas = Fonts()->GetAtlas();
    const BatchList& batches = atlasBatches_[static_cast<size_t>(level)];
    VertexBufferCache* cache = ShapeModel::GetVertexBufferCache();
    // An empty list is not valid, since it may just not have been built.
    bool valid = !batches.empty();
    for (const AtlasBatch& batch : batches) {
        if (!valid)
            break;
        // Both halves can fail from outside: the atlas may replace a page's texture, and the cache
        // may no longer hold the buffer.
        valid = atlas.IsPageTexture(level, batch.textureId) && cache != nullptr &&
                cache->Find(batch.vertexBufferId, batch.cacheSlot) != nullptr;
    }
    return valid;
}

// Looks at textures alone, so unlike AtlasBatchesValid it accepts an empty list and batches whose
// buffer is gone, and it copes with missing fonts.
bool TextEntityLocal::BatchesOnAtlasPages(int level) const
{
    if (Fonts() == nullptr)
        return false;
    const GlyphAtlas& atlas = Fonts()->GetAtlas();
    for (const AtlasBatch& batch : atlasBatches_[static_cast<size_t>(level)]) {
        if (!atlas.IsPageTexture(level, batch.textureId))
            return false;
    }
    return true;
}

void TextEntityLocal::EnsureAtlasBatches(int level)
{
    if (AtlasBatchesValid(level))
        return;
    // BuildAtlasBatches appends, so stale batches have to go first; their destructors discard
    // their buffers.
    GetAtlasBatches(level).clear();
    BuildAtlasBatches(level);
    // Batches that cannot be made are made again by every update.
    if (GetAtlasBatches(level).empty())
        steady_ = false;
}

void TextEntityLocal::BuildAtlasBatches(int level)
{
    RendererFontManager& fonts = *Fonts();
    const text::GlyphRuns& runs = GetLayout().runs;
    BatchList& batches = GetAtlasBatches(level);
    VertexBufferCache* cache = ShapeModel::GetVertexBufferCache();
    const float levelScale = GlyphAtlas::kLevelScales[level];

    // Quads gather per page texture, in the order the textures first appear,
    // so a text spread over several pages draws in one batch per page.
    struct Pending {
        uint64_t textureId;
        MeshData mesh;
    };
    std::vector<Pending> pending;
    float maxWidth = 0.0f;
    float maxHeight = 0.0f;
    const auto closeBatch = [&](Pending& open) {
        AtlasBatch batch;
        batch.vertexBufferId = NewVertexBufferId();
        batch.textureId = open.textureId;
        // Counted before the mesh is moved into the cache below.
        batch.indexCount = open.mesh.IndexCount();
        // The largest box over the glyphs placed so far, in whichever batch, so it is not below
        // that of this batch's own glyphs.
        batch.maxGlyphWidth = maxWidth;
        batch.maxGlyphHeight = maxHeight;
        // The renderer gathers the quads into its textured stream from the
        // kept mesh; the GPU stores are filled only for a draw of its own.
        if (cache != nullptr) {
            VertexBufferData data{std::move(open.mesh), kVertexKindPTC};
            data.keepMesh = true;
            data.upload = false;
            cache->Load(batch.vertexBufferId, std::move(data));
        }
        batches.push_back(std::move(batch));
        open.mesh = EmptyGlyphMesh();
    };
    const auto meshFor = [&](uint64_t texture) -> Pending& {
        for (Pending& open : pending)
            if (open.textureId == texture)
                return open;
        // A new entry can move the others, so the returned reference holds only until the next
        // call.
        return pending.emplace_back(Pending{texture, EmptyGlyphMesh()});
    };

    for (const text::PlacedGlyph& g : runs.glyphs) {
        if (g.face < 0 || static_cast<size_t>(g.face) >= runs.faces.size())
            continue;
        // Adding a cell may replace a page's texture or add a page.
        const AtlasCell cell = fonts.GetAtlasGlyph(runs.faces[static_cast<size_t>(g.face)], g.glyph, level);
        if (cell.width == 0 || cell.height == 0)
            continue;
        // Asked for after the cell, so that it is the page's current texture. Quads gathered under
        // one that has since been replaced fail IsPageTexture, and the next check of the batches
        // has them built again.
        const uint64_t texture = fonts.GetAtlasTexture(level, cell.page);
        const auto [textureWidth, textureHeight] = fonts.GetAtlas().GetLevelTextureSize(level, cell.page);
        if (textureWidth <= 0 || textureHeight <= 0)
            continue;
        Pending& open = meshFor(texture);
        // Each quad adds exactly four vertices, so the count lands on the cap and equality is
        // enough.
        if (open.mesh.VertexCount() == kMaxQuadsPerBatch * kVerticesPerQuad)
            closeBatch(open);
        const BoundingBox<float> box = CellBox(g, cell, g.scale / levelScale);
        const float tw = float(textureWidth), th = float(textureHeight);
        // Texture coordinates are fractions of the page: a cell at x 128, 32 wide, in a texture
        // 512 wide runs from 0.25 to 0.3125.
        const GlyphQuad quad{box.min.x, box.min.y, box.max.x, box.max.y,
                             float(cell.x) / tw, float(cell.y) / th,
                             float(cell.x + cell.width) / tw, float(cell.y + cell.height) / th};
        AppendQuad(open.mesh, quad, Color::FromRGBA(g.color));
        maxWidth = std::max(maxWidth, box.max.x - box.min.x);
        maxHeight = std::max(maxHeight, box.max.y - box.min.y);
    }
    // Closes the part-filled batches, in the order their textures first appeared and after those
    // closed when full.
    for (Pending& open : pending)
        if (open.mesh.VertexCount() != 0)
            closeBatch(open);
}

}  // namespace zavra::render
