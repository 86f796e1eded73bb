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

// The first steps of every insert and remove, up to the edit time: the
// frozen check, the position check, the change callback, the array's record
// at NOW (checked) and a copy of its list of element timelines.
struct ArrayEdit {
    SessionImpl& session;
    shared_ptr<RecordTimelineVector> elements;
    // Where the new record will be: the session's next time.
    Time t;
};
enum class ArrayEditKind { INSERT, REMOVE };
ArrayEdit BeginArrayEdit(Time time, const RecordTimeline* field, SessionImpl* session,
                         const std::function<void()>& ensurePresent, uint64_t index, ArrayEditKind kind);

// The element a remove takes out: its timeline and its record at t - 1,
// after checking that the timeline can be closed at t.
struct RemovedElement {
    shared_ptr<RecordTimeline> timeline;
    shared_ptr<XTypeRecord> record;
};
RemovedElement TakeRemovedElement(ArrayEdit& edit, uint64_t index);

// Records the edited list as the field's new head state, then (a remove)
// closes the removed element at the edit time: only once the new record is
// accepted.
void FinishArrayEdit(const ArrayEdit& edit, RecordTimeline& field, const ChangePatchFunction& onChange,
                     const RemovedElement* removed = nullptr);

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
ArrayEdit Begin(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index, ArrayEditKind kind)
{
    return BeginArrayEdit(time, fields.timeline.get(), fields.session, fields.ensurePresent, index, kind);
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
    ArrayEdit edit = detail::Begin(time, fields, index, ArrayEditKind::INSERT);
    const shared_ptr<RecordTimeline> added = MakeTimeline(edit.session, mirror, edit.t, value);
    edit.elements->insert(edit.elements->begin() + static_cast<std::ptrdiff_t>(index), added);

    const Elem<shared_ptr<IE>> elem = detail::MakeElem(edit.t, fields, added, factory, pair);
    const Time t = edit.t;
    FinishArrayEdit(edit, *fields.timeline, [&builder, t, index, &elem]() -> shared_ptr<ZavraPatch> {
        return builder(t, static_cast<int>(index), elem);
    });
}

// Removes the element at position index. Throws
// "Remove() called on frozen array" unless time is NOW.
template <typename ArrayEPatch, typename IE, typename EPatch>
void RemoveArrayNonPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index,
                                 const ArrayElemBuilder<IE>& builder, const ElementFactory<IE, EPatch>& factory,
                                 const CreatePatch<shared_ptr<EPatch>>& pair)
{
    ArrayEdit edit = detail::Begin(time, fields, index, ArrayEditKind::REMOVE);
    const RemovedElement removed = TakeRemovedElement(edit, index);

    const Elem<shared_ptr<IE>> elem = detail::MakeElem(edit.t - 1, fields, removed.timeline, factory, pair);
    const Time t = edit.t;
    FinishArrayEdit(
        edit, *fields.timeline,
        [&builder, t, index, &elem]() -> shared_ptr<ZavraPatch> { return builder(t, static_cast<int>(index), elem); },
        &removed);
}

// Inserts a primitive value before position index; see
// InsertArrayNonPrimitiveElem.
template <typename ArrayEPatch, typename T>
void InsertArrayPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index, T value,
                              const MirrorFunction<T>& mirror, const ArrayPrimitiveBuilder<T>& builder,
                              const std::function<shared_ptr<XType>(const T&)>& toGeneric)
{
    ArrayEdit edit = detail::Begin(time, fields, index, ArrayEditKind::INSERT);
    edit.elements->insert(edit.elements->begin() + static_cast<std::ptrdiff_t>(index),
                          MakeTimeline(edit.session, mirror, edit.t, value));

    const Time t = edit.t;
    FinishArrayEdit(edit, *fields.timeline, [&builder, &toGeneric, t, index, &value]() -> shared_ptr<ZavraPatch> {
        if (!toGeneric)
            throw std::bad_function_call();
        const shared_ptr<const XType> generic = toGeneric(value);
        return builder(t, static_cast<int>(index), value, generic);
    });
}

// Removes the primitive value at position index; see
// RemoveArrayNonPrimitiveElem. The removed value goes to the change record
// as an immutable generic value.
template <typename ArrayEPatch, typename T>
void RemoveArrayPrimitiveElem(Time time, const ImplFields<ArrayEPatch>& fields, uint64_t index,
                              const ArrayPrimitiveBuilder<T>& builder, const std::function<T(const XType&)>& fromGeneric)
{
    ArrayEdit edit = detail::Begin(time, fields, index, ArrayEditKind::REMOVE);
    const RemovedElement removed = TakeRemovedElement(edit, index);
    const shared_ptr<const XType> removedValue = ToXType(ConvertXPrimitive(*removed.record));

    const Time t = edit.t;
    FinishArrayEdit(
        edit, *fields.timeline,
        [&builder, &fromGeneric, t, index, &removedValue]() -> shared_ptr<ZavraPatch> {
            if (!fromGeneric)
                throw std::bad_function_call();
            return builder(t, static_cast<int>(index), fromGeneric(*removedValue), removedValue);
        },
        &removed);
}

} // namespace ImplHelper

} // namespace zdom2
