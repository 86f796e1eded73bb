#pragma once
// What the fade-in actions of a "converted-from-core" path show. A fade-in
// names one target object; playing it fades in that target together with
// what lies inside it on the canvas (a group's children, or a frame's or a
// closed shape's contents by the containment map), except what belongs to
// another action target. This class derives those groups from the path and
// the scene's geometry, hides them all when the path is entered, plays one
// action forward (fade in) or backward (fade out), and repairs the groups
// when scene objects change their bounds.
//
// Visibility is only each object's alpha. Every alpha change goes through
// one EntityFades, so a fade still running on an object never overwrites a
// value set later.
//
// Each object belongs to at most one group: the first fade-in target in path
// order that holds it. Ownership is worked out anew from the current
// geometry at every rebuild, so an object moved from one frame into another
// joins the group of its new frame rather than none at all; and resetting
// hides only objects that some group shows again, so nothing becomes
// transparent for good.
//
// The path and the scene are not owned; the classic navigation system owns
// this object and drops it with the scene. Frame thread only.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "viewer/navigation/ContainmentMap.h"
#include "viewer/navigation/EntityFades.h"

namespace zavra::viewer {

class PathCursor;
class PresentationPath;
class PresentationPathAction;
class Scene;
class SceneEntity;
class ZObject;

namespace core {

class ClassicFadeGroups {
public:
    // A group's members and its target, each once, in address order.
    using Members = std::vector<ZObject*>;

    explicit ClassicFadeGroups(const PresentationPath& path);

    // The containment map of the scene, then the groups over it.
    void Build(const Scene& scene);
    // Hides every group at once and puts the cursor at step 0, action 0;
    // nothing (the cursor untouched) for an empty path.
    void Reset(PathCursor& cursor);
    // Shows (forward) or hides the group of the action's target, at once or
    // over the configured fade-in / fade-out duration. Nothing for an action
    // whose target is no fade-in target.
    void Play(const PresentationPathAction& action, bool forward, bool animated);
    // Rebuilds the map and the groups after objects changed their bounds:
    // an object that left its group becomes opaque, an object that joined
    // one takes that group's state (hidden, shown, or fading like its
    // target). Nothing for an empty list, nor while the scene's geometry is
    // the one the map was built from (a rebuild would find the same).
    void OnEntitiesChanged(const Scene& scene, const std::vector<SceneEntity*>& changed);

    // Advances the running fades; the number still running.
    void Update(float dtMs) { fades_.Update(dtMs); }
    int GetRunningCount() { return fades_.GetCount(); }

    const ContainmentMap& GetContainmentMap() const { return containment_; }
    // The group of a fade-in target; null for any other object.
    const Members* GetGroup(const ZObject* target) const;
    // The fade-in target whose group holds the object, or null.
    ZObject* GetFadeOwner(const ZObject* object) const;
    // The id of the fade running on the object, 0 when none runs.
    int32_t GetFadeId(const ZObject& object) const;

private:
    void BuildGroups();
    Members CollectMembers(ZObject& target);
    std::vector<ZObject*> ContentsInSceneOrder(const ZObject& object) const;
    void Join(ZObject& object, ZObject& target);

    // Builds the map and remembers the scene geometry it was built from.
    void BuildContainment(const Scene& scene);

    const PresentationPath& path_;
    ContainmentMap containment_;
    // The scene's geometry version the map was built from; none when a
    // change was pending then.
    std::optional<uint64_t> builtGeometry_;
    // Targets of any action of any kind, for the exclusion rule.
    std::unordered_set<const ZObject*> actionTargets_;
    std::unordered_map<const ZObject*, ZObject*> fadeOwners_;
    std::unordered_map<const ZObject*, Members> groups_;
    // The direction each group was last played in (absent: hidden, as the
    // reset leaves it).
    std::unordered_map<const ZObject*, bool> shown_;
    EntityFades fades_;
};

}  // namespace core
}  // namespace zavra::viewer
