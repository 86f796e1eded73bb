#pragma once
// The states of the topic-based navigation state machine (NavigationSM.h)
// and the events each one reacts to; the reactions live in NavigationSM.cpp.
// An event a state does not react to goes to the state around it, up to
// RootState, and is dropped when none reacts.
//
//   RootState                  restore
//     OnPath                   step, go to path, fly to object, free navigation
//       OnPathStopped
//       OnPathInFlight         start path flight, flight ended
//         OnPathInNormalFlight step
//         OnPathInJetFlight    start jet fly, step
//       OnPathSlideshowMode    step, slideshow jump, slideshow ended
//     OffPath                  step, go to path, fly to object, free navigation
//       OffPathFreeNavigation
//       OffPathInFlight        fly to object, flight ended
//
// Entering OnPath sets the machine's on-path flag, leaving it clears it; a
// transition made by a reaction of OnPath or RootState to a state inside
// OnPath leaves and re-enters it.

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

#include "viewer/navigation/kolvo/NavigationEvents.h"
#include "viewer/navigation/kolvo/NavigationSM.h"

namespace zavra::viewer::kolvo {

namespace sc = boost::statechart;

struct OnPathStopped;
struct OffPathFreeNavigation;

struct RootState : sc::simple_state<RootState, NavigationSM, OnPath> {
    using reactions = sc::custom_reaction<EvRestoreNavigationState>;
    sc::result react(const EvRestoreNavigationState& event);
};

struct OnPath : sc::state<OnPath, RootState, OnPathStopped> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvStep>, sc::custom_reaction<EvGoToPath>,
                                       sc::custom_reaction<EvFlyToObject>, sc::custom_reaction<EvFreeNavigation>>;
    explicit OnPath(my_context context);
    void exit();
    sc::result react(const EvStep& event);
    sc::result react(const EvGoToPath& event);
    sc::result react(const EvFlyToObject& event);
    sc::result react(const EvFreeNavigation& event);
};

struct OnPathStopped : sc::simple_state<OnPathStopped, OnPath> {};

struct OnPathInFlight : sc::simple_state<OnPathInFlight, OnPath, OnPathInNormalFlight> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvStartPathFlight>, sc::custom_reaction<EvFlightEnded>>;
    sc::result react(const EvStartPathFlight& event);
    sc::result react(const EvFlightEnded& event);
    // The direction of the flight.
    bool forward = true;
};

struct OnPathInNormalFlight : sc::simple_state<OnPathInNormalFlight, OnPathInFlight> {
    using reactions = sc::custom_reaction<EvStep>;
    sc::result react(const EvStep& event);
};

struct OnPathInJetFlight : sc::simple_state<OnPathInJetFlight, OnPathInFlight> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvStartJetFly>, sc::custom_reaction<EvStep>>;
    sc::result react(const EvStartJetFly& event);
    sc::result react(const EvStep& event);
};

struct OnPathSlideshowMode : sc::simple_state<OnPathSlideshowMode, OnPath> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvStep>, sc::custom_reaction<EvSlideshowJump>,
                                       sc::custom_reaction<EvSlidehowEnded>>;
    sc::result react(const EvStep& event);
    sc::result react(const EvSlideshowJump& event);
    sc::result react(const EvSlidehowEnded& event);
    // The direction of the jumps.
    bool forward = true;
};

struct OffPath : sc::simple_state<OffPath, RootState, OffPathFreeNavigation> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvStep>, sc::custom_reaction<EvGoToPath>,
                                       sc::custom_reaction<EvFlyToObject>, sc::custom_reaction<EvFreeNavigation>>;
    sc::result react(const EvStep& event);
    sc::result react(const EvGoToPath& event);
    sc::result react(const EvFlyToObject& event);
    sc::result react(const EvFreeNavigation& event);
};

struct OffPathFreeNavigation : sc::simple_state<OffPathFreeNavigation, OffPath> {};

struct OffPathInFlight : sc::simple_state<OffPathInFlight, OffPath> {
    using reactions = boost::mpl::list<sc::custom_reaction<EvFlyToObject>, sc::custom_reaction<EvFlightEnded>>;
    sc::result react(const EvFlyToObject& event);
    sc::result react(const EvFlightEnded& event);
};

}  // namespace zavra::viewer::kolvo
