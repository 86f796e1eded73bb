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

XFieldsRecord::XFieldsRecord(std::initializer_list<value_type> entries)
{
    for (const value_type& entry : entries)
        emplace(entry.first, entry.second);
}

XFieldsRecord::const_iterator XFieldsRecord::LowerBound(std::string_view name) const
{
    size_t lo = 0;
    size_t hi = entries_.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (std::string_view(entries_[mid].first) < name)
            lo = mid + 1;
        else
            hi = mid;
    }
    return entries_.begin() + static_cast<std::ptrdiff_t>(lo);
}

XFieldsRecord::const_iterator XFieldsRecord::find(std::string_view name) const
{
    const const_iterator at = LowerBound(name);
    return at != entries_.end() && at->first == name ? at : entries_.end();
}

XFieldsRecord::iterator XFieldsRecord::find(std::string_view name)
{
    return entries_.begin() + (std::as_const(*this).find(name) - entries_.cbegin());
}

shared_ptr<RecordTimeline>& XFieldsRecord::operator[](std::string_view name)
{
    const const_iterator at = LowerBound(name);
    if (at != entries_.end() && at->first == name)
        return entries_[static_cast<size_t>(at - entries_.cbegin())].second;
    return entries_.insert(at, value_type(std::string(name), nullptr))->second;
}

const shared_ptr<RecordTimeline>& XFieldsRecord::at(std::string_view name) const
{
    const const_iterator found = find(name);
    if (found == entries_.end())
        throw std::out_of_range("XFieldsRecord::at: no field '" + std::string(name) + "'");
    return found->second;
}

bool XFieldsRecord::emplace(std::string_view name, shared_ptr<RecordTimeline> timeline)
{
    const const_iterator at = LowerBound(name);
    if (at != entries_.end() && at->first == name)
        return false;
    entries_.insert(at, value_type(std::string(name), std::move(timeline)));
    return true;
}

size_t XFieldsRecord::erase(std::string_view name)
{
    const const_iterator at = find(name);
    if (at == entries_.cend())
        return 0;
    entries_.erase(at);
    return 1;
}

void XFieldsRecord::AppendInOrder(std::string_view name, shared_ptr<RecordTimeline> timeline)
{
    if (!entries_.empty() && !(std::string_view(entries_.back().first) < name))
        throw std::logic_error("XFieldsRecord::AppendInOrder: '" + std::string(name) + "' does not sort after '" +
                               entries_.back().first + "'");
    entries_.emplace_back(std::string(name), std::move(timeline));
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
