/*
 * Moves a position along the presentation path and publishes it through an observable. The step
 * and action counts are read from the path on each call, so the limits follow the path's present
 * content. Next and Previous walk the same sequence in opposite directions.
 */
#include "viewer/navigation/PathCursor.h"

namespace zavra::viewer {

PathCursor::PathCursor(const PresentationPath& path) : path_(path) {}

int PathCursor::GetActionCount(int step) const {
    if (step < 0 || step >= path_.GetStepCount()) {
        return 0;
    }
    return path_.GetStep(step).GetActionCount();
}

void PathCursor::Reset() { position_.Set(PathPosition(0, 0)); }

bool PathCursor::SetPosition(const PathPosition& p) {
    if (path_.GetStepCount() == 0 || p.step < 0 || p.step >= path_.GetStepCount() || p.action < 0 ||
        p.action > GetActionCount(p.step)) {
        return false;
    }
    position_.Set(p);
    return true;
}

bool PathCursor::Step(bool forward) { return forward ? Next() : Previous(); }

bool PathCursor::Next() {
    const PathPosition at = position_.Get();
    // With two actions in step 0, the walk is (0, 0), (0, 1), (0, 2), (1, 0).
    if (path_.GetStepCount() > 0 && at.action < GetActionCount(at.step)) {
        position_.Set(PathPosition(at.step, at.action + 1));
        return true;
    }
    // On an empty path the limit is -1, so a cursor at step 0 stops here.
    if (at.step >= path_.GetStepCount() - 1) {
        return false;
    }
    position_.Set(PathPosition(at.step + 1, 0));
    return true;
}

bool PathCursor::Previous() {
    const PathPosition at = position_.Get();
    if (at.action > 0) {
        position_.Set(PathPosition(at.step, at.action - 1));
        return true;
    }
    if (at.step < 1) {
        return false;
    }
    // Landing after the last action makes this the reverse of Next: (1, 0) returns to (0, 2).
    const int previous = at.step - 1;
    position_.Set(PathPosition(previous, GetActionCount(previous)));
    return true;
}

}  // namespace zavra::viewer
