#pragma once
// A render entity showing one picture file as a width x height rectangle
// centred on its origin, optionally cropped to part of the picture.
#include <cstdint>

#include "foundation/Path.h"
#include "foundation/Vector2.h"
#include "render/scene/Entity.h"

namespace zavra::render {

class ImageEntity : public Entity {
public:
    virtual Path GetImagePath() const = 0;
    // The picture's size in pixels; 1 x 1 before it is known.
    virtual Vector2<int32_t> GetImageSize() const = 0;
    // An empty path shows the placeholder.
    virtual void SetImage(const Path& path) = 0;
    virtual void SetSize(float width, float height) = 0;
    // The part shown, in picture units 0..1, cut to the unit square.
    virtual void SetSourceRect(float x, float y, float width, float height) = 0;

protected:
    explicit ImageEntity(SceneLocal* scene) : Entity(EntityKind::Image, scene) {}
};

}  // namespace zavra::render
