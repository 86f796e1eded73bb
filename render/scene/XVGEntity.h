#pragma once
// A render entity showing a SWF file converted to vector shapes and bitmaps
// (entities/XVGEntityLocal), or played live when the conversion cannot
// show it.
#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "render/scene/Entity.h"

namespace zavra::render {

// How a SWF that cannot be converted is played instead: the live entity's
// size, optional origin and static switch.
struct LiveSWFSettings {
    float width = 0.0f;
    float height = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    bool hasOrigin = false;
    bool forceStatic = false;
};

class XVGEntity : public Entity {
public:
    // The content point that maps to the entity's origin; for content built
    // afterwards.
    virtual void SetOrigin(float x, float y) = 0;
    // A clip with a width and a height sends the SWF to live playback.
    virtual void SetSwfClipRect(const Rectangle& clip) = 0;
    // Cancels a pending load and starts converting the file.
    virtual void Load(const Path& swf, const LiveSWFSettings& settings) = 0;

protected:
    explicit XVGEntity(SceneLocal* scene) : Entity(EntityKind::XVG, scene) {}
};

}  // namespace zavra::render
