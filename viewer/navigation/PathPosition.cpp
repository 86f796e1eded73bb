/*
 * Writes a path position as text for streams, step first and then action.
 */
#include "viewer/navigation/PathPosition.h"

#include <ostream>

namespace zavra::viewer {

std::ostream& operator<<(std::ostream& out, const PathPosition& position) {
    return out << "(" << position.step << ", " << position.action << ")";
}

}  // namespace zavra::viewer
