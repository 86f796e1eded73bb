#include "zdom2/runtime/XTypeImpl.h"

#include "zdom2/mirror/MirrorXType.h"

namespace zdom2 {

shared_ptr<const XType> FaceOf(const shared_ptr<XTypeImpl>& view)
{
    if (!view)
        return nullptr;
    return shared_ptr<const XType>(view, view->AsXType());
}

bool IsTimelineAlive(const RecordTimeline& timeline, Time t)
{
    const auto& last = timeline.frames.back();
    if (t == Time::NOW)
        return last.end == Time::NOW;
    return timeline.frames.front().start <= t && (last.end == Time::NOW || t < last.end);
}

void ReplaceViewValue(const XTypeImpl& view, Time, const shared_ptr<RecordTimeline>& timeline,
                      SessionImpl* session, const PatchCallback& callback, const shared_ptr<const XType>& value)
{
    if (session == nullptr)
        throw std::invalid_argument("UpdateSelf: null session");
    // Read at NOW (fails on a closed timeline) and keep the old record.
    const shared_ptr<XTypeRecord> old = timeline->Get(Time::NOW);
    if (timeline->frames.back().start > session->GetTime())
        throw std::runtime_error("NewHeadState() called with out of sync timeline");
    const Time newTime = session->GetNextTime();
    const Time prevTime = newTime - 1;
    // Taken before the old value's parts are closed: a value that cannot be
    // mirrored, or one that reads the old value (itself, say), finds it
    // intact.
    const shared_ptr<XTypeRecord> newRecord = MirrorXType(*session, newTime, value);
    old->Close(newTime);

    const shared_ptr<RecordTimeline> held = timeline;
    const ChangePatchFunction onChange = [&view, held, session, newTime, prevTime, &callback,
                                          &value]() -> shared_ptr<ZavraPatch> {
        const shared_ptr<XTypeImpl> oldView = view.CreateView(prevTime, held, session, PatchCallback());
        auto pair = zdom2::make_shared<XTypePatchReplace::Pair>(FaceOf(oldView), value);
        const shared_ptr<const XTypePatch> patch(new XTypePatchReplace(pair));
        if (!callback)
            throw std::bad_function_call();
        return callback(held->zdomId, newTime, patch);
    };
    NewHeadState(session, *timeline, newRecord, onChange);
}

} // namespace zdom2
