/*
 * Puts a provisional value at the session time + 1 and files its patch function in the session
 * under the timeline's zdomId. With the clock at 5, a first call closes the open frame at 6 and
 * appends one starting at 6; a repeat finds start 6 and swaps value and function in place. The
 * clock itself is left alone.
 */
#include "zdom2/runtime/Timeline.h"

#include "zdom2/runtime/XTypeRecord.h"

namespace zdom2 {

void TransientStage(SessionImpl* session, RecordTimeline& timeline, const shared_ptr<XTypeRecord>& value,
                    const ChangePatchFunction& onChange)
{
    if (session == nullptr)
        throw std::invalid_argument("TransientStage: null session");
    auto& last = timeline.frames.back();
    if (last.end != Time::NOW)
        throw std::runtime_error("TransientStage() called with frozen timeline");
    session->CheckClockRoom();
    const Time t1 = session->GetTime() + 1;
    const bool restage = last.start == t1;
    if (!restage && last.start > session->GetTime())
        throw std::runtime_error("TransientStage() called with out of sync timeline");

    // Everything that can throw comes before the first change.
    shared_ptr<XTypeRecord> kept = value;
    ChangePatchFunction callback = onChange;
    if (!restage)
        timeline.frames.reserve(timeline.frames.size() + 1);
    // Adding the map entry can allocate, so it is done while the frames are still untouched; the
    // swap at the end then cannot fail halfway.
    ChangePatchFunction& slot = session->transientStages_[timeline.zdomId];

    if (restage) {
        timeline.frames.back().value.swap(kept); // kept releases the old value
    } else {
        timeline.Close(t1);
        timeline.frames.push_back({std::move(kept), t1, Time::NOW});
    }
    slot.swap(callback);
}

} // namespace zdom2
