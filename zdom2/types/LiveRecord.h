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
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XFieldsImpl.h"

#include <functional>
#include <string>

namespace zdom2 {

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

    template <typename V>
    V Single(const std::string& name, V (*read)(const XTypeRecord&)) const
    {
        return ImplHelper::GetPrimitiveField<Shape, V>(time, *fields->timeline, name, read);
    }

    template <typename TChildPatch, typename Factory>
    auto ReadOnly(const std::string& name, const Factory& factory) const
    {
        return ImplHelper::GetNonPrimitiveFieldReadOnly<Shape, TChildPatch>(time, *fields->timeline, fields->session,
                                                                            name, factory);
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
        if (!fields->withVanillaFields && !ImplHelper::HasPresentExtensionFields<Shape>(*fields->timeline, time))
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
