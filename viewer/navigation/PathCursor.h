#pragma once
// Where a navigation system stands on the presentation path, and who hears
// about it: the cursor holds the current PathPosition, moves it by steps or
// jumps, and publishes every change to its observers (the shell's viewer
// bridge among them), each change once.
//
// Positions run, within each step, from action 0 (the step reached) to the
// step's action count (all its actions played), so "next" reaches every
// action of every step, the last action of the last step included.
//
// The path is not owned and outlives the cursor. Frame thread only;
// observers run synchronously inside the operation that moved the cursor.

#include "viewer/Observable.h"
#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/PresentationPath.h"

namespace zavra::viewer {

class PathCursor {
public:
    // At (0, 0) with no observers.
    explicit PathCursor(const PresentationPath& path);
    PathCursor(const PathCursor&) = delete;
    PathCursor& operator=(const PathCursor&) = delete;

    const PathPosition& GetPosition() const { return position_.Get(); }
    int GetStepCount() const { return path_.GetStepCount(); }
    // 0 for an empty path and for a step outside it.
    int GetActionCount(int step) const;

    // The published position; append observers here.
    Observable<PathPosition>& GetObservers() { return position_; }

    // Back to (0, 0), published when that moved the cursor.
    void Reset();
    // Refuses (false, nothing changes) a position outside the path: an
    // empty path, a step outside [0, step count), an action outside
    // [0, that step's action count]. Otherwise true, published when it moved
    // the cursor.
    bool SetPosition(const PathPosition& position);
    // Next when forward, else Previous; false when there is nowhere to go.
    bool Step(bool forward);
    // The next action of the step, or the start of the next step.
    bool Next();
    // The previous action, or the end (all actions played) of the previous
    // step.
    bool Previous();

private:
    const PresentationPath& path_;
    Observable<PathPosition> position_{PathPosition(0, 0)};
};

}  // namespace zavra::viewer
