#include "viewer/navigation/classic/ClassicFadeGroups.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>

#include "viewer/ZavraViewerConfig.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::core {

namespace {

// The fade-in duration forward, the fade-out duration backward, in ms; the
// settings' defaults while the viewer has registered none.
float ConfiguredFadeDuration(bool forward) {
    const std::shared_ptr<ZavraViewerConfig> config = ZavraViewerConfig::Get();
    const ZavraViewerConfig defaults;
    const ZavraViewerConfig& settings = config ? *config : defaults;
    return forward ? settings.fadeInDuration : settings.fadeOutDuration;
}

bool IsFadeIn(const PresentationPathAction& action) {
    return action.GetType() == PathActionType::FadeInObject && action.GetTarget() != nullptr;
}

bool HasView(const ZObject& object) { return object.view != nullptr; }

// `a` without the objects of `b`; both sorted by address.
std::vector<ZObject*> Difference(const std::vector<ZObject*>& a, const std::vector<ZObject*>& b) {
    std::vector<ZObject*> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

}  // namespace

ClassicFadeGroups::ClassicFadeGroups(const PresentationPath& path) : path_(path) {}

void ClassicFadeGroups::Build(const Scene& scene) {
    BuildContainment(scene);
    BuildGroups();
}

void ClassicFadeGroups::BuildContainment(const Scene& scene) {
    containment_ = BuildContainmentMap(scene);
    builtGeometry_.reset();
    if (!scene.HasBoundsChanges()) builtGeometry_ = scene.GetGeometryVersion();
}

void ClassicFadeGroups::BuildGroups() {
    // Owners are found again from the geometry as it is now: an owner kept
    // from an earlier build would shut an object that moved into another
    // frame out of both groups.
    fadeOwners_.clear();
    groups_.clear();
    actionTargets_.clear();
    for (const PresentationPathStep& step : path_.GetSteps()) {
        for (const PresentationPathAction& action : step.GetActions()) {
            if (action.GetTarget() != nullptr) actionTargets_.insert(action.GetTarget());
        }
    }
    for (const PresentationPathStep& step : path_.GetSteps()) {
        for (const PresentationPathAction& action : step.GetActions()) {
            if (IsFadeIn(action)) {
                groups_[action.GetTarget()] = CollectMembers(*action.GetTarget());
            }
        }
    }
}

std::vector<ZObject*> ClassicFadeGroups::ContentsInSceneOrder(const ZObject& object) const {
    const auto& set = containment_.GetContents(&object);
    std::vector<ZObject*> contents(set.begin(), set.end());
    // The exclusions below depend on the order of visits; scene order makes
    // the groups the same on every run.
    std::sort(contents.begin(), contents.end(), [](const ZObject* a, const ZObject* b) {
        if (a->drawOrder != b->drawOrder) return a->drawOrder < b->drawOrder;
        return a->GetId() < b->GetId();
    });
    return contents;
}

ClassicFadeGroups::Members ClassicFadeGroups::CollectMembers(ZObject& target) {
    std::vector<ZObject*> candidates;
    std::unordered_set<const ZObject*> excluded;
    if (target.GetType() == ZObjectType::Group) {
        for (ZObject* child : target.GetChildren()) {
            if (HasView(*child)) candidates.push_back(child);
        }
    } else {
        for (ZObject* object : ContentsInSceneOrder(target)) {
            if (!HasView(*object)) continue;
            candidates.push_back(object);
            if (object == &target || excluded.count(object) != 0) continue;
            ZObject* owner = GetFadeOwner(object);
            if (owner != nullptr && owner != &target) excluded.insert(object);
            if (actionTargets_.count(object) == 0) continue;
            // Another action's target inside this one: it and what it holds
            // belong to its own action, unless already given to a third.
            for (ZObject* inner : containment_.GetContents(object)) {
                ZObject* innerOwner = GetFadeOwner(inner);
                if (innerOwner == nullptr || innerOwner == object) excluded.insert(inner);
            }
            excluded.insert(object);
        }
    }
    std::erase_if(candidates, [&](const ZObject* c) { return excluded.count(c) != 0; });
    for (ZObject* member : candidates) fadeOwners_[member] = &target;
    candidates.push_back(&target);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return candidates;
}

void ClassicFadeGroups::Reset(PathCursor& cursor) {
    if (path_.GetStepCount() == 0) return;
    cursor.Reset();
    shown_.clear();
    // Only group members are hidden: an object inside a fade-in target that
    // no group holds (it lies in another action's target that shows
    // nothing, or has no view) would otherwise never be shown again.
    for (const PresentationPathStep& step : path_.GetSteps()) {
        for (const PresentationPathAction& action : step.GetActions()) {
            if (!IsFadeIn(action)) continue;
            const Members* group = GetGroup(action.GetTarget());
            if (group == nullptr) continue;
            for (ZObject* member : *group) fades_.SetAlpha(*member, 0.0f);
        }
    }
}

void ClassicFadeGroups::Play(const PresentationPathAction& action, bool forward, bool animated) {
    const Members* group = GetGroup(action.GetTarget());
    if (group == nullptr) return;
    shown_[action.GetTarget()] = forward;
    const float alpha = forward ? 1.0f : 0.0f;
    const float duration = animated ? ConfiguredFadeDuration(forward) : 0.0f;
    for (ZObject* member : *group) {
        if (animated) {
            fades_.FadeTo(*member, alpha, duration);
        } else {
            fades_.SetAlpha(*member, alpha);
        }
    }
}

void ClassicFadeGroups::Join(ZObject& object, ZObject& target) {
    auto shown = shown_.find(&target);
    const bool forward = shown != shown_.end() && shown->second;
    const float end = forward ? 1.0f : 0.0f;
    if (!fades_.IsFading(target)) {
        fades_.SetAlpha(object, end);
        return;
    }
    // Joins the target's running fade where it stands.
    fades_.SetAlpha(object, target.alpha);
    fades_.FadeTo(object, end, ConfiguredFadeDuration(forward) * std::fabs(end - target.alpha));
}

void ClassicFadeGroups::OnEntitiesChanged(const Scene& scene, const std::vector<SceneEntity*>& changed) {
    if (changed.empty() || builtGeometry_ == scene.GetGeometryVersion()) return;
    BuildContainment(scene);
    const std::unordered_map<const ZObject*, Members> before = groups_;
    BuildGroups();
    // Every departure first, so that an object moving from one group into
    // another ends with the state of the group it joined.
    std::vector<std::pair<ZObject*, ZObject*>> joined;  // (object, target)
    for (const PresentationPathStep& step : path_.GetSteps()) {
        for (const PresentationPathAction& action : step.GetActions()) {
            if (!IsFadeIn(action)) continue;
            auto old = before.find(action.GetTarget());
            if (old == before.end()) continue;
            const Members& now = groups_.at(action.GetTarget());
            for (ZObject* left : Difference(old->second, now)) {
                const bool inNoGroup = GetFadeOwner(left) == nullptr && GetGroup(left) == nullptr;
                if (inNoGroup) fades_.SetAlpha(*left, 1.0f);
            }
            for (ZObject* added : Difference(now, old->second)) joined.emplace_back(added, action.GetTarget());
        }
    }
    for (const auto& [object, target] : joined) Join(*object, *target);
}

const ClassicFadeGroups::Members* ClassicFadeGroups::GetGroup(const ZObject* target) const {
    if (target == nullptr) return nullptr;
    auto it = groups_.find(target);
    return it == groups_.end() ? nullptr : &it->second;
}

ZObject* ClassicFadeGroups::GetFadeOwner(const ZObject* object) const {
    auto it = fadeOwners_.find(object);
    return it == fadeOwners_.end() ? nullptr : it->second;
}

int32_t ClassicFadeGroups::GetFadeId(const ZObject& object) const { return fades_.GetFadeId(object); }

}  // namespace zavra::viewer::core
