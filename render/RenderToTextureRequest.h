#pragma once
// A set of entities to draw through a view into a 256 x 256 picture that is
// written as a PNG file in the background.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/Path.h"
#include "render/scene/ViewDef.h"

namespace zavra::render {

class Entity;

// Names one request from queuing until its callback has run or it was
// cancelled; never reused. 0 names nothing.
using RenderToTextureHandle = uint64_t;

inline constexpr int32_t kRenderToTextureSize = 256;

struct RenderToTextureRequest {
    // Drawn in this order; the entities stay owned by their scene. A request
    // whose entity leaves its scene first is dropped.
    std::vector<Entity*> entities;
    ViewDef view;  // its viewport becomes (0, 0, 256, 256) when queued
    Path output;
    // True when the file was written, false when it was not.
    std::function<void(bool)> onDone;
    bool rendered = false;
    int32_t jobId = 0;
    RenderToTextureHandle handle = 0;
};

}  // namespace zavra::render
