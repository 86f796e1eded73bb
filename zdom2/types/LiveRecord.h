#pragma once

// The engine of the generated live records and sum-type kinds: what their
// getters, setters, UpdateSelf and InternalFreeze do, once, with the
// field's name, converter and mirror converter as arguments. A generated
// live class holds one LiveValue and forwards each operation to it.
//
// A live object is a view: its time (Time::NOW for the newest state, any
// other time for a view frozen there) and its field context. It holds no
// value and caches nothing; every read goes to the timelines, and every
// child view it hands out is new. Views live on the thread that owns the
// session. Failures are exceptions with the helpers' fixed texts.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/ImplHelperMaybe.h"
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XFieldsImpl.h"
#include "zdom2/types/FieldNameWalk.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zdom2 {

// The value record of a live view's shape, checked with the shape's text
// and read in place (no count shared, no name copied).
template <typename Shape>
struct LiveShapeValue;

template <>
struct LiveShapeValue<ProductShape> {
    static const XProductRecord& Of(const XTypeRecord& record) { return ImplHelper::CheckXProduct(record); }
};

template <>
struct LiveShapeValue<ConstructorShape> {
    static const XConstructorRecord& Of(const XTypeRecord& record) { return ImplHelper::CheckXConstructor(record); }
};

// A getter's guess at where its field sits among the declared fields: its
// rank among the type's property names in byte order, which is where the
// mirror files a property. kNoFieldRank for a field with no fixed place.
inline constexpr size_t kNoFieldRank = static_cast<size_t>(-1);

// The declared field at rank when it has the name, else null (the caller
// then looks the name up): a wrong guess costs a comparison, never a
// wrong field.
inline const shared_ptr<RecordTimeline>* DeclaredFieldAt(const XFieldsRecord& fields, size_t rank,
                                                         const std::string& name)
{
    if (rank >= fields.size())
        return nullptr;
    const XFieldsRecord::value_type& entry = *(fields.begin() + static_cast<std::ptrdiff_t>(rank));
    if (!SameFieldName(entry.first, name))
        return nullptr;
    return &entry.second;
}

// A live child view over a child context: the container and record
// classes are made with their constructor.
template <typename View, typename TChildPatch>
shared_ptr<View> MakeLiveView(Time time, const shared_ptr<ImplFields<TChildPatch>>& fields)
{
    return zdom2::make_shared<View>(time, fields);
}

template <typename TPatch, typename Shape = ProductShape>
class LiveValue {
public:
    using Fields = ImplFields<TPatch>;

    // Throws std::invalid_argument for a context without timeline or
    // session (className names the view).
    LiveValue(Time time, const shared_ptr<Fields>& fields, const char* className) : time(time), fields(fields)
    {
        ImplHelper::CheckLiveFields(fields, className);
    }

    // A single-value field at the view's time, as
    // ImplHelper::GetPrimitiveField reads it (same lookup order, same
    // failures), the declared field tried first at rank.
    template <typename V>
    V Single(const std::string& name, V (*read)(const XTypeRecord&), size_t rank = kNoFieldRank) const
    {
        const auto& value = ValueRecord();
        if (const shared_ptr<RecordTimeline>* declared = DeclaredFieldAt(*value.fields, rank, name))
            return read(*(*declared)->Get(time));
        return read(
            *ImplHelper::GetXFieldsPrimitiveFieldTimeline(time, *value.fields, *value.nonVanillaFields, name)->Get(time));
    }

    // A read-only child view, as ImplHelper::GetNonPrimitiveFieldReadOnly
    // makes it, the declared field tried first at rank.
    template <typename TChildPatch, typename Factory>
    auto ReadOnly(const std::string& name, const Factory& factory, size_t rank = kNoFieldRank) const
    {
        return factory(time, zdom2::make_shared<ImplFields<TChildPatch>>(ReadOnlyField(name, rank), fields->session));
    }

    // An optional field of plain values read without a view: what its
    // read-only view's IsJust and FromJust give (same lookup, same
    // failures), the element converted by read.
    template <typename E>
    std::optional<E> Optional(const std::string& name, E (*read)(const XTypeRecord&), size_t rank = kNoFieldRank) const
    {
        const shared_ptr<RecordTimeline> element = ImplHelper::GetMaybeElementTimeline(time, *ReadOnlyField(name, rank));
        if (!element)
            return std::nullopt;
        // A copy of the pointer: the element's record must outlive the read.
        const shared_ptr<XTypeRecord> record = element->Get(time);
        return read(*record);
    }

    // An array field of plain values read without a view: its elements,
    // converted by read, appended to into in order, as its read-only view's
    // Size and Get give them; those read before a failing one stay.
    template <typename E>
    void AppendValues(const std::string& name, E (*read)(const XTypeRecord&), std::vector<E>& into,
                      size_t rank = kNoFieldRank) const
    {
        // In place, as the view reads them: the array's record holds the
        // element timelines while the field keeps it, which a read does
        // not change.
        const RecordTimelineVector& elements =
            *ImplHelper::CheckXArray(*ReadOnlyField(name, rank)->Get(time)).elements;
        into.reserve(into.size() + elements.size());
        for (const shared_ptr<RecordTimeline>& element : elements)
            into.push_back(read(*element->Get(time)));
    }

    // setsChildFlag: the field's mutable getter sets the child context's
    // flag (phantom fields) instead of handing on this view's.
    template <typename TChildPatch, typename Factory>
    auto Mutable(const std::string& name, const Factory& factory, bool setsChildFlag) const
    {
        return ImplHelper::GetNonPrimitiveField<Shape, TChildPatch>(
            time, *fields->timeline, name, fields->session, factory, CreatePatch<shared_ptr<TChildPatch>>(),
            ReadInsertionCallback(), setsChildFlag || fields->withVanillaFields, fields->ensurePresent);
    }

    // Null when the context's flag is clear and the value has no present
    // extension field at the view's time.
    shared_ptr<XFieldsImpl> XFields(const std::string& valueName) const
    {
        if (!fields->withVanillaFields && ValueRecord().nonVanillaFields->Get(time)->present->empty())
            return nullptr;
        return ImplHelper::GetXFieldsImpl<Shape, TPatch>(time, *fields, valueName, TypedPatchMaker<TPatch>());
    }

    // A single-value field: its lookup at NOW comes first (so a missing
    // field reports the lookup's text even on a frozen view), then the set.
    template <typename V>
    void SetSingle(const std::string& name, shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const V&),
                   bool transient, const V& value) const
    {
        const ValueFieldSets sets = ImplHelper::FieldSetsAt<Shape>(*fields->timeline, Time::NOW);
        ImplHelper::GetXFieldsPrimitiveFieldTimeline(Time::NOW, *sets.fields, *sets.nonVanillaFields, name);
        Set<const V&>(name, mirror, transient, value);
    }

    // Another field: its mutable getter comes first, for its failures.
    template <typename TChildPatch, typename Factory, typename I>
    void SetChild(const std::string& name, const Factory& factory, bool setsChildFlag,
                  shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const I&), bool transient,
                  const I& value) const
    {
        Mutable<TChildPatch>(name, factory, setsChildFlag);
        Set<const I&>(name, mirror, transient, value);
    }

    template <typename I>
    void Update(shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const I&), const I& value) const
    {
        ImplHelper::UpdateSelf<const I&>(time, *fields->timeline, fields->session, UpdateSelfBuilder(),
                                        std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, const I&)>(mirror),
                                        fields->ensurePresent, value);
    }

    // The time of a frozen view of this live view; throws the freeze text
    // (className names the type) on a frozen view.
    Time FreezeTime(const char* className) const
    {
        return ImplHelper::FreezeTime(time, *fields->timeline, *fields->session, className);
    }

    const Time time;
    const shared_ptr<Fields> fields;

private:
    // The view's value record at its time, checked, read in place.
    const auto& ValueRecord() const { return LiveShapeValue<Shape>::Of(*fields->timeline->Get(time)); }

    // A field's timeline as a read-only child view finds it: the declared
    // field at rank, else the lookup by name.
    const shared_ptr<RecordTimeline>& ReadOnlyField(const std::string& name, size_t rank) const
    {
        const auto& value = ValueRecord();
        if (const shared_ptr<RecordTimeline>* declared = DeclaredFieldAt(*value.fields, rank, name))
            return *declared;
        return ImplHelper::GetXFieldsNonPrimitiveFieldTimelineReadOnly(time, *value.fields, *value.nonVanillaFields,
                                                                       name);
    }

    template <typename F, typename Mirror>
    void Set(const std::string& name, Mirror mirror, bool transient, F value) const
    {
        ImplHelper::SetField<Shape, F>(time, *fields->timeline, name, fields->session, InsertionCallback(),
                                       UpdateSelfBuilder(),
                                       std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, F)>(mirror),
                                       fields->ensurePresent, transient, value);
    }
};

} // namespace zdom2
