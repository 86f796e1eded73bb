#pragma once
// A render entity playing a SWF movie live or showing its snapshot.
#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "render/scene/Entity.h"

namespace zavra::render {

class SWFEntity : public Entity {
public:
    // Names the SWF file and starts preparing it.
    virtual void SetFile(const Path& path) = 0;
    // The entity's size; its local bounds are that box centred on the origin.
    virtual void SetSize(float width, float height) = 0;
    virtual void SetMovieSize(float width, float height) = 0;
    virtual void SetClipRect(const Rectangle& clip) = 0;
    // Shows the snapshot also for a movie that animates.
    virtual void SetPreferSnapshot(bool prefer) = 0;

protected:
    explicit SWFEntity(SceneLocal* scene) : Entity(EntityKind::SWF, scene) {}
};

}  // namespace zavra::render
