#pragma once

// The engine of the generated live arrays (ArrayGadget, ArrayToken, ...). A
// live array is a view: a time (Time::NOW for the newest state, any other
// time for a view frozen at that time) and the field context of the array
// field. It holds no elements; every read looks the field up in its
// timeline, and every element view it hands out is new and bound to the
// element's own timeline, at the array view's time.

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/types/LiveReadAhead.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zdom2 {

// Self is the generated class (it names itself in kClassName), Interface
// its array interface, ArrayPatch the array's patch type.
template <typename Self, typename Interface, typename ArrayPatch>
class LiveArray : public Interface {
public:
    using Fields = ImplFields<ArrayPatch>;

    // Throws std::invalid_argument for a context without timeline or
    // session.
    LiveArray(Time time, const shared_ptr<Fields>& fields) : time(time), fields(fields)
    {
        ImplHelper::CheckLiveFields(fields, Self::kClassName);
    }

    uint64_t Size() const override { return ElementList().size(); }

    bool Empty() const override { return static_cast<const Interface&>(*this).Size() == 0; }

    // A view of the same field frozen at the session's time, after pending
    // stages are flushed, so it shows what this live view shows now.
    shared_ptr<Self> InternalFreeze() const
    {
        return zdom2::make_shared<Self>(
            ImplHelper::FreezeTime(time, *fields->timeline, *fields->session, Self::kClassName), fields);
    }

    Time GetTime() const { return time; }
    const shared_ptr<Fields>& GetFields() const { return fields; }

protected:
    // The element timelines of the array at the view's time, read in place:
    // the array's record holds them as long as the array field keeps that
    // record, which a read does not change.
    const RecordTimelineVector& ElementList() const
    {
        return *ImplHelper::CheckXArray(*fields->timeline->Get(time)).elements;
    }

    // Throws std::out_of_range at or past the count.
    const shared_ptr<RecordTimeline>& ElementTimeline(uint64_t index) const
    {
        const RecordTimelineVector& elements = ElementList();
        // A walk in order (a scene built over the document) has the
        // elements ahead fetched meanwhile.
        if (index == nextInOrder_)
            ReadAheadRecords(elements, index);
        nextInOrder_ = index + 1;
        return elements.at(index);
    }

    // The element's record at the view's time (primitive elements), in
    // place: a caller reads it before anything else runs.
    const shared_ptr<XTypeRecord>& ElementRecord(uint64_t index) const { return ElementTimeline(index)->Get(time); }

    // The context of a read-only element view: writes through it are
    // refused.
    template <typename EPatch>
    shared_ptr<ImplFields<EPatch>> ReadOnlyElementFields(uint64_t index) const
    {
        return zdom2::make_shared<ImplFields<EPatch>>(ElementTimeline(index), fields->session);
    }

    // The context of an editable element view: writes through it run the
    // array's own change callback first.
    template <typename EPatch>
    shared_ptr<ImplFields<EPatch>> EditableElementFields(uint64_t index) const
    {
        const shared_ptr<RecordTimeline>& element = ElementTimeline(index);
        return zdom2::make_shared<ImplFields<EPatch>>(element, fields->session, fields->ensurePresent,
                                                      CreatePatch<shared_ptr<EPatch>>(), fields->withVanillaFields);
    }

    const Time time;
    const shared_ptr<Fields> fields;

private:
    // One past the element read last: the next one a walk in order reads.
    mutable uint64_t nextInOrder_ = 0;
};

} // namespace zdom2
