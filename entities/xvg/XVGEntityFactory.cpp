/*
 * Walks the placements of a converted SWF and makes scene entities from them. Glyph outlines go
 * into the shape cache first, because the text step measures its glyphs there. A placement then
 * either starts an entity or, when merging, joins the canvas of the current run; the Run record
 * carries that canvas from one placement to the next. Only the placement that starts an entity
 * sets its colour transform and depth. The resulting box is gathered on the way or, when merging,
 * measured at the end, once the canvases hold all their shapes.
 */
#include "entities/xvg/XVGEntityFactory.h"

#include <algorithm>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "render/Renderer.h"
#include "render/glyphs/RendererFontManager.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/ImageEntity.h"
#include "render/scene/Projection.h"
#include "render/scene/SWFEntity.h"
#include "render/scene/SceneLocal.h"
#include "render/scene/TextEntity.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::xvg {
namespace {

using render::Entity;
using render::GlyphShapeCache;
using render::Matrix4;

// The scene's own fonts win over the global renderer's. With neither, the result is null, and the
// factory then skips both glyph registration and texts.
GlyphShapeCache* ShapeCacheOf(render::SceneLocal& scene) {
    if (render::RendererFontManager* fonts = scene.GetResources().fonts) return &fonts->GetShapeCache();
    render::Renderer* renderer = render::Renderer::Get();
    return renderer != nullptr ? &renderer->GetRendererFontManager().GetShapeCache() : nullptr;
}

void Warn(const std::string& message) { Log(kLogWarn, kLogTagCore, message); }

// Texts find the SWF's outlines under (converted face, glyph index); an
// entry already there (an earlier conversion's) stays.
void RegisterGlyphs(const XVGContent& content, GlyphShapeCache& cache) {
    for (const auto& [fontId, font] : content.fonts) {
        for (const auto& [glyph, shapeId] : font.glyphs) {
            const render::GlyphKey key(font.face, glyph);
            // A key whose model is null counts as absent and is filled below. A missing outline
            // costs a warning and that one glyph, not the rest of the font.
            if (std::shared_ptr<render::ShapeModel>* found = cache.Find(key); found != nullptr && *found != nullptr)
                continue;
            const auto shape = content.shapes.find(shapeId);
            if (shape == content.shapes.end()) {
                Warn(StringFormat("XVGEntityFactory could not find shape, font:%s codepoint:%d",
                                  font.face.GetFamily(), glyph));
                continue;
            }
            cache.GetOrInsert(key) = std::make_shared<render::ShapeModel>(shape->second.shape);
        }
    }
}

// The canvas being filled and the placement that began it. `start` points into content.placements,
// so that vector must not be reordered or resized while a run is open.
struct Run {
    render::CanvasEntityLocal* canvas = nullptr;
    const XVGPlacement* start = nullptr;
    uint32_t commands = 0;
    uint32_t shapes = 0;
};

bool ContinuesRun(const Run& run, const XVGPlacement& q, bool merge, uint32_t commandLimit) {
    // The limit is compared with the commands already collected, so the shape that crosses it
    // still joins: with a limit of 8191, a run at 8190 takes one more shape of any size and the
    // next shape starts a new canvas. An image or text leaves the canvas null, which also ends the
    // run.
    return merge && run.canvas != nullptr && run.commands < commandLimit && run.start != nullptr &&
           run.start->kind == q.kind && run.start->kind == kXVGPlacementShape &&
           run.start->colorTransform == q.colorTransform;
}

Entity* MakeShape(XVGContent& content, const XVGPlacement& q, render::SceneLocal& scene, bool merge, Run& run) {
    const auto found = content.shapes.find(q.id);
    if (found == content.shapes.end()) {
        Warn(StringFormat("XVGEntityFactory: def ID %d not found", q.id));
        return nullptr;
    }
    render::Shape2D& source = *found->second.shape;
    if (run.canvas == nullptr) {
        run.canvas = static_cast<render::CanvasEntityLocal*>(scene.CreateCanvasEntity());
        if (run.canvas == nullptr) return nullptr;
        run.commands = 0;
        run.shapes = 0;
    }
    render::CanvasEntityLocal* canvas = run.canvas;
    const Rectangle bounds = source.GetBounds();
    // A shape with zero width or height draws nothing here and is not counted, but it does not end
    // a run that already has shapes.
    if (bounds.width != 0.0 && bounds.height != 0.0) {
        if (!merge) {
            canvas->AddShape(found->second.shape);
        } else {
            // The clone is what gets moved to the stage. The definition itself must stay in its
            // own coordinates, since other placements and the glyph cache may use the same shape.
            std::shared_ptr<render::Shape2D> clone = source.Clone();
            const XVGMatrix& m = q.matrix;
            clone->TransformPoints(m[0], m[3], m[2], m[1], m[4], m[5]);
            if (canvas->GetShapes().empty()) {
                canvas->AddShape(std::move(clone));
            } else {
                canvas->GetShapes().back()->GetShape()->Append(*clone);
                // Append changes the shape behind the canvas's back, so the canvas has to be told.
                canvas->Invalidate();
            }
        }
        run.commands += source.GetCommandCount();
        ++run.shapes;
    }
    // True only when the canvas was made for this very placement and got nothing. Resetting the
    // run keeps the next shape from drawing into the destroyed entity.
    if (run.shapes == 0) {
        scene.DestroyEntity(canvas);
        run = Run{};
        return nullptr;
    }
    return canvas;
}

Entity* MakeImage(const XVGContent& content, const XVGPlacement& q, render::SceneLocal& scene) {
    const auto found = content.images.find(q.id);
    if (found == content.images.end()) {
        Warn(StringFormat("XVGEntityFactory: image def ID %d not found", q.id));
        return nullptr;
    }
    render::ImageEntity* image = scene.CreateImageEntity(found->second);
    if (image == nullptr) return nullptr;
    const Vector2<int32_t> size = image->GetImageSize();
    image->SetSize(static_cast<float>(size.x), static_cast<float>(size.y));
    return image;
}

// The glyphs centred on the entity's origin; the text matrix then applies
// after moving them back by the centre.
Entity* MakeText(const XVGContent& content, const XVGPlacement& q, render::SceneLocal& scene,
                 GlyphShapeCache* cache) {
    const auto found = content.texts.find(q.id);
    if (found == content.texts.end()) {
        Warn(StringFormat("XVGEntityFactory: text def ID %d not found", q.id));
        return nullptr;
    }
    const XVGText& text = found->second;
    if (text.runs.glyphs.empty() || cache == nullptr) return nullptr;
    BoundingBox<float> box;
    box.Invalidate();
    for (const text::PlacedGlyph& g : text.runs.glyphs) {
        // Glyphs with a face index out of range or no cached outline are left out of the
        // measurement; if none is left, the box stays empty and no entity is made.
        if (g.face < 0 || static_cast<size_t>(g.face) >= text.runs.faces.size()) continue;
        std::shared_ptr<render::ShapeModel>* model = cache->Find({text.runs.faces[static_cast<size_t>(g.face)], g.glyph});
        if (model == nullptr || *model == nullptr) continue;
        const Rectangle b = (*model)->GetShape()->GetBounds();
        box.ExpandToInclude({static_cast<float>(b.x) * g.scale + g.x, static_cast<float>(b.y) * g.scale + g.y});
        box.ExpandToInclude({static_cast<float>(b.x + b.width) * g.scale + g.x,
                             static_cast<float>(b.y + b.height) * g.scale + g.y});
    }
    if (box.IsEmpty()) return nullptr;
    render::TextEntity::Layout layout;
    layout.runs = text.runs;
    layout.background = Color(0.0f, 0.0f, 0.0f, 0.0f);
    layout.margin = {0.0f, 0.0f};
    const Vector2<float> size = box.GetSize();
    layout.width = size.x;
    layout.height = size.y;
    // A box from (10, 0) to (30, 20) has its centre at (20, 10), so a glyph at x = 10 moves to
    // -10.
    const Vector2<float> centre = {box.min.x + size.x * 0.5f, box.min.y + size.y * 0.5f};
    for (text::PlacedGlyph& g : layout.runs.glyphs) {
        g.x -= centre.x;
        g.y -= centre.y;
    }
    Matrix4 m = ToMatrix4(text.matrix);
    // Puts the centre back through the text matrix. With an x scale of 2 and a translation of 5,
    // m[12] becomes 5 + 20 * 2 = 45; the glyph at -10 lands on 45 - 20 = 25, the same as 10 * 2 +
    // 5.
    m[12] += centre.x * m[0] + centre.y * m[4];
    m[13] += centre.x * m[1] + centre.y * m[5];
    render::TextEntity* entity = scene.CreateTextEntity();
    if (entity == nullptr) return nullptr;
    entity->SetTextLayout(layout);
    entity->SetTransform(m);
    return entity;
}

// An entity that starts a run: its colour transform, its depth above the
// parent and, unless it is a merged canvas (whose shapes are already on the
// stage), the placement's matrix.
void PlaceNew(Entity& entity, const XVGPlacement& q, Entity* parent, bool merge, BoundingBox<float>& bounds) {
    if (q.hasColorTransform) entity.SetColorTransform(q.colorTransform);
    if (parent != nullptr) entity.SetDepthAbove(*parent, q.depth);
    // The canvas may still grow with later shapes, so its bounds are not taken here; the factory
    // measures it after the loop.
    if (merge && entity.GetKind() == render::EntityKind::Canvas) return;
    const Matrix4 p = ToMatrix4(q.matrix);
    // A text entity already carries its text matrix, so the placement is combined with it and does
    // not replace it.
    entity.SetTransform(entity.GetTransform() * p);
    const BoundingBox<float> placed = render::TransformBounds(p, entity.GetLocalBounds());
    bounds.ExpandToInclude(placed.min);
    bounds.ExpandToInclude(placed.max);
}

}  // namespace

// XVGMatrix holds the two scales first and the cross terms after them: x' = m[0] * x + m[3] * y +
// m[4] and y' = m[2] * x + m[1] * y + m[5]. Entries 1 and 2 therefore swap roles on the way into
// the 4 x 4 form.
Matrix4 ToMatrix4(const XVGMatrix& matrix) {
    Matrix4 m;
    m[0] = matrix[0];
    m[1] = matrix[2];
    m[4] = matrix[3];
    m[5] = matrix[1];
    m[12] = matrix[4];
    m[13] = matrix[5];
    return m;
}

XVGEntities XVGEntityFactory(XVGContent& content, Entity* parent, render::SceneLocal& scene, bool merge,
                             uint32_t commandLimit) {
    GlyphShapeCache* cache = ShapeCacheOf(scene);
    if (cache != nullptr) RegisterGlyphs(content, *cache);
    if (merge) {
        // Only neighbours in the list can merge, and later shapes are appended over earlier ones,
        // so the list must be in depth order. The stable sort keeps the order of placements with
        // equal depth.
        std::stable_sort(content.placements.begin(), content.placements.end(),
                         [](const XVGPlacement& a, const XVGPlacement& b) { return a.depth < b.depth; });
    }
    XVGEntities result;
    result.bounds.Invalidate();
    Run run;
    for (const XVGPlacement& q : content.placements) {
        const bool isStart = !ContinuesRun(run, q, merge, commandLimit);
        if (isStart) {
            // Clearing the canvas makes MakeShape create a new one. Without merging this happens
            // for every placement, so each shape gets its own canvas.
            run.canvas = nullptr;
            run.start = &q;
        }
        Entity* entity = nullptr;
        switch (q.kind) {
            case kXVGPlacementShape: entity = MakeShape(content, q, scene, merge, run); break;
            case kXVGPlacementImage: entity = MakeImage(content, q, scene); break;
            case kXVGPlacementText: entity = MakeText(content, q, scene, cache); break;
            default: break;
        }
        // A shape that joined a run returns the canvas that is already in the list; adding it
        // again would list and place it twice.
        if (entity == nullptr || !isStart) continue;
        PlaceNew(*entity, q, parent, merge, result.bounds);
        result.entities.push_back(entity);
    }
    if (merge) {
        result.bounds.Invalidate();
        for (Entity* entity : result.entities) {
            const BoundingBox<float> placed = render::TransformBounds(entity->GetTransform(), entity->GetLocalBounds());
            result.bounds.ExpandToInclude(placed.min);
            result.bounds.ExpandToInclude(placed.max);
        }
    }
    if (result.bounds.IsEmpty()) result.bounds = BoundingBox<float>({0.0f, 0.0f}, {0.0f, 0.0f});
    return result;
}

Entity* CreateLiveSWFEntity(render::SceneLocal& scene, const Path& swf, const Matrix4& transform,
                            const Rectangle& clip, const render::LiveSWFSettings& settings, float alpha) {
    render::SWFEntity* entity = scene.CreateSWFEntity();
    if (entity == nullptr) return nullptr;
    entity->SetSize(settings.width, settings.height);
    if (settings.hasOrigin) entity->SetOrigin(settings.originX, settings.originY);
    // A clip rectangle with no width or no height means no clipping, and the entity keeps its
    // default.
    if (clip.width != 0.0 && clip.height != 0.0)
        entity->SetClipRect(static_cast<float>(clip.x), static_cast<float>(clip.y), static_cast<float>(clip.width),
                            static_cast<float>(clip.height));
    entity->SetTransform(transform);
    entity->SetAlpha(alpha);
    entity->SetForceStatic(settings.forceStatic);
    entity->SetSwf(swf);
    return entity;
}

}  // namespace zavra::xvg
