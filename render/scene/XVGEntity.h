#pragma once
// A render entity showing a SWF file converted to vector shapes and bitmaps.
#include <array>
#include <cstdint>

#include "foundation/Path.h"
#include "foundation/Rectangle.h"
#include "foundation/Vector2.h"
#include "render/scene/Entity.h"

namespace zavra::render {

class XVGEntity : public Entity {
public:
    // Parameters of a conversion; their meaning belongs to the converter.
    using LoadParams = std::array<int32_t, 5>;

    virtual void SetSize(const Vector2<float>& size) = 0;
    virtual void SetClipRect(const Rectangle& clip) = 0;
    // Cancels a pending load and starts loading and converting the file.
    virtual void Load(const Path& path, const LoadParams& params) = 0;

protected:
    explicit XVGEntity(SceneLocal* scene) : Entity(EntityKind::XVG, scene) {}
};

}  // namespace zavra::render
