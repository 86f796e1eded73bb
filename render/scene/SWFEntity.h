#pragma once
// A render entity playing a SWF movie live or showing its snapshot. The
// creator gives size, origin, clip and the static switch first, then the
// file.
#include "foundation/Path.h"
#include "render/scene/Entity.h"

namespace zavra::render {

class SWFEntity : public Entity {
public:
    // Names the SWF file and starts preparing it.
    virtual void SetSwf(const Path& path) = 0;
    // The size of the content in local units; the local bounds are that box
    // centred on the origin.
    virtual void SetSize(float width, float height) = 0;
    // The top-left corner of the content frame in the movie's pixels.
    virtual void SetOrigin(float x, float y) = 0;
    // A width or height of 0: no clip.
    virtual void SetClipRect(double x, double y, double width, double height) = 0;
    // Treats an animated movie as static (snapshot while small).
    virtual void SetForceStatic(bool forceStatic) = 0;

protected:
    explicit SWFEntity(SceneLocal* scene) : Entity(EntityKind::SWF, scene) {}
};

}  // namespace zavra::render
