#include "zdom2/runtime/ImplHelperArray.h"


namespace zdom2::ImplHelper {

namespace {

// Refuses an insert position above the count, or a remove position at or
// above it, of the array that the field holds at NOW. Fields that are not
// alive or not arrays are left to the checks that follow; they report
// those.
void CheckEditIndex(const RecordTimeline& field, uint64_t index, ArrayEditKind kind)
{
    if (field.IsFrozen())
        return;
    const XTypeRecord& record = *field.Get(Time::NOW);
    if (record.GetTag() != XTypeTag::ARRAY)
        return;
    CheckArrayPosition(index, static_cast<const XArrayRecord&>(record).elements->size(),
                       kind == ArrayEditKind::INSERT);
}

// Throws what Timeline::Close would throw for closing timeline at t; Close
// changes nothing when it refuses, and refuses exactly these.
void CheckClosable(RecordTimeline& timeline, Time t)
{
    if (timeline.IsFrozen() || timeline.frames.back().start > t)
        timeline.Close(t);
}

} // namespace

ArrayEdit BeginArrayEdit(Time time, const RecordTimeline* field, SessionImpl* session,
                         const std::function<void()>& ensurePresent, uint64_t index, ArrayEditKind kind)
{
    if (time != Time::NOW)
        throw std::runtime_error(kind == ArrayEditKind::INSERT ? "Insert called on frozen array"
                                                               : "Remove() called on frozen array");
    if (session == nullptr || field == nullptr)
        throw std::invalid_argument("array edit: context without session or timeline");
    // A refused position changes nothing, not even in the owner.
    CheckEditIndex(*field, index, kind);
    RunChangeCallback(ensurePresent);

    const shared_ptr<XTypeRecord> current = field->Get(Time::NOW);
    const XArrayRecord& array = CheckXArray(*current);
    // The callback may have changed the owner.
    CheckArrayPosition(index, array.elements->size(), kind == ArrayEditKind::INSERT);
    return ArrayEdit{*session, zdom2::make_shared<RecordTimelineVector>(*array.elements), session->GetNextTime()};
}

RemovedElement TakeRemovedElement(ArrayEdit& edit, uint64_t index)
{
    RemovedElement removed{(*edit.elements)[index], nullptr};
    removed.record = removed.timeline->Get(edit.t - 1);
    CheckClosable(*removed.timeline, edit.t);
    edit.elements->erase(edit.elements->begin() + static_cast<std::ptrdiff_t>(index));
    return removed;
}

void FinishArrayEdit(const ArrayEdit& edit, RecordTimeline& field, const ChangePatchFunction& onChange,
                     const RemovedElement* removed)
{
    const shared_ptr<XTypeRecord> record(new XArrayRecord(edit.elements));
    NewHeadState(&edit.session, field, record, onChange);
    if (removed != nullptr) {
        removed->record->Close(edit.t);
        removed->timeline->Close(edit.t);
    }
}

} // namespace zdom2::ImplHelper
