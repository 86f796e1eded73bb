#pragma once
// A position on the presentation path: at step `step`, the first `action`
// actions of that step have been played (0: the step is reached, nothing
// played; the step's action count: all played). (-1, -1) stands for no
// position. It is the value the navigation systems publish to the shell.

#include <cstdint>
#include <iosfwd>

namespace zavra::viewer {

struct PathPosition {
    int32_t step = 0;
    int32_t action = 0;

    PathPosition() = default;
    PathPosition(int32_t step_, int32_t action_) : step(step_), action(action_) {}

    bool operator==(const PathPosition& o) const { return step == o.step && action == o.action; }
    bool operator!=(const PathPosition& o) const { return !(*this == o); }
    // Lexicographic: by step, then by action.
    bool operator<(const PathPosition& o) const { return step < o.step || (step == o.step && action < o.action); }
    bool operator>(const PathPosition& o) const { return o < *this; }
    bool operator<=(const PathPosition& o) const { return !(o < *this); }
    bool operator>=(const PathPosition& o) const { return !(*this < o); }
};

// "(2, 0)".
std::ostream& operator<<(std::ostream& out, const PathPosition& position);

}  // namespace zavra::viewer
