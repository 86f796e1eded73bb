/*
 * Finds an optional field's element timeline in three layers: a tag check, a lookup that may give
 * null, and one that refuses null.
 */
#include "zdom2/runtime/ImplHelperMaybe.h"

namespace zdom2::ImplHelper {

const XMaybeRecord& CheckXMaybe(const XTypeRecord& record)
{
    // The cast below is unchecked, so this tag test is the only proof of the record's type.
    if (record.GetTag() != XTypeTag::MAYBE)
        throw std::runtime_error("ImplHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE");
    return static_cast<const XMaybeRecord&>(record);
}

shared_ptr<RecordTimeline> GetMaybeElementTimeline(Time time, const RecordTimeline& field)
{
    const shared_ptr<XTypeRecord> record = field.Get(time);
    return CheckXMaybe(*record).element;
}

shared_ptr<RecordTimeline> GetMaybeJustElementTimeline(Time time, const RecordTimeline& field)
{
    shared_ptr<RecordTimeline> element = GetMaybeElementTimeline(time, field);
    if (!element)
        throw std::runtime_error("GetMaybeNonPrimitiveElem called on Nothing");
    return element;
}

} // namespace zdom2::ImplHelper
