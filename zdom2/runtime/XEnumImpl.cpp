#include "zdom2/runtime/XEnumImpl.h"

namespace zdom2 {

XEnumImpl::XEnumImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                     const PatchCallback& callback)
    : XTypeImplBase(XTypeTag::ENUM, time, timeline, session, callback)
{
}

// The record lives at least as long as its frame, which outlives this call.
const XEnumRecord& XEnumImpl::CheckedRecord() const
{
    const XTypeRecord& record = *timeline->Get(time);
    if (record.GetTag() != XTypeTag::ENUM)
        throw std::runtime_error("XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    return static_cast<const XEnumRecord&>(record);
}

const std::string& XEnumImpl::GetEnumName() const
{
    return CheckedRecord().name;
}

const std::string& XEnumImpl::GetValue() const
{
    return CheckedRecord().value;
}

} // namespace zdom2
