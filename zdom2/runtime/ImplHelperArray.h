#pragma once

// The edits of live arrays: inserting and removing one element. An edit
// never changes a record in place: it builds a new array record whose list
// of element timelines is a copy of the old one with one entry inserted or
// removed, and records it as the field's new head state at the session's
// next time. Untouched element timelines are shared by the old and the new
// record, so every earlier time stays readable.
//
// An edit that is refused changes nothing: positions outside the array are
// refused before the field's change callback runs, and a removed element's
// timeline is closed only once the array's new record has been accepted.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/runtime/XTypeImplFactory.h"
#include "zdom2/types/XConvert.h"

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace zdom2 {

// An element handed to the change-record builder of an insert or remove:
// the typed element or its generic view, exactly one of the two set.
template <typename TPtr>
struct Elem {
    TPtr typed;
    shared_ptr<XType> generic;
};

// The element view over an element context: the array's CreateElement.
template <typename IE, typename EPatch>
using ElementFactory = std::function<shared_ptr<IE>(Time, const shared_ptr<ImplFields<EPatch>>&)>;

// Builders of the document patch of an element insert or remove. The live
// arrays pass empty ones; nothing in the model runs them.
template <typename IE>
using ArrayElemBuilder = std::function<shared_ptr<ZavraPatch>(Time, int, Elem<shared_ptr<IE>>)>;
template <typename T>
using ArrayPrimitiveBuilder = std::function<shared_ptr<ZavraPatch>(Time, int, T, shared_ptr<const XType>)>;

namespace ImplHelper {

// Refuses an insert position above the count, or a remove position at or
// above it, of the array that the field holds at NOW. Fields that are not
// alive or not arrays are left to the checks that follow; they report
// those.
void CheckEditIndex(const RecordTimeline& field, uint64_t index, bool inserting);

// The array record at NOW, checked: the first step of every edit.
shared_ptr<XTypeRecord> ReadArrayForEdit(const RecordTimeline& field);

// Throws what Timeline::Close would throw for closing timeline at t; an
// edit calls it before it changes anything, and closes for real after.
void CheckClosable(RecordTimeline& timeline, Time t);

namespace detail {

// The element of the change record: a generic view when the context can
// make generic patches, else the typed view (frozen at time) over an
// element context that records nothing.
template <typename ArrayEPatch, typename IE, typename EPatch>
Elem<shared_ptr<IE>> MakeElem(Time time, const ImplFields<ArrayEPatch>& fields,
                              const shared_ptr<RecordTimeline>& element, const ElementFactory<IE, EPatch>& factory,
                              const CreatePatch<shared_ptr<EPatch>>& pair)
{
    Elem<shared_ptr<IE>> elem;
    if (pair.fromGenericPatch) {
        const shared_ptr<XTypeImpl> view = XTypeImplFactory::Create(time, element, fields.session, pair.fromGenericPatch);
        elem.generic = shared_ptr<XType>(view, const_cast<XType*>(view->AsXType()));
        return elem;
    }
    if (!factory)
        throw std::bad_function_call();
    const auto context = zdom2::make_shared<ImplFields<EPatch>>(element, fields.session, [] {}, pair,
                                                                fields.withVanillaFields);
    elem.typed = factory(time, context);
    return elem;
}

template <typename ArrayEPatch>
SessionImpl& SessionOf(const ImplFields<ArrayEPatch>& fields)
{
    if (fields.session == nullptr || !fields.timeline)
        throw std::invalid_argument("array edit: context without session or timeline");
    return *fields.session;
}

} // namespace detail

// Inserts value before position index (index == size appends) of the live
// array addressed by fields. Throws "Insert called on frozen array" unless
// time is NOW.
template <typename ArrayEPatch, typename IE, typename EPatch>
void InsertArrayNonPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index, const IE& value,
                                 const MirrorFunction<IE>& mirror, const ArrayElemBuilder<IE>& builder,
                                 const ElementFactory<IE, EPatch>& factory, const CreatePatch<shared_ptr<EPatch>>& pair)
{
    if (time != Time::NOW)
        throw std::runtime_error("Insert called on frozen array");
    SessionImpl& session = detail::SessionOf(fields);
    CheckEditIndex(*fields.timeline, index, true);
    RunChangeCallback(fields.ensurePresent);

    const shared_ptr<XTypeRecord> current = ReadArrayForEdit(*fields.timeline);
    CheckEditIndex(*fields.timeline, index, true); // the callback may have changed the owner
    const auto elements = zdom2::make_shared<RecordTimelineVector>(*CheckXArray(*current).elements);
    const Time t = session.GetNextTime();
    const shared_ptr<RecordTimeline> added = MakeTimeline(session, mirror, t, value);
    elements->insert(elements->begin() + static_cast<std::ptrdiff_t>(index), added);
    const shared_ptr<XTypeRecord> record(new XArrayRecord(elements));

    const Elem<shared_ptr<IE>> elem = detail::MakeElem(t, fields, added, factory, pair);
    const ChangePatchFunction onChange = [&builder, t, index, &elem]() -> shared_ptr<ZavraPatch> {
        return builder(t, static_cast<int>(index), elem);
    };
    NewHeadState(&session, *fields.timeline, record, onChange);
}

// Removes the element at position index. Throws
// "Remove() called on frozen array" unless time is NOW.
template <typename ArrayEPatch, typename IE, typename EPatch>
void RemoveArrayNonPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index,
                                 const ArrayElemBuilder<IE>& builder, const ElementFactory<IE, EPatch>& factory,
                                 const CreatePatch<shared_ptr<EPatch>>& pair)
{
    if (time != Time::NOW)
        throw std::runtime_error("Remove() called on frozen array");
    SessionImpl& session = detail::SessionOf(fields);
    CheckEditIndex(*fields.timeline, index, false);
    RunChangeCallback(fields.ensurePresent);

    const shared_ptr<XTypeRecord> current = ReadArrayForEdit(*fields.timeline);
    CheckEditIndex(*fields.timeline, index, false);
    const auto elements = zdom2::make_shared<RecordTimelineVector>(*CheckXArray(*current).elements);
    const Time t = session.GetNextTime();
    const shared_ptr<RecordTimeline> removed = (*elements)[index];
    const shared_ptr<XTypeRecord> removedRecord = removed->Get(t - 1);
    CheckClosable(*removed, t);
    elements->erase(elements->begin() + static_cast<std::ptrdiff_t>(index));
    const shared_ptr<XTypeRecord> record(new XArrayRecord(elements));

    const Elem<shared_ptr<IE>> elem = detail::MakeElem(t - 1, fields, removed, factory, pair);
    const ChangePatchFunction onChange = [&builder, t, index, &elem]() -> shared_ptr<ZavraPatch> {
        return builder(t, static_cast<int>(index), elem);
    };
    NewHeadState(&session, *fields.timeline, record, onChange);
    removedRecord->Close(t);
    removed->Close(t);
}

// Inserts a primitive value before position index; see
// InsertArrayNonPrimitiveElem.
template <typename ArrayEPatch, typename T>
void InsertArrayPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index, T value,
                              const MirrorFunction<T>& mirror, const ArrayPrimitiveBuilder<T>& builder,
                              const std::function<shared_ptr<XType>(const T&)>& toGeneric)
{
    if (time != Time::NOW)
        throw std::runtime_error("Insert called on frozen array");
    SessionImpl& session = detail::SessionOf(fields);
    CheckEditIndex(*fields.timeline, index, true);
    RunChangeCallback(fields.ensurePresent);

    const shared_ptr<XTypeRecord> current = ReadArrayForEdit(*fields.timeline);
    CheckEditIndex(*fields.timeline, index, true);
    const auto elements = zdom2::make_shared<RecordTimelineVector>(*CheckXArray(*current).elements);
    const Time t = session.GetNextTime();
    elements->insert(elements->begin() + static_cast<std::ptrdiff_t>(index), MakeTimeline(session, mirror, t, value));
    const shared_ptr<XTypeRecord> record(new XArrayRecord(elements));

    const ChangePatchFunction onChange = [&builder, &toGeneric, t, index, &value]() -> shared_ptr<ZavraPatch> {
        if (!toGeneric)
            throw std::bad_function_call();
        const shared_ptr<const XType> generic = toGeneric(value);
        return builder(t, static_cast<int>(index), value, generic);
    };
    NewHeadState(&session, *fields.timeline, record, onChange);
}

// Removes the primitive value at position index; see
// RemoveArrayNonPrimitiveElem. The removed value goes to the change record
// as an immutable generic value.
template <typename ArrayEPatch, typename T>
void RemoveArrayPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index,
                              const ArrayPrimitiveBuilder<T>& builder,
                              const std::function<T(const XType&)>& fromGeneric)
{
    if (time != Time::NOW)
        throw std::runtime_error("Remove() called on frozen array");
    SessionImpl& session = detail::SessionOf(fields);
    CheckEditIndex(*fields.timeline, index, false);
    RunChangeCallback(fields.ensurePresent);

    const shared_ptr<XTypeRecord> current = ReadArrayForEdit(*fields.timeline);
    CheckEditIndex(*fields.timeline, index, false);
    const auto elements = zdom2::make_shared<RecordTimelineVector>(*CheckXArray(*current).elements);
    const Time t = session.GetNextTime();
    const shared_ptr<RecordTimeline> removed = (*elements)[index];
    const shared_ptr<XTypeRecord> removedRecord = removed->Get(t - 1);
    const shared_ptr<const XType> removedValue = ToXType(ConvertXPrimitive(*removedRecord));
    CheckClosable(*removed, t);
    elements->erase(elements->begin() + static_cast<std::ptrdiff_t>(index));
    const shared_ptr<XTypeRecord> record(new XArrayRecord(elements));

    const ChangePatchFunction onChange = [&builder, &fromGeneric, t, index,
                                          &removedValue]() -> shared_ptr<ZavraPatch> {
        if (!fromGeneric)
            throw std::bad_function_call();
        return builder(t, static_cast<int>(index), fromGeneric(*removedValue), removedValue);
    };
    NewHeadState(&session, *fields.timeline, record, onChange);
    removedRecord->Close(t);
    removed->Close(t);
}

} // namespace ImplHelper

} // namespace zdom2
