#pragma once

// Reads of the live optional values. A live optional field holds, per time,
// an optional record whose only part is the element's own timeline (null for
// Nothing). Every read looks the field up at the view's time and then the
// element at the same time, so a frozen view keeps reading the value it had.

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>
#include <stdexcept>

namespace zdom2::ImplHelper {

// The record as an optional record. Throws
// "ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE" for any other kind.
const XMaybeRecord& CheckXMaybe(const XTypeRecord& record);

// The element timeline of the optional value the field holds at time; null
// for Nothing. Failures of the timeline lookup pass through unchanged.
shared_ptr<RecordTimeline> GetMaybeElementTimeline(Time time, const RecordTimeline& field);

// The element's value at time, read from its record by convert (a checked
// read of the element's kind). Throws "GetMaybePrimitiveElem called on
// Nothing" when the field holds no element.
template <typename E>
E GetMaybePrimitiveElem(Time time, const RecordTimeline& field, const std::function<E(const XTypeRecord&)>& convert)
{
    const shared_ptr<RecordTimeline> element = GetMaybeElementTimeline(time, field);
    if (!element)
        throw std::runtime_error("GetMaybePrimitiveElem called on Nothing");
    // A copy of the pointer: the element's record must outlive the read.
    const shared_ptr<XTypeRecord> record = element->Get(time);
    return convert(*record);
}

// The element's timeline, refused with "GetMaybeNonPrimitiveElem called on
// Nothing" when the field holds no element.
shared_ptr<RecordTimeline> GetMaybeJustElementTimeline(Time time, const RecordTimeline& field);

// A new view of the record or sum-type element at time, read-only: its
// context has no change callback, so every write through it is refused.
template <typename ELive, typename EPatch>
shared_ptr<ELive> GetMaybeNonPrimitiveElem(
    Time time, const RecordTimeline& field, SessionImpl* session,
    const std::function<shared_ptr<ELive>(Time, const shared_ptr<ImplFields<EPatch>>&)>& factory)
{
    const shared_ptr<RecordTimeline> element = GetMaybeJustElementTimeline(time, field);
    return factory(time, zdom2::make_shared<ImplFields<EPatch>>(element, session));
}

// The editable form: writes through the element run ensurePresent (the
// optional field's own change callback) first and carry the field's flag.
template <typename ELive, typename EPatch>
shared_ptr<ELive> GetMaybeNonPrimitiveElem(
    Time time, const RecordTimeline& field, SessionImpl* session,
    const std::function<shared_ptr<ELive>(Time, const shared_ptr<ImplFields<EPatch>>&)>& factory,
    const CreatePatch<shared_ptr<EPatch>>& patchMakers, bool withVanillaFields,
    const std::function<void()>& ensurePresent)
{
    const shared_ptr<RecordTimeline> element = GetMaybeJustElementTimeline(time, field);
    const auto context =
        zdom2::make_shared<ImplFields<EPatch>>(element, session, ensurePresent, patchMakers, withVanillaFields);
    return factory(time, context);
}

} // namespace zdom2::ImplHelper
