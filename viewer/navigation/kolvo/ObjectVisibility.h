#pragma once
// Which scene objects a topic-based document shows for a topic and a path
// position, and how their alphas are brought there. Two rules meet: the
// topic rule (the chain of chapters and pages from the root down to the
// topic is open; a closed chapter shows its covers instead of its content)
// and the action rule (the fade-in and fade-out actions of the path that
// were played before the position have shown or hidden their targets with
// everything inside them; those still to come hold their targets in the
// state before the fade). An object is visible when both rules say so.
//
// The object list and a copy of the path's steps are taken once, when the
// navigation system binds the scene, so a computation asks the scene
// nothing; each computation builds its maps afresh. The objects are not
// owned: the scene outlives this object and is not rebuilt under it.
//
// Threads: the frame thread only.

#include <unordered_map>
#include <utility>
#include <vector>

#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/navigation/kolvo/EagleType.h"

namespace zavra::viewer {

class EntityFades;
class ZObject;

namespace kolvo {

class ObjectVisibility {
public:
    // Reading a missing key yields false.
    using VisibilityMap = std::unordered_map<const ZObject*, bool>;
    // One entry per object of the object list, in that order.
    using Result = std::vector<std::pair<ZObject*, bool>>;

    ObjectVisibility() = default;
    ObjectVisibility(std::vector<ZObject*> objects, std::vector<PresentationPathStep> steps);

    const std::vector<ZObject*>& GetObjects() const { return objects_; }

    // The topic rule; a null topic is the overview.
    VisibilityMap ComputeTopicVisibility(const ZObject* topic) const;
    // The action rule for the position (a step index and the number of the
    // step's actions already played).
    VisibilityMap ComputeActionVisibility(const PathPosition& position) const;
    // Both rules together, for every object of the list.
    Result Compute(const ZObject* topic, const PathPosition& position) const;

private:
    std::vector<ZObject*> objects_;
    std::vector<PresentationPathStep> steps_;
};

// A kind's timing at the path step speed: the delay and the duration each
// divided by the speed and truncated towards zero; a speed that is not
// above 0 leaves them as they are.
EagleTiming ScaleFadeTiming(EagleTiming timing, float pathStepSpeed);

// Brings every object of the result to its alpha (1 shown, 0 hidden): each
// object's running fade is cancelled first, whether or not its alpha must
// change; an object already at its alpha is left there; the others are set
// at once when `instant`, else fade from their alpha now after the delay
// over the duration (milliseconds).
void ApplyVisibility(const ObjectVisibility::Result& result, EntityFades& fades, EagleTiming timing, bool instant);

}  // namespace kolvo
}  // namespace zavra::viewer
