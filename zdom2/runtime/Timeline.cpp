#include "zdom2/runtime/Timeline.h"

#include "zdom2/runtime/XTypeRecord.h"

namespace zdom2 {

namespace {

// The field map of a record or constructor record; null for any other.
const XFieldsRecord* FieldMapOf(const XTypeRecord* record)
{
    if (record == nullptr)
        return nullptr;
    switch (record->GetTag()) {
    case XTypeTag::RECORD: return static_cast<const XProductRecord*>(record)->fields.get();
    case XTypeTag::CONSTRUCTOR: return static_cast<const XConstructorRecord*>(record)->fields.get();
    default: return nullptr;
    }
}

const XTypeRecord* CurrentRecord(const RecordTimeline& timeline)
{
    return timeline.frames.back().value.get();
}

} // namespace

void ReadAhead(const std::vector<shared_ptr<RecordTimeline>>& elements, size_t index)
{
    const size_t size = elements.size();
    if (index + 8 < size)
        __builtin_prefetch(elements[index + 8].get());
    if (index + 6 < size)
        __builtin_prefetch(CurrentRecord(*elements[index + 6]));
    if (index + 5 < size)
        __builtin_prefetch(FieldMapOf(CurrentRecord(*elements[index + 5])));
    if (index + 4 < size) {
        if (const XFieldsRecord* fields = FieldMapOf(CurrentRecord(*elements[index + 4])))
            fields->Prefetch();
    }
    if (index + 2 < size) {
        if (const XFieldsRecord* fields = FieldMapOf(CurrentRecord(*elements[index + 2]))) {
            for (const auto& entry : *fields)
                __builtin_prefetch(entry.second.get());
        }
    }
    if (index + 1 < size) {
        if (const XFieldsRecord* fields = FieldMapOf(CurrentRecord(*elements[index + 1]))) {
            for (const auto& entry : *fields) {
                if (entry.second)
                    __builtin_prefetch(CurrentRecord(*entry.second));
            }
        }
    }
}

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
