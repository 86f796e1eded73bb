#pragma once
// The state machine that navigates a topic-based ("kolvo") document. The
// navigation controller owns it, starts it and sends it the events of
// NavigationEvents.h; its reactions move a cursor along the presentation
// path, decide where the camera goes and how, and carry that out through the
// navigation system's actions interface.
//
// States (NavigationStates.h): RootState holds OnPath (OnPathStopped,
// OnPathInFlight with OnPathInNormalFlight and OnPathInJetFlight,
// OnPathSlideshowMode) and OffPath (OffPathFreeNavigation,
// OffPathInFlight). A first step starts a normal flight, a second one in the
// same direction speeds it up (jet flight), a third one switches to the
// slideshow, which places the camera at each position at once until the
// slideshow timer runs out. Free navigation and flights to objects off the
// path leave the path; a later step flies back to the cursor.
//
// Event processing (ProcessEvent) returns once the event and every event
// the reactions posted meanwhile have been handled, in the order they were
// posted, each after the transition in progress. An event no active state
// reacts to is dropped; so is every event before Start.
//
// Threads: one thread at a time (the one that drives the kolvo navigation
// system); no locks. Re-entrance: an event sent from inside a reaction (an
// action or an observer that calls back into the machine) is queued and
// handled after the transition in progress, like a posted one.
//
// The actions and the path are not owned and outlive the machine. The focus
// observers and the cursor's observers are owned; destruction runs no exit
// actions.

#include <boost/statechart/state_machine.hpp>

#include "viewer/Observable.h"
#include "viewer/navigation/PathCursor.h"
#include "viewer/navigation/PathPosition.h"
#include "viewer/navigation/PresentationPath.h"
#include "viewer/navigation/kolvo/EagleType.h"

namespace zavra::viewer {
class ZObject;
}

namespace zavra::viewer::kolvo {

class INavigationSystemActions;
struct RootState;
struct OnPath;
struct OnPathInFlight;
struct OnPathInNormalFlight;
struct OnPathInJetFlight;
struct OnPathSlideshowMode;
struct OffPath;
struct OffPathInFlight;

class NavigationSM : public boost::statechart::state_machine<NavigationSM, RootState> {
public:
    // Not started: no state is active.
    NavigationSM(INavigationSystemActions& actions, const PresentationPath& path);
    NavigationSM(const NavigationSM&) = delete;
    NavigationSM& operator=(const NavigationSM&) = delete;
    ~NavigationSM() override;

    // Enters RootState / OnPath / OnPathStopped (a running machine is first
    // terminated, with exit actions). On a path with steps, the cursor goes
    // to (0, 0), the topic and the focus become the first step's, its
    // visibility is set at once and the camera placed on it. Not from
    // inside an action.
    void Start();

    // Handles the event and every event posted meanwhile (see above).
    void ProcessEvent(const boost::statechart::event_base& event);

    bool IsOnPath() const { return onPath_; }
    bool IsInFlight() const { return inFlight_; }
    // The object the camera rests on; null during flights and free
    // navigation.
    ZObject* GetFocusObject() const { return focus_.Get(); }
    // Observers appended here hear each change of the focus object.
    Observable<ZObject*>& GetFocusObjectObservable() { return focus_; }
    // On the path, the target of the step at the cursor; after a flight off
    // the path, the nearest page or chapter around its target.
    ZObject* GetCurrentTopic() const { return currentTopic_; }
    // Where the current run of flights began; a reversal swaps it with the
    // target.
    ZObject* GetFlightOrigin() const { return flightOrigin_; }
    // The object of the current or last flight.
    ZObject* GetFlightTarget() const { return flightTarget_; }
    const PathPosition& GetPathPosition() const { return cursor_.GetPosition(); }
    Observable<PathPosition>& GetPathPositionObservable() { return cursor_.GetObservers(); }
    // The innermost active state's name ("OnPathStopped" ...); empty before
    // Start. For diagnostics.
    const char* GetActiveStateName() const;

    // The object the camera shows at a path position: the target of the last
    // zoom action played at that position, else the step's target. None for a
    // step outside the path.
    ZObject* GetTopicAt(const PathPosition& position) const;
    // Where the object is shown: the latest position of the cursor's step, at
    // or before the cursor, whose topic it is; else (the first step targeting
    // it, 0), the step -1 when none does. (-1, 0) for null.
    PathPosition FindPathPosition(const ZObject* object) const;
    // The object itself or its nearest ancestor that is a page or a chapter;
    // null when there is none.
    static ZObject* FindPageOrChapter(ZObject* object);
    // The fade kind of a move between topics: Action forwards and Instant
    // backwards within one topic, PageFade between siblings, FlyToTopic to
    // another topic, FlyToOverview to none.
    static EagleType ClassifyMove(const ZObject* oldTopic, const ZObject* newTopic, bool forward);

private:
    friend struct RootState;
    friend struct OnPath;
    friend struct OnPathInFlight;
    friend struct OnPathInNormalFlight;
    friend struct OnPathInJetFlight;
    friend struct OnPathSlideshowMode;
    friend struct OffPath;
    friend struct OffPathInFlight;

    // Stores the object and notifies the focus observers when it changed.
    void SetFocus(ZObject* object);
    void ClearFocus() { SetFocus(nullptr); }
    // Starts or continues a run of flights towards the object.
    void SetFlightTarget(ZObject* object);
    // Flight target set as above, focus cleared, in flight.
    void BeginFlight(ZObject* target);
    // After the cursor moved from `previous`: the topic becomes the step's
    // target, and a path flight of the given camera kind is posted.
    void PostPathFlight(const PathPosition& previous, EagleType transitionType);
    // The target of the step, none for a step outside the path.
    ZObject* GetStepTarget(int step) const;
    // Whether the cursor would take the position.
    bool IsPathPosition(const PathPosition& position) const;

    INavigationSystemActions& actions_;
    const PresentationPath& path_;
    bool onPath_ = true;
    bool inFlight_ = false;
    // Declared before the cursor: the cursor and its observers go first.
    Observable<ZObject*> focus_{nullptr};
    ZObject* currentTopic_ = nullptr;
    ZObject* flightOrigin_ = nullptr;
    ZObject* flightTarget_ = nullptr;
    PathCursor cursor_;
    bool dispatching_ = false;
};

}  // namespace zavra::viewer::kolvo
