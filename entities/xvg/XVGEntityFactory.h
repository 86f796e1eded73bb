#pragma once
// Turns the converted content of one SWF into render entities: canvas
// entities for shapes (consecutive shapes of one colour transform merged
// into one shape of up to `commandLimit` drawing commands), image entities
// for placed bitmaps and text entities whose glyphs are the SWF fonts' own
// outlines, registered first in the glyph-shape cache under the converted
// faces. Also makes the live SWF entity that plays a file the conversion
// cannot show.
//
// Frame thread only: it creates entities in the scene (which owns them) and
// writes the glyph-shape cache. It never fails as a whole: missing
// definitions are logged and skipped; at worst there are no entities and the
// zero box.
#include <cstdint>
#include <vector>

#include "entities/xvg/XVGContent.h"
#include "foundation/BoundingBox.h"
#include "render/scene/Matrix4.h"
#include "render/scene/XVGEntity.h"

namespace zavra::render {
class Entity;
class GlyphShapeCache;
class SceneLocal;
}  // namespace zavra::render

namespace zavra::xvg {

inline constexpr uint32_t kXVGMergeCommandLimit = 8191;

struct XVGEntities {
    BoundingBox<float> bounds;
    std::vector<render::Entity*> entities;  // in creation order; the scene owns them
};

// Entities draw at the parent's depth plus their placement's depth. The
// glyph cache is the scene's fonts' (or the renderer's); without one, texts
// make no entities. May reorder content.placements.
XVGEntities XVGEntityFactory(XVGContent& content, render::Entity* parent, render::SceneLocal& scene, bool merge,
                             uint32_t commandLimit);

// The SWF matrix as a 4 x 4 transform.
render::Matrix4 ToMatrix4(const XVGMatrix& matrix);

render::Entity* CreateLiveSWFEntity(render::SceneLocal& scene, const Path& swf, const render::Matrix4& transform,
                                    const Rectangle& clip, const render::LiveSWFSettings& settings, float alpha);

}  // namespace zavra::xvg
