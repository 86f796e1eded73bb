#pragma once
// Drives a kolvo navigation state machine with short words, so tables of
// cases read as the sequences they stand for:
//   "next", "prev"                 EvStep
//   "goto S A", "goto1 S A"        EvGoToPath to (S, A), flight type 0 or 1
//   "fly ID", "fly none"           EvFlyToObject
//   "pan", "zoom", "rotate", "move" EvFreeNavigation: pan to (10, 20); zoom
//                                  about (1, 2) to 300 x 200; rotate about
//                                  (3, 4) to 45 degrees; all three
//   "flight-ended", "slideshow-ended"
//   "jet", "jump next", "jump prev", "path-flight ID next|prev TYPE KIND"
//                                  the events the machine posts itself
//   "restore-on ID S A"            a record on the path at rest on ID at (S, A),
//                                  ID also its topic
//   "restore-off"                  a record off the path, nothing focused,
//                                  camera (5, 6) 300 x 200
// Object ids are those of the scene given; "none" is null.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "viewer/navigation/kolvo/NavigationEvents.h"
#include "viewer/navigation/kolvo/NavigationSM.h"

namespace zavra::viewer::kolvo::test {

using ObjectLookup = std::function<ZObject*(const std::string&)>;

inline Camera RestoredCamera() { return Camera(Vector2d(5, 6), 0.0f, 300, 200); }

// Hands one event to `send`; an unknown word fails the test.
template <typename Send>
void SendWord(const std::string& word, const ObjectLookup& find, Send&& send) {
    std::istringstream in(word);
    std::string verb;
    in >> verb;
    EvFreeNavigation free;
    if (verb == "next" || verb == "prev") {
        send(EvStep(verb == "next"));
    } else if (verb == "goto" || verb == "goto1") {
        int step = 0;
        int action = 0;
        in >> step >> action;
        send(EvGoToPath(PathPosition(step, action), verb == "goto1" ? 1 : 0));
    } else if (verb == "fly") {
        std::string id;
        in >> id;
        send(EvFlyToObject(find(id)));
    } else if (verb == "pan" || verb == "zoom" || verb == "rotate" || verb == "move") {
        if (verb == "pan" || verb == "move") free.pan = Vector2d(10, 20);
        if (verb == "rotate" || verb == "move") free.rotation = EvFreeNavigation::Rotation{Vector2d(3, 4), 45.0f};
        if (verb == "zoom" || verb == "move") free.zoom = EvFreeNavigation::ZoomPart{Vector2d(1, 2), Vector2d(300, 200)};
        send(free);
    } else if (verb == "flight-ended") {
        send(EvFlightEnded());
    } else if (verb == "slideshow-ended") {
        send(EvSlidehowEnded());
    } else if (verb == "jet") {
        send(EvStartJetFly());
    } else if (verb == "jump") {
        std::string direction;
        in >> direction;
        send(EvSlideshowJump(direction == "next"));
    } else if (verb == "path-flight") {
        std::string id;
        std::string direction;
        int type = 0;
        int kind = 0;
        in >> id >> direction >> type >> kind;
        send(EvStartPathFlight(find(id), direction == "next", type, kind));
    } else if (verb == "restore-on") {
        std::string id;
        NavigationState state;
        in >> id >> state.pathPosition.step >> state.pathPosition.action;
        state.onPath = true;
        state.focusObject = state.currentTopic = find(id);
        send(EvRestoreNavigationState(state));
    } else if (verb == "restore-off") {
        NavigationState state;
        state.camera = RestoredCamera();
        send(EvRestoreNavigationState(state));
    } else {
        ADD_FAILURE() << "unknown word: " << word;
    }
}

inline void Send(NavigationSM& machine, const std::string& word, const ObjectLookup& find) {
    SendWord(word, find, [&machine](const boost::statechart::event_base& event) { machine.ProcessEvent(event); });
}

}  // namespace zavra::viewer::kolvo::test
