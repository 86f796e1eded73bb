/*
 * Keeps the table that maps an entity kind to the functions that make, attach, draw and check
 * entities of that kind. Canvas and image rows are built in, and RegisterEntityKind adds others or
 * replaces these. The functions cast the entity down unchecked, so a row may only be used with
 * entities of its own kind.
 */
#include "render/scene/EntityKinds.h"

#include <map>

#include "render/Renderer.h"
#include "render/image/ImageModel.h"
#include "render/scene/CanvasEntityLocal.h"
#include "render/scene/Entity.h"
#include "render/scene/ImageEntityLocal.h"
#include "render/scene/SceneLocal.h"
#include "render/shapes/ShapeModel.h"

namespace zavra::render {
namespace {

std::unique_ptr<Entity> CreateCanvas(SceneLocal& scene) { return std::make_unique<CanvasEntityLocal>(&scene); }

void AttachCanvas(Entity& entity) {
    // Invalidate comes first because it releases every level; in the other order it would drop the
    // base levels just asked for.
    entity.Invalidate();
    static_cast<CanvasEntityLocal&>(entity).RequestBaseLODs();
}

void DrawCanvas(Renderer& renderer, Entity& entity, const ViewDef& view) {
    renderer.DrawCanvasEntity(static_cast<CanvasEntityLocal&>(entity), view);
}

bool CanvasReady(Renderer&, Entity& entity, const ViewDef& view) {
    auto& canvas = static_cast<CanvasEntityLocal&>(entity);
    const int lod = ShapeModel::LODForScale(canvas.GetScreenScale(view));
    bool ready = true;
    // Goes on after a shape that is not ready, so that one call asks for the missing levels of all
    // shapes. With level 2 wanted, shapes at 2, 1 and 2 give false; a canvas without shapes is
    // ready.
    for (const std::unique_ptr<ShapeModel>& shape : canvas.GetShapes()) {
        if (shape && Renderer::SelectShapeLOD(*shape, lod).level != lod) ready = false;
    }
    return ready;
}

// Image entities start on the image manager's placeholder model.
std::unique_ptr<Entity> CreateImage(SceneLocal& scene) {
    ImageManager* images = scene.GetResources().images;
    return images != nullptr ? std::make_unique<ImageEntityLocal>(&scene, *images) : nullptr;
}

void AttachImage(Entity& entity) {
    auto& image = static_cast<ImageEntityLocal&>(entity);
    // A picture still loading with the images of this renderer would be
    // reset and loaded again the same way: both show the placeholder until
    // its levels arrive. It goes on loading.
    if (!image.ShowsPlaceholder() && image.GetOwnModel().IsLoadingWithCurrentImages()) return;
    entity.Invalidate();
    image.ReloadOwnModel();
}

void DrawImage(Renderer& renderer, Entity& entity, const ViewDef& view) {
    renderer.DrawImageEntity(static_cast<ImageEntityLocal&>(entity), view);
}

bool RedrawImage(Renderer& renderer, Entity& entity, const ViewDef& view, uint64_t kept) {
    return renderer.RedrawImageEntity(static_cast<ImageEntityLocal&>(entity), view, kept);
}

void PrefetchImageRedraw(const Entity& entity, int step) {
    static_cast<const ImageEntityLocal&>(entity).PrefetchForRedraw(step);
}

bool ImageReady(Renderer&, Entity& entity, const ViewDef& view) {
    auto& image = static_cast<ImageEntityLocal&>(entity);
    ImageModel* model = image.GetCurrentModel();
    if (model == nullptr || model->GetState() != ImageModel::kReady) return false;
    const int32_t wanted = Renderer::WantedImageLevel(image, *model, view);
    // Only the exact level counts: if 2 is wanted and 3 is what can be drawn, the image is not
    // ready yet.
    return Renderer::FindAvailableImageLevel(*model, Renderer::VisibleImageBox(image, view), wanted) == wanted;
}

std::map<int32_t, EntityKindRow>& Rows() {
    // Built on first use, so a registration during static initialisation already finds the
    // built-in rows. Values follow the field order of EntityKindRow, the null third one being
    // update. The canvas row leaves redraw null, so a render that draws a canvas is not kept.
    static std::map<int32_t, EntityKindRow> rows = {
        {EntityKind::Canvas,
         {CreateCanvas, AttachCanvas, nullptr, DrawCanvas, CanvasReady, &Renderer::enableVectorEntities}},
        {EntityKind::Image, {CreateImage, AttachImage, nullptr, DrawImage, ImageReady, &Renderer::enableImageEntities,
                             RedrawImage, PrefetchImageRedraw}},
    };
    return rows;
}

}  // namespace

// Map nodes do not move, so pointers from FindEntityKind survive later insertions; replacing a row
// overwrites it in place, and holders of its pointer see the new functions.
void RegisterEntityKind(int32_t kind, const EntityKindRow& row) { Rows()[kind] = row; }

const EntityKindRow* FindEntityKind(int32_t kind) {
    const auto found = Rows().find(kind);
    return found != Rows().end() ? &found->second : nullptr;
}

}  // namespace zavra::render
