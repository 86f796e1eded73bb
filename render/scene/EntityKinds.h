#pragma once
// The table of entity kinds: one row per kind (EntityKind) saying how a scene
// makes an entity of that kind and how the renderer prepares and draws one.
// Render fills the rows of its own kinds, canvas and image, before the first
// lookup; the entities layer registers text, live SWF and converted SWF at
// start-up (entities::RegisterEntityKinds, called by the engine), which also
// registers the movie player the renderer starts. The scene's
// factories and the renderer's drawing read the table, so render never names
// the classes of the layers above it. A kind without a row cannot be made
// (the scene logs and returns null) and is not drawn.
//
// Rows are registered before the first scene exists; lookups come from the
// frame thread.
#include <cstdint>
#include <memory>

namespace zavra::render {

class Entity;
class Renderer;
class SceneLocal;
struct ViewDef;

struct EntityKindRow {
    // Makes an entity of the kind for the scene (not yet added to it); null
    // when the scene lacks what the kind needs.
    std::unique_ptr<Entity> (*create)(SceneLocal& scene) = nullptr;
    // The entity's scene joined a renderer: drop what was made for another
    // one and ask for what the first frame needs. Null: invalidate only.
    void (*attach)(Entity& entity) = nullptr;
    // Right before a draw: brings the entity up to date for the view. May be
    // null.
    void (*update)(Renderer& renderer, Entity& entity, const ViewDef& view) = nullptr;
    // Queues the entity's draw commands and counts it in the frame's
    // statistics. May be null.
    void (*draw)(Renderer& renderer, Entity& entity, const ViewDef& view) = nullptr;
    // For off-screen renders: true when the entity can be drawn at the levels
    // the view wants now (asking for the missing ones). Null: the kind cannot
    // be drawn off-screen.
    bool (*readyFor)(Renderer& renderer, Entity& entity, const ViewDef& view) = nullptr;
    // The renderer's switch for the kind (the debug panel's); null: always on.
    bool Renderer::*enabled = nullptr;
    // For a scene render drawn again from what the renderer kept of it (the
    // same camera or a moved one): true when the entity's draw under the
    // view would queue the very commands its draw for the kept render
    // `kept` queued (Renderer::KeptRenderSerial), having written their
    // matrices for the view and made the lookups the draw makes; false,
    // having asked for nothing, when any decision differs. Null: a render
    // that draws the kind is never kept.
    bool (*redraw)(Renderer& renderer, Entity& entity, const ViewDef& view, uint64_t kept) = nullptr;
    // Asks ahead for what `redraw` reads, one pointer deeper at each step
    // (0 to kRedrawPrefetchSteps - 1): a step's addresses are read from what
    // the step before asked for. May be null.
    void (*prefetchRedraw)(const Entity& entity, int step) = nullptr;
};

constexpr int kRedrawPrefetchSteps = 5;

// Sets or replaces the row of a kind; a row replaced stays at its address.
void RegisterEntityKind(int32_t kind, const EntityKindRow& row);
// The row of the kind, valid for the process; null when none was registered.
const EntityKindRow* FindEntityKind(int32_t kind);

}  // namespace zavra::render
