/*
 * Reads and patches an array whose record holds a list of element timelines. An insert or remove
 * never edits that list: it copies it, changes the copy and records it as a new head state, so
 * reads at earlier times keep their old list. An element change goes to the element's own timeline
 * instead and leaves the list alone; its patch climbs back through the callback made in
 * GetMutable, which adds the index and hands it to this array's parent. Checks come before the
 * first change, since closing an element cannot be undone.
 */
#include "zdom2/runtime/XArrayImpl.h"

#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/runtime/XTypeImplFactory.h"

#include <stdexcept>

namespace zdom2 {

XArrayImpl::XArrayImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                       const PatchCallback& callback)
    : XTypeImplBase(XTypeTag::ARRAY, time, timeline, session, callback)
{
}

// The result refers into the record, so the caller must hold the record's pointer for as long as
// it uses the reference.
const XArrayRecord& XArrayImpl::CheckedRecord(const shared_ptr<XTypeRecord>& record) const
{
    if (record->GetTag() != XTypeTag::ARRAY)
        throw std::runtime_error("ImplHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
    return static_cast<const XArrayRecord&>(*record);
}

size_t XArrayImpl::GetSize() const
{
    CheckAlive();
    return CheckedRecord(Record()).elements->size();
}

shared_ptr<const XType> XArrayImpl::Get(int index) const
{
    return FaceOf(GetMutable(index));
}

shared_ptr<XTypeImpl> XArrayImpl::GetMutable(int index) const
{
    CheckAlive();
    const shared_ptr<XTypeRecord> record = Record();
    const auto& elements = *CheckedRecord(record).elements;
    // Only negative values need a test of their own; at() below throws the same exception type for
    // an index past the end.
    if (index < 0)
        throw std::out_of_range("XArrayImpl::GetMutable: index out of range");
    const shared_ptr<RecordTimeline> element = elements.at(static_cast<size_t>(index));

    // Finds the reporting element by its zdomId in the list of the time of
    // its change, wherever it sits by then.
    const shared_ptr<RecordTimeline> array = timeline;
    const PatchCallback parent = patchCallback;
    // Holds copies of the array's timeline and parent callback rather than this view, so an
    // element view may outlive the array view it came from.
    const PatchCallback onElement = [array, parent](int zdomId, Time t,
                                                    shared_ptr<const XTypePatch> patch) -> shared_ptr<ZavraPatch> {
        const shared_ptr<XTypeRecord> atChange = array->Get(t);
        if (atChange->GetTag() != XTypeTag::ARRAY)
            throw std::runtime_error("ImplHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
        const auto& list = *static_cast<const XArrayRecord&>(*atChange).elements;
        // If the view was taken at index 2 and index 0 has since been removed, the list at t has
        // the element at 1, and the patch says 1.
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i]->zdomId == zdomId) {
                const shared_ptr<const XTypePatch> wrapped(new XTypePatchArrayElem(static_cast<int>(i), patch));
                if (!parent)
                    throw std::bad_function_call();
                return parent(array->zdomId, t, wrapped);
            }
        }
        throw std::runtime_error("XArray element's zdomId not found when creating patch");
    };
    return XTypeImplFactory::Create(time, element, session, onElement);
}

ChangePatchFunction XArrayImpl::ArrayPatchFunction(Time t, const shared_ptr<const XTypePatch>& patch) const
{
    const int zdomId = timeline->zdomId;
    const PatchCallback callback = patchCallback;
    // The patch is wrapped only when this function is called, and a missing callback throws only
    // then; the captures are copies, so it does not depend on this view.
    return [callback, zdomId, t, patch]() -> shared_ptr<ZavraPatch> {
        if (!callback)
            throw std::bad_function_call();
        return callback(zdomId, t, patch);
    };
}

bool XArrayImpl::InternalApplyPatch(shared_ptr<const XTypePatch> patch)
{
    // Called for its check alone: a record that is no longer an array throws before a patch is
    // looked at.
    CheckedRecord(Record());
    switch (patch->GetKind()) {
    case XTypePatchKind::ARRAY_REMOVE:
        Remove(static_cast<const XTypePatchArrayRemove&>(*patch).index, patch);
        return true;
    case XTypePatchKind::ARRAY_INSERT: {
        const auto& insert = static_cast<const XTypePatchArrayInsert&>(*patch);
        Insert(insert.index, insert.value, patch);
        return true;
    }
    case XTypePatchKind::ARRAY_ELEM: {
        const auto& elem = static_cast<const XTypePatchArrayElem&>(*patch);
        GetMutable(elem.index)->ApplyPatch(elem.patch);
        return true;
    }
    default:
        return false;
    }
}

namespace {

// What NewHeadState would refuse, checked before anything is closed or made.
void CheckRecordable(const RecordTimeline& timeline, const SessionImpl& session)
{
    if (timeline.IsFrozen())
        throw std::runtime_error("NewHeadState() called with frozen timeline");
    if (timeline.frames.back().start > session.GetTime())
        throw std::runtime_error("NewHeadState() called with out of sync timeline");
}

void CheckLive(Time time)
{
    if (time != Time::NOW)
        throw std::runtime_error("XArrayImpl: insert or remove on a frozen view");
}

} // namespace

void XArrayImpl::Insert(int index, const shared_ptr<const XType>& value, const shared_ptr<const XTypePatch>& patch)
{
    const shared_ptr<XTypeRecord> record = Record();
    const auto& elements = *CheckedRecord(record).elements;
    // An index equal to the size is allowed and appends: with 3 elements, 0 to 3 are valid here
    // but only 0 to 2 in Remove.
    if (index < 0 || static_cast<size_t>(index) > elements.size())
        throw std::runtime_error("XTypePatchArrayInsert index out of bounds");
    if (!value)
        throw std::invalid_argument("XTypePatchArrayInsert without a value");
    CheckLive(time);
    CheckRecordable(*timeline, *session);

    // Must be the time at which NewHeadState records the new list, because the inserted timeline
    // starts at t and the patch reports t.
    const Time t = session->GetNextTime();
    const shared_ptr<RecordTimeline> inserted = MakeXTypeTimeline(*session, t, value);
    auto list = zdom2::make_shared<RecordTimelineVector>(elements);
    list->insert(list->begin() + index, inserted);
    NewHeadState(session, *timeline, shared_ptr<XTypeRecord>(new XArrayRecord(list)), ArrayPatchFunction(t, patch));
}

void XArrayImpl::Remove(int index, const shared_ptr<const XTypePatch>& patch)
{
    const shared_ptr<XTypeRecord> record = Record();
    const auto& elements = *CheckedRecord(record).elements;
    if (index < 0 || static_cast<size_t>(index) >= elements.size())
        throw std::runtime_error("XTypePatchArrayRemove index out of bounds");
    CheckLive(time);
    CheckRecordable(*timeline, *session);

    const Time t = session->GetNextTime();
    const shared_ptr<RecordTimeline> removed = elements[static_cast<size_t>(index)];
    auto list = zdom2::make_shared<RecordTimelineVector>(elements);
    list->erase(list->begin() + index);
    // The new record and the patch function are built before anything is closed, so a failed
    // allocation here leaves the element alive.
    const shared_ptr<XTypeRecord> newRecord(new XArrayRecord(list));
    const ChangePatchFunction onChange = ArrayPatchFunction(t, patch);

    // The value is fetched and closed before its timeline, since Get at Time::NOW throws once the
    // timeline is closed. With t = 7 the element can still be read at 6 through the old list.
    const shared_ptr<XTypeRecord> removedValue = removed->Get(Time::NOW);
    removedValue->Close(t);
    removed->Close(t);
    NewHeadState(session, *timeline, newRecord, onChange);
}

} // namespace zdom2
