/*
 * Turns the document's path into the list of steps the viewer navigates, and answers questions
 * about that list. Build converts each document step in order: its target id is looked up in the
 * scene, its sound yields a track id, and its actions are translated one by one. Unreadable
 * entries become placeholders instead of being dropped, so step and action indices stay those of
 * the document. Ids are resolved during Build, so the scene must already hold its objects by then.
 */
#include "viewer/navigation/PresentationPath.h"

#include <algorithm>
#include <ostream>

#include "foundation/Log.h"
#include "foundation/StringFormat.h"
#include "viewer/scene/Scene.h"
#include "viewer/scene/ZObject.h"
#include "zdom2/types/IArrayPathAction.h"
#include "zdom2/types/IArrayPathStep.h"
#include "zdom2/types/IHasTarget.h"
#include "zdom2/types/IMaybeSound.h"
#include "zdom2/types/IPathAction.h"
#include "zdom2/types/IPathStep.h"
#include "zdom2/types/ISound.h"

namespace zavra::viewer {

namespace {

constexpr const char* kMissingStepTarget = "Target of path step points to nonexistent object";
constexpr const char* kUnknownStepType = "Unknown PathStep type";
constexpr const char* kUnknownActionType = "Unknown PathAction type";

// The scene object named by a kind's "target" id, or none.
template <typename Kind>
ZObject* FindTarget(const Kind& kind, const Scene& scene) {
    // The pointer form of the cast gives null for a kind without a target, which then counts as
    // having none.
    const auto* hasTarget = dynamic_cast<const zdom2::IHasTarget*>(&kind);
    if (hasTarget == nullptr) {
        return nullptr;
    }
    return scene.FindById(hasTarget->GetTarget());
}

ZObject* ResolveStepTarget(const zdom2::IPathStep& step, const Scene& scene) {
    switch (step.GetTag()) {
        case zdom2::PathStepTag::FlyToObject: {
            ZObject* target = FindTarget(step, scene);
            // The step is kept without a target after the warning, which leaves it with the same
            // null target as an overview step.
            if (target == nullptr) {
                Log(kLogWarn, kLogTagCore, kMissingStepTarget);
            }
            return target;
        }
        case zdom2::PathStepTag::FlyToOverview:
            return nullptr;
        default:
            Log(kLogWarn, kLogTagCore, kUnknownStepType);
            return nullptr;
    }
}

// The step's sound, or none.
zdom2::shared_ptr<zdom2::ISound> SoundOf(const zdom2::IPathStep& step) {
    zdom2::shared_ptr<zdom2::IMaybeSound> sound = step.GetSound();
    // A sound can be absent in two ways, a null pointer or an empty maybe; both give none.
    if (!sound || !sound->IsJust()) {
        return nullptr;
    }
    return sound->FromJust();
}

// The sound's "onlineAssetId", or empty.
std::string TrackIdOf(const zdom2::ISound* sound) {
    if (sound == nullptr) {
        return {};
    }
    zdom2::shared_ptr<zdom2::IMaybeString> id = sound->GetOnlineAssetId();
    // A missing id and a null maybe both end up as the empty string.
    return id && id->IsJust() ? id->FromJust() : std::string();
}

// Adds exactly one action whatever the tag, so the step's action count matches the document's.
// Unlike a step's target, an action target that is not found is passed on as null without a log
// entry.
void AddAction(PresentationPathStep& step, const zdom2::IPathAction& action, const Scene& scene) {
    switch (action.GetTag()) {
        case zdom2::PathActionTag::FadeInObject:
            step.AddAction(PathActionType::FadeInObject, FindTarget(action, scene));
            return;
        case zdom2::PathActionTag::FadeOutObject:
            step.AddAction(PathActionType::FadeOutObject, FindTarget(action, scene));
            return;
        case zdom2::PathActionTag::ZoomToObject:
            step.AddAction(PathActionType::ZoomToObject, FindTarget(action, scene));
            return;
        case zdom2::PathActionTag::ZoomToOverview:
            step.AddAction(PathActionType::ZoomToOverview, nullptr);
            return;
        case zdom2::PathActionTag::PathActionXConstructor:
            Log(kLogWarn, kLogTagCore, kUnknownActionType);
            // A fade-in without a target holds the place of the unknown action, so the actions
            // after it keep their indices.
            step.AddAction(PathActionType::FadeInObject, nullptr);
            return;
    }
    // Reached only by a tag value outside the cases above, since each of them returns.
    step.AddAction(PathActionType::FadeInObject, nullptr);
}

PresentationPathStep BuildStep(const zdom2::IPathStep& source, const Scene& scene,
                               std::vector<zdom2::shared_ptr<zdom2::ISound>>* stepSounds) {
    PresentationPathStep step(ResolveStepTarget(source, scene));
    zdom2::shared_ptr<zdom2::ISound> sound = SoundOf(source);
    // The track id must be read before the sound is moved into the list below, which leaves this
    // pointer empty.
    step.SetTrackId(TrackIdOf(sound.get()));
    // Only steps with a sound add an entry, so positions in this list are not step indices: sounds
    // on steps 0 and 2 give entries 0 and 1.
    if (stepSounds != nullptr && sound) {
        stepSounds->push_back(std::move(sound));
    }
    zdom2::shared_ptr<zdom2::IArrayPathAction> actions = source.GetActions();
    const uint64_t count = actions ? actions->Size() : 0;
    for (uint64_t i = 0; i < count; ++i) {
        zdom2::shared_ptr<zdom2::IPathAction> action = actions->Get(i);
        if (action) {
            AddAction(step, *action, scene);
        } else {
            step.AddAction(PathActionType::FadeInObject, nullptr);
        }
    }
    return step;
}

}  // namespace

void PresentationPath::Build(const zdom2::IArrayPathStep* steps, const Scene& scene,
                             std::vector<zdom2::shared_ptr<zdom2::ISound>>* stepSounds) {
    // Only the steps are cleared; sounds are appended to whatever the caller's list already holds.
    // A null array leaves the path empty.
    steps_.clear();
    if (steps == nullptr) {
        return;
    }
    const uint64_t count = steps->Size();
    steps_.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
        zdom2::shared_ptr<zdom2::IPathStep> step = steps->Get(i);
        if (step) {
            steps_.push_back(BuildStep(*step, scene, stepSounds));
        } else {
            Log(kLogWarn, kLogTagCore, kUnknownStepType);
            // A step without target or actions stands in for the null entry, so later steps keep
            // their numbers.
            steps_.emplace_back(nullptr);
        }
    }
}

bool PresentationPath::HasNavigableSteps() const {
    // A single step without actions offers only position (0, 0), so there is nowhere to go. One
    // action adds (0, 1), and a second step adds (1, 0).
    return steps_.size() >= 2 || (steps_.size() == 1 && steps_.front().HasActions());
}

// Compares pointers and returns the first match, so an object visited by steps 1 and 4 gives 1. A
// null object finds the first step whose target is null.
int PresentationPath::FindStep(const ZObject* object) const {
    for (size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i].GetTarget() == object) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Looks at the actions only; an object that is just a step's own target does not count.
bool PresentationPath::IsActionTarget(const ZObject* object) const {
    return std::any_of(steps_.begin(), steps_.end(), [object](const PresentationPathStep& step) {
        const auto& actions = step.GetActions();
        return std::any_of(actions.begin(), actions.end(),
                           [object](const PresentationPathAction& action) { return action.GetTarget() == object; });
    });
}

void PresentationPath::Dump(std::ostream& out) const {
    out << "Path:\n" << StringFormat("- Steps: %d\n", GetStepCount());
    // Lists the steps in path order, each with its track id and number of actions; targets are
    // left out.
    for (const PresentationPathStep& step : steps_) {
        out << StringFormat("  step: (track_id_ %s, # of actions %zu\n", step.GetTrackId(),
                            step.GetActions().size());
    }
}

}  // namespace zavra::viewer
