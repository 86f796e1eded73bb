#pragma once

// Field contexts and field-timeline lookup for live objects. A record keeps
// its fields in three sets, looked up in this order: declared fields, then
// the present and then the phantom extension fields of its time. The first
// write through a live object makes a phantom field present ("promotion"),
// one session time per promoted field, outermost first.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeImpl.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace zdom2 {

// Turns a change of one object into the document's patch: from the object's
// own typed patch, or (taking precedence when set) from a generic patch.
template <typename TPatchPtr>
struct CreatePatch {
    std::function<shared_ptr<ZavraPatch>(int, Time, TPatchPtr)> fromTypedPatch;
    PatchCallback fromGenericPatch;
};

// The field context of one live object, shared by the objects made from it.
template <typename TPatch>
struct ImplFields {
    // Writable form.
    ImplFields(const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
               const std::function<void()>& ensurePresent, const CreatePatch<shared_ptr<TPatch>>& patchMakers,
               bool withVanillaFields)
        : timeline(timeline), session(session), ensurePresent(ensurePresent), patchMakers(patchMakers),
          withVanillaFields(withVanillaFields)
    {
    }

    // Read-only form: nothing to promote, no patches, no declared fields in
    // generic field sets.
    ImplFields(const shared_ptr<RecordTimeline>& timeline, SessionImpl* session)
        : timeline(timeline), session(session), withVanillaFields(false)
    {
    }

    shared_ptr<RecordTimeline> timeline;
    SessionImpl* session;
    // Makes the object present in everything that contains it; setters call
    // it before they write. Empty in a read-only context.
    std::function<void()> ensurePresent;
    CreatePatch<shared_ptr<TPatch>> patchMakers;
    bool withVanillaFields;
};

// The appearance of a field as the document's patch, in the two forms the
// callers hold.
using InsertionCallback = std::function<shared_ptr<ZavraPatch>(Time, const std::string&, const shared_ptr<XType>&)>;
using ReadInsertionCallback = std::function<shared_ptr<ZavraPatch>(Time, const std::string&, shared_ptr<const XType>)>;

// Builds the document patch of a whole-value replacement from the times
// before and after it. The live containers pass an empty one.
using UpdateSelfBuilder = std::function<shared_ptr<ZavraPatch>(Time, Time)>;

// A field's timeline with the callback its child context carries.
struct FieldTimelinePair {
    shared_ptr<RecordTimeline> timeline;
    std::function<void()> ensurePresent;
};

namespace ImplHelper {

// The field's timeline for writing, at NOW; a phantom field is promoted
// at the session's next time first. Throws
// "GetFieldTimelineForSet: field <name> not present and not phantom".
shared_ptr<RecordTimeline> GetFieldTimelineForSet(const XFieldsRecord& fields,
                                                  NonVanillaFieldsTimeline& nonVanillaFields, SessionImpl* session,
                                                  const std::string& name, const InsertionCallback& onInsert);

// The field's timeline for a mutable child at time. A phantom field comes
// with a staging callback that promotes it (after the parent's own
// promotion) when a write first needs it. The callback owns shares of
// the maps and timelines it refers to, so it may outlive its caller.
FieldTimelinePair GetXFieldsNonPrimitiveFieldTimeline(
    Time time, const shared_ptr<XFieldsRecord>& fields, const shared_ptr<NonVanillaFieldsTimeline>& nonVanillaFields,
    const std::string& name, SessionImpl* session, const ReadInsertionCallback& onInsert,
    const std::function<void()>& parentEnsurePresent);

// The field's timeline at time: the declared fields, then the present and
// then the phantom extension fields; null when none has the name. The
// pointer stays valid while the map that holds it lives.
const shared_ptr<RecordTimeline>* FindFieldTimeline(Time time, const XFieldsRecord& fields,
                                                   const NonVanillaFieldsTimeline& nonVanillaFields,
                                                   const std::string& name);

// The field's timeline for reading at time; never promotes. The
// reference stays valid while the map that holds it lives.
const shared_ptr<RecordTimeline>& GetXFieldsNonPrimitiveFieldTimelineReadOnly(
    Time time, const XFieldsRecord& fields, const NonVanillaFieldsTimeline& nonVanillaFields, const std::string& name);

// The record of an array at a time, checked. Throws
// "ImplHelper::CheckXArray: GetTag() != XTypeTag::ARRAY" for any other kind.
const XArrayRecord& CheckXArray(const XTypeRecord& record);

// The record of a sum-type value, checked. Throws
// "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR".
const XConstructorRecord& CheckXConstructor(const XTypeRecord& record);

// Runs a context's change callback (or a data value's change hook), or
// throws std::bad_function_call for an empty one (a read-only view).
void RunChangeCallback(const std::function<void()>& ensurePresent);

// Refuses (std::out_of_range) an insert position above size, or a remove
// position at or above it, of an array of size elements.
void CheckArrayPosition(uint64_t index, uint64_t size, bool inserting);

// Refuses (std::invalid_argument) the context of a live view, named
// className in the message, that lacks its timeline or session.
template <typename TPatch>
void CheckLiveFields(const shared_ptr<ImplFields<TPatch>>& fields, const char* className)
{
    if (!fields || !fields->timeline || fields->session == nullptr)
        throw std::invalid_argument(std::string(className) + ": context without timeline or session");
}

// The time at which InternalFreeze pins a view of the live view at time:
// the session's time after pending stages are flushed, so the frozen view
// shows what the live view shows now. A frozen view throws
// "InternalFreeze() called on frozen <className> with zdomId <zdomId>".
Time FreezeTime(Time time, const RecordTimeline& timeline, SessionImpl& session, const char* className);

// Replaces the whole value of a live object (arrays, maybes, records, sum
// types and the root alike) at the session's next time. T is the interface
// of the value, by const reference (UpdateSelf<const IArrayGadget&>).
//
// The new value is read and mirrored before anything of the old one is
// touched, and the old value's parts are closed only once the new record is
// in the timeline. So a value that reads this very slot (a live view of the
// same array) is read intact and the slot ends with a copy of it under new
// zdomIds, and a refused change (a frozen or staged slot, a value that
// cannot be read) leaves the old value readable in full.
template <typename T>
void UpdateSelf(Time time, RecordTimeline& timeline, SessionImpl* session, const UpdateSelfBuilder& builder,
                const std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, T)>& mirror,
                const std::function<void()>& ensurePresent, T value)
{
    if (time != Time::NOW)
        throw std::runtime_error("UpdateSelf called on frozen object");
    if (session == nullptr)
        throw std::invalid_argument("UpdateSelf: null session");
    RunChangeCallback(ensurePresent);

    const Time m = session->GetNextTime();
    // A copy: the frame vector moves when the new frame is appended.
    const shared_ptr<XTypeRecord> old = timeline.Get(Time::NOW);
    if (!mirror)
        throw std::bad_function_call();
    const shared_ptr<XTypeRecord> replacement = mirror(*session, m, value);

    const ChangePatchFunction onChange = [&builder, m]() -> shared_ptr<ZavraPatch> { return builder(m - 1, m); };
    NewHeadState(session, timeline, replacement, onChange);
    old->Close(m);
}

} // namespace ImplHelper

} // namespace zdom2
