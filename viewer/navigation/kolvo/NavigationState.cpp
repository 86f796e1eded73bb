/*
 * Writes a navigation state as one line of text, reading its scene objects for their ids, so they
 * must still be alive at that moment.
 */
#include "viewer/navigation/kolvo/NavigationState.h"

#include <ostream>

#include "viewer/scene/ZObject.h"

namespace zavra::viewer::kolvo {

namespace {

// Returns a reference, so the null case needs a string that outlives the call.
const std::string& NavigationStateObjectId(const ZObject* object) {
    static const std::string none = "none";
    return object != nullptr ? object->GetId() : none;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const NavigationState& state) {
    return out << "NavigationState(on_path=" << state.onPath << ", in_flight=" << state.inFlight
               << ", topic=" << NavigationStateObjectId(state.currentTopic)
               << ", focus=" << NavigationStateObjectId(state.focusObject) << ", path=" << state.pathPosition
               << ", " << state.camera << ")";
}

}  // namespace zavra::viewer::kolvo
