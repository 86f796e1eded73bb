#include "zdom2/runtime/ImplHelperArray.h"

#include <string>

namespace zdom2::ImplHelper {

void CheckEditIndex(const RecordTimeline& field, uint64_t index, bool inserting)
{
    if (field.IsFrozen())
        return;
    const XTypeRecord& record = *field.Get(Time::NOW);
    if (record.GetTag() != XTypeTag::ARRAY)
        return;
    const uint64_t size = static_cast<const XArrayRecord&>(record).elements->size();
    if (inserting ? index > size : index >= size)
        throw std::out_of_range(std::string(inserting ? "Insert" : "Remove") + ": index " + std::to_string(index) +
                                " outside an array of " + std::to_string(size) + " elements");
}

shared_ptr<XTypeRecord> ReadArrayForEdit(const RecordTimeline& field)
{
    shared_ptr<XTypeRecord> record = field.Get(Time::NOW);
    CheckXArray(*record);
    return record;
}

void CheckClosable(RecordTimeline& timeline, Time t)
{
    // Close changes nothing when it refuses, and refuses exactly these.
    if (timeline.IsFrozen() || timeline.frames.back().start > t)
        timeline.Close(t);
}

} // namespace zdom2::ImplHelper
