#pragma once
// The set of render entities drawn by one scene render. Entities are created
// and destroyed only through the scene, which owns them; callers keep the
// plain pointers the factories return until they pass them to DestroyEntity.
// Frame thread only.
namespace zavra {
class Path;
}

namespace zavra::render {

class Entity;
class CanvasEntity;
class ImageEntity;
class TextEntity;
class SWFEntity;
class XVGEntity;

class Scene {
public:
    virtual ~Scene() = default;
    // Deletes every entity.
    virtual void Clear() = 0;
    virtual CanvasEntity* CreateCanvasEntity() = 0;
    // Null when the scene has no image manager to show pictures with.
    virtual ImageEntity* CreateImageEntity(const Path& path) = 0;
    virtual TextEntity* CreateTextEntity() = 0;
    virtual SWFEntity* CreateSWFEntity() = 0;
    virtual XVGEntity* CreateXVGEntity() = 0;
    // An entity this scene does not hold is left alone.
    virtual void DestroyEntity(Entity* entity) = 0;
};

}  // namespace zavra::render
