#pragma once
// The fades of scene entities' alpha as the navigation systems play them:
// an animation player and, per entity, the id of the last fade started for
// it. Every way of changing an entity's alpha through this class first
// cancels the fade that still runs on the entity, so an older fade can never
// overwrite a newer value, whether the new value comes from another fade or
// is set at once.
//
// Entities are not owned; they must outlive their fades (the systems drop
// this object with the scene's other users). Frame thread only.

#include <cstdint>
#include <unordered_map>

#include "viewer/navigation/AnimationPlayer.h"

namespace zavra::viewer {

class SceneEntity;

class EntityFades {
public:
    EntityFades();

    // Cancels the entity's running fade and fades its alpha from its value
    // now to `to` over the duration. Returns the new fade's id.
    int32_t FadeTo(SceneEntity& entity, float to, float durationMs);
    // The same after a wait: the alpha holds still during the wait, then
    // fades from the value it has now.
    int32_t FadeAfter(SceneEntity& entity, float delayMs, float to, float durationMs);
    // Cancels the entity's running fade and sets its alpha at once.
    void SetAlpha(SceneEntity& entity, float alpha);
    // Cancels the entity's running fade, leaving its alpha where it is.
    void Cancel(SceneEntity& entity);

    // Whether a fade started here still runs on the entity.
    bool IsFading(const SceneEntity& entity) const;
    // The id of the last fade started for the entity, 0 when none runs.
    int32_t GetFadeId(const SceneEntity& entity) const;

    // Advances every fade; the number of fades and waits still running.
    void Update(float dtMs) { player_.Update(dtMs); }
    int GetCount() { return player_.GetCount(); }

private:
    int32_t Track(SceneEntity& entity, int32_t id);

    AnimationPlayer player_;
    std::unordered_map<const SceneEntity*, int32_t> ids_;
};

}  // namespace zavra::viewer
