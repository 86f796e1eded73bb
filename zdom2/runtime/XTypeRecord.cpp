#include "zdom2/runtime/XTypeRecord.h"

#include <stdexcept>

namespace zdom2 {

namespace {

// The part's own parts first, then the part's timeline. The record is held
// by a copy, not by the reference Get returns, so that nothing here depends
// on the frame vector staying where it is.
void CloseTimeline(RecordTimeline& timeline, Time t)
{
    const shared_ptr<XTypeRecord> record = timeline.Get(Time::NOW);
    record->Close(t);
    timeline.Close(t);
}

void CloseFields(const XFieldsRecord& fields, Time t)
{
    for (const auto& entry : fields)
        CloseTimeline(*entry.second, t);
}

void CloseFieldSets(const XFieldsRecord& fields, NonVanillaFieldsTimeline& nonVanillaFields, Time t)
{
    CloseFields(fields, t);
    const shared_ptr<NonVanillaFields> extension = nonVanillaFields.Get(Time::NOW);
    CloseFields(*extension->phantom, t);
    CloseFields(*extension->present, t);
    nonVanillaFields.Close(t);
}

} // namespace

void XProductRecord::Close(Time t) const
{
    CloseFieldSets(*fields, *nonVanillaFields, t);
}

void XConstructorRecord::Close(Time t) const
{
    CloseFieldSets(*fields, *nonVanillaFields, t);
}

void XArrayRecord::Close(Time t) const
{
    for (const auto& element : *elements)
        CloseTimeline(*element, t);
}

void XMaybeRecord::Close(Time t) const
{
    if (element)
        CloseTimeline(*element, t);
}

shared_ptr<XFieldsRecord> CopyXFieldsRecord(const XFieldsRecord& fields)
{
    return zdom2::make_shared<XFieldsRecord>(fields);
}

std::vector<std::string> GetXFieldsRecordNames(const XFieldsRecord& fields)
{
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const auto& entry : fields)
        names.push_back(entry.first);
    return names;
}

std::vector<std::string> GetXFieldsRecordNames(const shared_ptr<XFieldsRecord>& fields)
{
    return GetXFieldsRecordNames(*fields);
}

shared_ptr<RecordTimeline> FindXFieldsRecordTimeline(const XFieldsRecord& fields, const std::string& name)
{
    const auto it = fields.find(name);
    return it == fields.end() ? nullptr : it->second;
}

} // namespace zdom2
