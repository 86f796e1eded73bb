/*
 * Decides how steps, path jumps, fly-tos and free camera moves change the cursor, the current
 * topic, the focus and the flight data, and has the actions interface move the camera and fade the
 * objects. The states share that data through the machine. A reaction that leaves the work to
 * another state posts an event and then transits, in that order, because transit destroys the
 * reacting state. Quick steps in one direction on the path escalate: the first starts a flight,
 * the second triples its speed, the third jumps to its target, and later ones jump on position by
 * position.
 */
#include "viewer/navigation/kolvo/NavigationSM.h"

#include <algorithm>

#include <boost/statechart/transition.hpp>

#include "viewer/navigation/kolvo/INavigationSystemActions.h"
#include "viewer/navigation/kolvo/NavigationStates.h"
#include "viewer/scene/ZObject.h"

namespace zavra::viewer::kolvo {

// ---------------------------------------------------------------------------
// The machine

NavigationSM::NavigationSM(INavigationSystemActions& actions, const PresentationPath& path)
    : actions_(actions), path_(path), cursor_(path) {}

// The base tears the states down without their exit actions.
NavigationSM::~NavigationSM() = default;

// The initial states are entered even for an empty path, so later events find a state to react,
// but nothing is then asked of the actions. Otherwise the first position is shown with Instant
// fades and an Action camera move; neither reports an end, so the machine starts at rest rather
// than in flight.
void NavigationSM::Start() {
    initiate();
    if (path_.GetStepCount() == 0) {
        return;
    }
    cursor_.SetPosition(PathPosition(0, 0));
    currentTopic_ = GetStepTarget(0);
    SetFocus(GetTopicAt(PathPosition(0, 0)));
    actions_.StartPathFlight(currentTopic_, cursor_.GetPosition(), EagleType::Instant);
    actions_.TransitionToObject(GetFocusObject(), EagleType::Action);
}

void NavigationSM::ProcessEvent(const boost::statechart::event_base& event) {
    if (dispatching_) {
        // Sent from inside a reaction: handled once the transition in
        // progress is complete, as a posted event is.
        post_event(event);
        return;
    }
    // Resets the flag on every way out, also when a reaction throws. A flag left set would make
    // each later event a posted one, with no process_event call to handle it.
    struct DispatchScope {
        bool& flag;
        explicit DispatchScope(bool& f) : flag(f) { flag = true; }
        ~DispatchScope() { flag = false; }
    } scope(dispatching_);
    process_event(event);
}

const char* NavigationSM::GetActiveStateName() const {
    if (terminated()) return "";
    if (state_downcast<const OnPathStopped*>() != nullptr) return "OnPathStopped";
    if (state_downcast<const OnPathInNormalFlight*>() != nullptr) return "OnPathInNormalFlight";
    if (state_downcast<const OnPathInJetFlight*>() != nullptr) return "OnPathInJetFlight";
    if (state_downcast<const OnPathSlideshowMode*>() != nullptr) return "OnPathSlideshowMode";
    if (state_downcast<const OffPathFreeNavigation*>() != nullptr) return "OffPathFreeNavigation";
    if (state_downcast<const OffPathInFlight*>() != nullptr) return "OffPathInFlight";
    return "";
}

// An index outside the path, which includes any index on an empty path, gives null, and the
// actions take a null topic as the overview.
ZObject* NavigationSM::GetStepTarget(int step) const {
    if (step < 0 || step >= path_.GetStepCount()) {
        return nullptr;
    }
    return path_.GetStep(step).GetTarget();
}

// The upper bound for the action is inclusive because it counts the actions already performed: a
// step with 2 actions has the positions 0, 1 and 2.
bool NavigationSM::IsPathPosition(const PathPosition& position) const {
    return position.step >= 0 && position.step < path_.GetStepCount() && position.action >= 0 &&
           position.action <= path_.GetStep(position.step).GetActionCount();
}

ZObject* NavigationSM::GetTopicAt(const PathPosition& position) const {
    if (position.step < 0 || position.step >= path_.GetStepCount()) {
        return nullptr;
    }
    const PresentationPathStep& step = path_.GetStep(position.step);
    // Searches backwards for the last zoom action already performed. With position.action 3 and
    // zoom actions at indexes 0 and 1, it looks at 2, then 1, and returns the target of action 1.
    // With none performed the camera belongs on the step's own target.
    for (int a = std::min(position.action, step.GetActionCount()) - 1; a >= 0; --a) {
        const PresentationPathAction& action = step.GetAction(a);
        if (action.IsZoom()) {
            return action.GetTarget();
        }
    }
    return step.GetTarget();
}

PathPosition NavigationSM::FindPathPosition(const ZObject* object) const {
    if (object == nullptr) {
        return PathPosition(-1, 0);
    }
    const PathPosition& at = cursor_.GetPosition();
    // The current step is searched first, from the current action down, so an object already
    // reached in this step keeps the cursor as close as possible instead of sending it to the
    // first step with that target. Zoom targets of actions not yet performed are not found here.
    for (int a = at.action; a >= 0; --a) {
        if (GetTopicAt(PathPosition(at.step, a)) == object) {
            return PathPosition(at.step, a);
        }
    }
    return PathPosition(path_.FindStep(object), 0);
}

ZObject* NavigationSM::FindPageOrChapter(ZObject* object) {
    for (ZObject* o = object; o != nullptr; o = o->GetParent()) {
        if (o->IsPage() || o->IsChapter()) {
            return o;
        }
    }
    return nullptr;
}

// The order of the tests matters: two null topics count as the same topic, not as a flight to the
// overview. Two different topics under one parent fade as pages, and topics without a parent never
// do, even though their parents would compare equal.
EagleType NavigationSM::ClassifyMove(const ZObject* oldTopic, const ZObject* newTopic, bool forward) {
    if (oldTopic == newTopic) {
        return forward ? EagleType::Action : EagleType::Instant;
    }
    if (oldTopic != nullptr && newTopic != nullptr && oldTopic->HasParent() &&
        oldTopic->GetParent() == newTopic->GetParent()) {
        return EagleType::PageFade;
    }
    return newTopic != nullptr ? EagleType::FlyToTopic : EagleType::FlyToOverview;
}

void NavigationSM::SetFocus(ZObject* object) { focus_.Set(object); }

void NavigationSM::SetFlightTarget(ZObject* object) {
    // At rest the origin is the object the camera leaves. In flight it is kept, except when the
    // flight turns back: flying from A to B and then towards A makes B the origin and A the
    // target.
    if (!inFlight_) {
        flightOrigin_ = GetFocusObject();
    } else if (object == flightOrigin_) {
        flightOrigin_ = flightTarget_;
    }
    flightTarget_ = object;
}

void NavigationSM::BeginFlight(ZObject* target) {
    // The target has to be set first, because SetFlightTarget reads the focus and the in-flight
    // flag that the next two lines overwrite.
    SetFlightTarget(target);
    ClearFocus();
    inFlight_ = true;
}

// Expects the cursor to have moved already and currentTopic_ to hold the old topic still, since
// the fade kind comes from comparing the two. The camera kind is passed separately: a forward step
// within one topic fades as Action (no delay, 280 ms), while the camera kind PageFade still starts
// a flight, whose end notice is needed to leave the in-flight state.
void NavigationSM::PostPathFlight(const PathPosition& previous, EagleType transitionType) {
    const PathPosition position = cursor_.GetPosition();
    ZObject* oldTopic = currentTopic_;
    currentTopic_ = GetStepTarget(position.step);
    const bool forward = position >= previous;
    const EagleType kind = ClassifyMove(oldTopic, currentTopic_, forward);
    post_event(EvStartPathFlight(GetTopicAt(position), forward, static_cast<int>(transitionType),
                                 static_cast<int>(kind)));
}

// ---------------------------------------------------------------------------
// RootState

sc::result RootState::react(const EvRestoreNavigationState& event) {
    // The focus and topic are taken from the record, while the objects are faded to the position
    // the cursor really holds, which may differ from the recorded one.
    NavigationSM& sm = outermost_context();
    const NavigationState& state = event.state;
    sm.SetFocus(state.focusObject);
    sm.currentTopic_ = state.currentTopic;
    // A position the cursor refuses (a path that changed since the state
    // was saved) leaves the cursor where it is.
    const bool positionTaken = sm.cursor_.SetPosition(state.pathPosition);
    sm.actions_.StartPathFlight(sm.currentTopic_, sm.cursor_.GetPosition(), EagleType::Instant);
    // A null focus object means the overview when the record is on the path or in flight. Only a
    // record at rest in free navigation has its own camera applied.
    if (state.focusObject != nullptr || state.inFlight || state.onPath) {
        sm.actions_.TransitionToObject(state.focusObject, EagleType::Action);
    } else {
        sm.actions_.SetCamera(state.camera);
    }
    // The camera has just been placed, which ends any flight that was
    // running: its end will never be reported.
    sm.inFlight_ = false;
    // A record on the path rests the camera on the topic of its position. One
    // that no longer does (its position or its focus object gone from this
    // path) lands off the path instead: the camera is not where the cursor
    // is, and the next step flies back to the cursor rather than doing
    // nothing at the path's end.
    const bool atCursor = positionTaken && state.focusObject == sm.GetTopicAt(sm.cursor_.GetPosition());
    if (state.onPath && atCursor) {
        return transit<OnPath>();
    }
    return transit<OffPath>();
}

// ---------------------------------------------------------------------------
// OnPath

OnPath::OnPath(my_context context) : my_base(context) { outermost_context().onPath_ = true; }

void OnPath::exit() { outermost_context().onPath_ = false; }

sc::result OnPath::react(const EvStep& event) {
    NavigationSM& sm = outermost_context();
    const PathPosition previous = sm.cursor_.GetPosition();
    // The cursor moves before the flight starts. If it refuses, as at either end of the path, the
    // event is dropped and the state stays as it is.
    if (!sm.cursor_.Step(event.forward)) {
        return discard_event();
    }
    sm.PostPathFlight(previous, EagleType::PageFade);
    return transit<OnPathInFlight>();
}

sc::result OnPath::react(const EvGoToPath& event) {
    NavigationSM& sm = outermost_context();
    const PathPosition previous = sm.cursor_.GetPosition();
    if (!sm.cursor_.SetPosition(event.position)) {
        return discard_event();
    }
    sm.PostPathFlight(previous, static_cast<EagleType>(event.flightType));
    return transit<OnPathInFlight>();
}

sc::result OnPath::react(const EvFlyToObject& event) {
    NavigationSM& sm = outermost_context();
    const PathPosition position = sm.FindPathPosition(event.object);
    // A step of -1 means the object is not on the path, or is null for the overview. The event is
    // posted again so that OffPathInFlight starts the flight; an object on the path becomes a path
    // jump handled by this same state.
    if (position.step == -1) {
        post_event(event);
        return transit<OffPathInFlight>();
    }
    post_event(EvGoToPath(position, 1));
    return discard_event();
}

sc::result OnPath::react(const EvFreeNavigation& event) {
    // The camera is not touched here. OffPath applies the move once the machine has left the path,
    // so the cursor keeps its position for the flight back.
    post_event(event);
    return transit<OffPath>();
}

// ---------------------------------------------------------------------------
// OnPathInFlight

sc::result OnPathInFlight::react(const EvStartPathFlight& event) {
    NavigationSM& sm = outermost_context();
    sm.BeginFlight(event.target);
    // Remembered so that a later step can be told apart as a repeat or a reversal of this flight.
    forward = event.forward;
    sm.actions_.TransitionToObject(event.target, static_cast<EagleType>(event.transitionType));
    sm.actions_.StartPathFlight(sm.currentTopic_, sm.cursor_.GetPosition(), static_cast<EagleType>(event.fadeKind));
    return discard_event();
}

sc::result OnPathInFlight::react(const EvFlightEnded&) {
    NavigationSM& sm = outermost_context();
    // The object flown to becomes the focus, which had been null since BeginFlight.
    sm.SetFocus(sm.flightTarget_);
    sm.inFlight_ = false;
    return transit<OnPathStopped>();
}

// ---------------------------------------------------------------------------
// OnPathInNormalFlight

sc::result OnPathInNormalFlight::react(const EvStep& event) {
    NavigationSM& sm = outermost_context();
    OnPathInFlight& flight = context<OnPathInFlight>();
    if (event.forward != flight.forward) {
        // A reversal: the flight turns to the position stepped back to.
        if (!sm.cursor_.Step(event.forward)) {
            return discard_event();
        }
        flight.forward = event.forward;
        // The fades towards the new position start here, but the camera is turned by the
        // EvStartJetFly posted below, which flies to flightTarget_. The target must therefore be
        // updated before that event is handled.
        const PathPosition position = sm.cursor_.GetPosition();
        ZObject* oldTopic = sm.currentTopic_;
        sm.currentTopic_ = sm.GetStepTarget(position.step);
        // Within one topic Action is used for both directions, where ClassifyMove would give
        // Instant for a step back, so the objects fade over 280 ms while the flight turns.
        const EagleType kind = oldTopic == sm.currentTopic_
                                   ? EagleType::Action
                                   : NavigationSM::ClassifyMove(oldTopic, sm.currentTopic_, event.forward);
        sm.SetFlightTarget(sm.GetTopicAt(position));
        sm.ClearFocus();
        sm.actions_.StartPathFlight(sm.currentTopic_, position, kind);
    }
    // The same direction keeps the target and only speeds the flight up.
    post_event(EvStartJetFly());
    return transit<OnPathInJetFlight>();
}

// ---------------------------------------------------------------------------
// OnPathInJetFlight

sc::result OnPathInJetFlight::react(const EvStartJetFly&) {
    NavigationSM& sm = outermost_context();
    // FlyToTopic is chosen for its speed factor of 3. The new flight replaces the running one,
    // whose end is then not reported, so a single end notice follows.
    sm.actions_.TransitionToObject(sm.flightTarget_, EagleType::FlyToTopic);
    return discard_event();
}

sc::result OnPathInJetFlight::react(const EvStep& event) {
    NavigationSM& sm = outermost_context();
    // The cursor steps only on a reversal. A step in the flight's direction leaves it alone,
    // because it already stands at the position being flown to, and the jump simply completes that
    // flight.
    if (event.forward != context<OnPathInFlight>().forward && !sm.cursor_.Step(event.forward)) {
        return discard_event();
    }
    post_event(EvSlideshowJump(event.forward));
    return transit<OnPathSlideshowMode>();
}

// ---------------------------------------------------------------------------
// OnPathSlideshowMode

sc::result OnPathSlideshowMode::react(const EvStep& event) {
    NavigationSM& sm = outermost_context();
    // The direction is compared first so that a reversal does not move the cursor here; the event
    // posted below moves it, and stepping in both places would skip a position.
    if (event.forward == forward && sm.cursor_.Step(event.forward)) {
        post_event(EvSlideshowJump(event.forward));
        return discard_event();
    }
    // A reversal, or the end of the path: the step is taken again from
    // OnPathStopped.
    post_event(event);
    return transit<OnPath>();
}

sc::result OnPathSlideshowMode::react(const EvSlideshowJump& event) {
    NavigationSM& sm = outermost_context();
    // Placing the camera with Action ends any running flight without a notice, so the flag is
    // cleared here by hand. The focus can be set at once, as the camera already rests on its
    // object when the reaction ends.
    sm.inFlight_ = false;
    forward = event.forward;
    const PathPosition position = sm.cursor_.GetPosition();
    sm.SetFocus(sm.GetTopicAt(position));
    sm.currentTopic_ = sm.GetStepTarget(position.step);
    sm.actions_.TransitionToObject(sm.GetFocusObject(), EagleType::Action);
    sm.actions_.StartPathFlight(sm.currentTopic_, position, EagleType::Instant);
    // Each jump restarts the 1200 ms timer, so the slideshow lasts until no step has come for that
    // long.
    sm.actions_.StartSlideshow();
    return discard_event();
}

sc::result OnPathSlideshowMode::react(const EvSlidehowEnded&) { return transit<OnPath>(); }

// ---------------------------------------------------------------------------
// OffPath

sc::result OffPath::react(const EvStep&) {
    // The direction of the step is ignored: both Next and Previous return to the position where
    // the path was left. With the cursor at step 2, action 1, either one flies back to exactly
    // that position.
    NavigationSM& sm = outermost_context();
    const PathPosition position = sm.cursor_.GetPosition();
    if (!sm.IsPathPosition(position)) {
        // An empty path: there is nothing to fly back to.
        return discard_event();
    }
    post_event(EvGoToPath(position, 0));
    return transit<OnPathInFlight>();
}

sc::result OffPath::react(const EvGoToPath& event) {
    if (!outermost_context().IsPathPosition(event.position)) {
        // Refused here rather than after the switch to the path, which would
        // leave the machine on the path with the camera off it.
        return discard_event();
    }
    post_event(event);
    return transit<OnPath>();
}

sc::result OffPath::react(const EvFlyToObject& event) {
    // The object may lie on the path, and the lookup for that is in OnPath, which sends the event
    // on to OffPathInFlight when it finds no position.
    post_event(event);
    return transit<OnPath>();
}

sc::result OffPath::react(const EvFreeNavigation& event) {
    NavigationSM& sm = outermost_context();
    // A freely moved camera rests on no object, and the flight it interrupts will not end
    // normally, so both the focus and the flag are cleared before the move is applied.
    sm.ClearFocus();
    sm.inFlight_ = false;
    if (event.pan) {
        sm.actions_.Pan(*event.pan);
    }
    if (event.rotation) {
        sm.actions_.Rotate(event.rotation->center, event.rotation->angle);
    }
    if (event.zoom) {
        sm.actions_.Zoom(event.zoom->center, event.zoom->size);
    }
    // Entering OffPath anew also leaves OffPathInFlight when the move came during a flight.
    return transit<OffPath>();
}

// ---------------------------------------------------------------------------
// OffPathInFlight

sc::result OffPathInFlight::react(const EvFlyToObject& event) {
    NavigationSM& sm = outermost_context();
    sm.BeginFlight(event.object);
    // The topic is the nearest page or chapter at or above the object, or null for the overview
    // and for objects outside both. The cursor is left where it is, so the objects fade for the
    // old path position and the next step can fly back to it.
    sm.currentTopic_ = NavigationSM::FindPageOrChapter(sm.flightTarget_);
    sm.actions_.TransitionToObject(sm.flightTarget_, EagleType::FlyToOverview);
    // The fade kind follows the topic rather than the camera: with a topic the fades wait 450 ms,
    // without one 250 ms, and both last 300 ms.
    sm.actions_.StartPathFlight(sm.currentTopic_, sm.cursor_.GetPosition(),
                                sm.currentTopic_ != nullptr ? EagleType::FlyToTopic : EagleType::FlyToOverview);
    return discard_event();
}

sc::result OffPathInFlight::react(const EvFlightEnded&) {
    NavigationSM& sm = outermost_context();
    // The machine stays off the path after landing, so the next step returns to the cursor instead
    // of advancing it.
    sm.inFlight_ = false;
    sm.SetFocus(sm.flightTarget_);
    return transit<OffPathFreeNavigation>();
}

}  // namespace zavra::viewer::kolvo
