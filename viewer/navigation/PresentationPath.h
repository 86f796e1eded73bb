#pragma once
// The document's path as the navigation systems walk it: an ordered list of
// steps, each flying the camera to a scene object (or to the overview) and
// carrying actions that are played one by one before the next step (fade an
// object in or out, zoom to an object or to the overview), and the id of the
// step's sound. Built once per opened document from the document's path
// steps, with their target ids resolved to scene objects.
//
// The path points to scene objects it does not own; it lives as long as the
// scene they belong to. Frame thread only.
//
// Failures: a step or an action whose target does not exist, and a kind the
// viewer does not know, keep their place in the path with no target (so
// indices stay those of the document); the unknown kinds and a missing step
// target are logged as warnings.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "zdom2/runtime/SharedPtr.h"

namespace zdom2 {
class IArrayPathStep;
class ISound;
}

namespace zavra::viewer {

class Scene;
class ZObject;

enum class PathActionType : int32_t {
    FadeInObject = 0,
    FadeOutObject = 1,
    ZoomToObject = 2,
    ZoomToOverview = 3,
};

class PresentationPathAction {
public:
    PresentationPathAction(PathActionType type, ZObject* target) : type_(type), target_(target) {}

    PathActionType GetType() const { return type_; }
    void SetType(PathActionType type) { type_ = type; }
    // None for a zoom to the overview and when the document's target does
    // not exist.
    ZObject* GetTarget() const { return target_; }
    bool IsFade() const { return type_ == PathActionType::FadeInObject || type_ == PathActionType::FadeOutObject; }
    bool IsZoom() const { return type_ == PathActionType::ZoomToObject || type_ == PathActionType::ZoomToOverview; }

    bool operator==(const PresentationPathAction& o) const { return type_ == o.type_ && target_ == o.target_; }
    bool operator!=(const PresentationPathAction& o) const { return !(*this == o); }

private:
    PathActionType type_;
    ZObject* target_;
};

class PresentationPathStep {
public:
    explicit PresentationPathStep(ZObject* target) : target_(target) {}
    PresentationPathStep(ZObject* target, std::vector<PresentationPathAction> actions)
        : target_(target), actions_(std::move(actions)) {}

    // None for a flight to the overview and when the target does not exist.
    ZObject* GetTarget() const { return target_; }
    // The step's sound id; empty when it has none.
    std::string GetTrackId() const { return trackId_; }
    void SetTrackId(const std::string& trackId) { trackId_ = trackId; }

    bool HasActions() const { return !actions_.empty(); }
    int GetActionCount() const { return static_cast<int>(actions_.size()); }
    void AddAction(PathActionType type, ZObject* target) { actions_.emplace_back(type, target); }
    // The caller keeps the index below GetActionCount.
    const PresentationPathAction& GetAction(int index) const { return actions_[static_cast<size_t>(index)]; }
    const std::vector<PresentationPathAction>& GetActions() const { return actions_; }

private:
    ZObject* target_;
    std::string trackId_;
    std::vector<PresentationPathAction> actions_;
};

class PresentationPath {
public:
    // Replaces the path by the document's steps (none: an empty path), their
    // target ids looked up in the scene. With `stepSounds`, the sound of
    // every step that has one is appended to it, in path order: the steps
    // are read once for both.
    void Build(const zdom2::IArrayPathStep* steps, const Scene& scene,
               std::vector<zdom2::shared_ptr<zdom2::ISound>>* stepSounds = nullptr);

    int GetStepCount() const { return static_cast<int>(steps_.size()); }
    // The caller keeps the index below GetStepCount.
    const PresentationPathStep& GetStep(int index) const { return steps_[static_cast<size_t>(index)]; }
    const std::vector<PresentationPathStep>& GetSteps() const { return steps_; }

    // Two steps or more, or one step with at least one action.
    bool HasNavigableSteps() const;
    // The index of the first step flying to the object; -1 when none does.
    int FindStep(const ZObject* object) const;
    // Whether any action of any step targets the object.
    bool IsActionTarget(const ZObject* object) const;

    // "Path:", the step count, then one line per step with its track id and
    // action count.
    void Dump(std::ostream& out) const;

private:
    std::vector<PresentationPathStep> steps_;
};

}  // namespace zavra::viewer
