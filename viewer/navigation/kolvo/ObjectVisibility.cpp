#include "viewer/navigation/kolvo/ObjectVisibility.h"

#include <algorithm>
#include <limits>

#include "viewer/navigation/EntityFades.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::kolvo {

namespace {

// Reading a missing key yields false.
bool IsSet(const ObjectVisibility::VisibilityMap& map, const ZObject* object) {
    auto it = map.find(object);
    return it != map.end() && it->second;
}

void SetAll(ObjectVisibility::VisibilityMap& map, const std::vector<ZObject*>& objects, bool visible) {
    for (const ZObject* object : objects) {
        map[object] = visible;
    }
}

// The topic, its parent, and so on up to the root, root first.
std::vector<const ZObject*> ChainFromRoot(const ZObject* topic) {
    std::vector<const ZObject*> chain;
    for (const ZObject* link = topic; link != nullptr; link = link->GetParent()) {
        chain.push_back(link);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// One chain member at `distance` links above the topic opens: a page shows
// all it holds; a chapter shows its child chapters closed (with their
// covers), and all its children when it is the topic itself, while its own
// covers go.
void OpenChainMember(ObjectVisibility::VisibilityMap& map, const ZObject& member, size_t distance) {
    map[&member] = true;
    if (member.IsPage()) {
        SetAll(map, ZObject::GetDescendants(&member), true);
        return;
    }
    if (!member.IsChapter()) {
        return;
    }
    for (const ZObject* child : member.GetChildren()) {
        if (distance == 0 || child->IsChapter()) {
            map[child] = true;
        }
        if (child->IsChapter()) {
            SetAll(map, child->GetCovers(), true);
        }
    }
    SetAll(map, member.GetCovers(), false);
}

// The action rule's state: what the actions so far decided, and the
// shallowest depth at which any action reached each object.
struct ActionState {
    ObjectVisibility::VisibilityMap visible;
    std::unordered_map<const ZObject*, int> depth;

    // A played fade decides; one still to come holds the object in the state
    // before it, unless an action already reached the object at the same
    // depth or closer to its own target.
    void Apply(const ZObject* object, int atDepth, bool fadeIn, bool performed) {
        auto known = depth.find(object);
        if (performed) {
            visible[object] = fadeIn;
        } else if (known == depth.end() || known->second > atDepth) {
            visible[object] = !fadeIn;
        }
        if (known == depth.end()) {
            depth.emplace(object, atDepth);
        } else {
            known->second = std::min(known->second, atDepth);
        }
    }
};

}  // namespace

ObjectVisibility::ObjectVisibility(std::vector<ZObject*> objects, std::vector<PresentationPathStep> steps)
    : objects_(std::move(objects)), steps_(std::move(steps)) {}

ObjectVisibility::VisibilityMap ObjectVisibility::ComputeTopicVisibility(const ZObject* topic) const {
    VisibilityMap map;
    map.reserve(objects_.size());
    if (topic == nullptr) {
        SetAll(map, objects_, true);
        for (const ZObject* chapter : FilterRootChapters(objects_)) {
            SetAll(map, ZObject::GetDescendants(chapter), false);
            SetAll(map, chapter->GetCovers(), true);
        }
        return map;
    }
    SetAll(map, objects_, false);
    const std::vector<const ZObject*> chain = ChainFromRoot(topic);
    for (size_t i = 0; i < chain.size(); ++i) {
        OpenChainMember(map, *chain[i], chain.size() - 1 - i);
    }
    return map;
}

ObjectVisibility::VisibilityMap ObjectVisibility::ComputeActionVisibility(const PathPosition& position) const {
    ActionState state;
    state.visible.reserve(objects_.size());
    SetAll(state.visible, objects_, true);
    for (size_t s = 0; s < steps_.size(); ++s) {
        const std::vector<PresentationPathAction>& actions = steps_[s].GetActions();
        for (size_t a = 0; a < actions.size(); ++a) {
            const PresentationPathAction& action = actions[a];
            const ZObject* target = action.GetTarget();
            if (!action.IsFade() || target == nullptr) {
                continue;
            }
            const PathPosition at(static_cast<int32_t>(s), static_cast<int32_t>(a));
            const bool performed = at < position;
            const bool fadeIn = action.GetType() == PathActionType::FadeInObject;
            state.Apply(target, 0, fadeIn, performed);
            for (const ZObject* inside : ZObject::GetDescendants(target)) {
                state.Apply(inside, ZObject::GetDepthBelow(target, inside), fadeIn, performed);
            }
        }
    }
    return std::move(state.visible);
}

ObjectVisibility::Result ObjectVisibility::Compute(const ZObject* topic, const PathPosition& position) const {
    const VisibilityMap byTopic = ComputeTopicVisibility(topic);
    const VisibilityMap byActions = ComputeActionVisibility(position);
    Result result;
    result.reserve(objects_.size());
    for (ZObject* object : objects_) {
        result.emplace_back(object, IsSet(byTopic, object) && IsSet(byActions, object));
    }
    return result;
}

EagleTiming ScaleFadeTiming(EagleTiming timing, float pathStepSpeed) {
    if (!(pathStepSpeed > 0.0f)) {
        return timing;
    }
    // A speed near zero would stretch a time past what an int holds; such a
    // fade is as good as endless, so it stops at the largest time instead of
    // an undefined conversion.
    const auto scale = [pathStepSpeed](int32_t ms) {
        const float scaled = static_cast<float>(ms) / pathStepSpeed;
        if (!(scaled < static_cast<float>(std::numeric_limits<int32_t>::max()))) {
            return std::numeric_limits<int32_t>::max();
        }
        return static_cast<int32_t>(scaled);
    };
    return {scale(timing.delay), scale(timing.duration)};
}

void ApplyVisibility(const ObjectVisibility::Result& result, EntityFades& fades, EagleTiming timing, bool instant) {
    for (const auto& [object, visible] : result) {
        const float target = visible ? 1.0f : 0.0f;
        fades.Cancel(*object);
        if (object->alpha == target) {
            continue;
        }
        if (instant) {
            fades.SetAlpha(*object, target);
        } else {
            fades.FadeAfter(*object, static_cast<float>(timing.delay), target, static_cast<float>(timing.duration));
        }
    }
}

}  // namespace zavra::viewer::kolvo
