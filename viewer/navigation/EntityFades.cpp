/*
 * Keeps one tracked fade per entity by pairing a shared player with a map from entity to fade id.
 * Starting a fade cancels the old id, adds an animation to the player and stores the new id
 * through Track.
 */
#include "viewer/navigation/EntityFades.h"

#include "viewer/scene/SceneEntity.h"

namespace zavra::viewer {

EntityFades::EntityFades() { ids_.max_load_factor(1.0f); }

int32_t EntityFades::Track(SceneEntity& entity, int32_t id) {
    ids_[&entity] = id;
    return id;
}

int32_t EntityFades::FadeTo(SceneEntity& entity, float to, float durationMs) {
    // Must come before Track: the map holds one id per entity, so cancelling afterwards would stop
    // the new fade.
    Cancel(entity);
    return Track(entity, player_.Add(CreateAlphaFadeAnimation(entity, entity.alpha, to, durationMs)));
}

int32_t EntityFades::FadeAfter(SceneEntity& entity, float delayMs, float to, float durationMs) {
    Cancel(entity);
    // The fade's start value is the alpha now: nothing else may change it
    // during the wait without cancelling this fade first.
    WaitThenAnimation sequence(CreateWaitAnimation(delayMs),
                               CreateAlphaFadeAnimation(entity, entity.alpha, to, durationMs));
    return Track(entity, player_.Add(sequence));
}

void EntityFades::SetAlpha(SceneEntity& entity, float alpha) {
    Cancel(entity);
    entity.alpha = alpha;
}

void EntityFades::Cancel(SceneEntity& entity) {
    auto it = ids_.find(&entity);
    if (it == ids_.end()) {
        return;
    }
    player_.Cancel(it->second);
    ids_.erase(it);
}

bool EntityFades::IsFading(const SceneEntity& entity) const { return GetFadeId(entity) != 0; }

int32_t EntityFades::GetFadeId(const SceneEntity& entity) const {
    auto it = ids_.find(&entity);
    // A fade that ends by itself leaves its id in the map, so the player decides whether it still
    // runs.
    if (it == ids_.end() || !player_.IsActive(it->second)) {
        return 0;
    }
    return it->second;
}

}  // namespace zavra::viewer
