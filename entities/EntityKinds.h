#pragma once
// The entity kinds of this layer (text, live SWF, converted SWF) in render's
// entity-kind table (render/scene/EntityKinds.h). The engine registers them
// at start-up, before any scene makes an entity; calling it again changes
// nothing. Frame thread.

namespace zavra::entities {

void RegisterEntityKinds();

}  // namespace zavra::entities
