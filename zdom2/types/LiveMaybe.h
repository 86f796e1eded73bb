#pragma once

// The engines of the generated live optional values (MaybeString,
// MaybeLogo, ...). A live optional value is a view: a time (Time::NOW for
// the newest state, any other time for a view frozen there) and the field
// context of the optional field. It holds no value; every read looks the
// field up, and every element view it hands out is new, bound to the
// element's own timeline at the view's time. A replacement never reuses an
// element timeline: Just gives the element a new one, with a new zdomId.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/ImplHelperMaybe.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace zdom2 {

// What every optional value is, live or data: Just or Nothing, and the
// three forwarders HasValue, IsEmpty and GetValue, which go through the
// virtual table so that an override of IsJust, IsNothing or FromJust
// changes them too.
template <typename Interface>
class MaybeForwarders : public Interface {
public:
    using Element = decltype(std::declval<const Interface&>().FromJust());

    bool HasValue() const override { return this->IsJust(); }
    bool IsEmpty() const override { return this->IsNothing(); }
    Element GetValue() const override { return this->FromJust(); }
};

// Self is the generated class (it names itself in kClassName and gives its
// mirror converter as kMirror), Interface its optional interface,
// MaybePatch its patch type.
template <typename Self, typename Interface, typename MaybePatch>
class LiveMaybe : public MaybeForwarders<Interface> {
public:
    using Fields = ImplFields<MaybePatch>;

    // Throws std::invalid_argument for a context without timeline or
    // session.
    LiveMaybe(Time time, const shared_ptr<Fields>& fields) : time(time), fields(fields)
    {
        ImplHelper::CheckLiveFields(fields, Self::kClassName);
    }

    bool IsJust() const override { return ImplHelper::GetMaybeElementTimeline(time, *fields->timeline) != nullptr; }
    bool IsNothing() const override { return !this->IsJust(); }

    // A view of the same field frozen at the session's time, after pending
    // stages are flushed, so it shows what this live view shows now.
    shared_ptr<Interface> InternalFreeze() const
    {
        return shared_ptr<Interface>(
            new Self(ImplHelper::FreezeTime(time, *fields->timeline, *fields->session, Self::kClassName), fields));
    }

    // Replaces the whole optional value at the session's next time by the
    // state of value (any implementation of the interface, this very view
    // included). Refused on a frozen view ("UpdateSelf called on frozen
    // object") and, through the empty change callback, on a read-only one.
    void UpdateSelf(const Interface& value)
    {
        const MirrorFunction<Interface> mirror = Self::kMirror;
        ImplHelper::UpdateSelf<const Interface&>(time, *fields->timeline, fields->session, UpdateSelfBuilder(), mirror,
                                                 fields->ensurePresent, value);
    }

    Time GetTime() const { return time; }
    const shared_ptr<Fields>& GetFields() const { return fields; }

protected:
    const Time time;
    const shared_ptr<Fields> fields;
};

// Optional primitive values: the element is copied out of its record by
// Self::ReadElement, the checked read of the element's kind.
template <typename Self, typename Interface, typename MaybePatch>
class LiveMaybePrimitive : public LiveMaybe<Self, Interface, MaybePatch> {
public:
    using Element = typename MaybeForwarders<Interface>::Element;
    using LiveMaybe<Self, Interface, MaybePatch>::LiveMaybe;

    Element FromJust() const override { return GetMutableElement(); }

    // The same value and failures as FromJust.
    Element GetMutableElement() const
    {
        const std::function<Element(const XTypeRecord&)> read = Self::ReadElement;
        return ImplHelper::GetMaybePrimitiveElem<Element>(this->time, *this->fields->timeline, read);
    }
};

// Optional records and sum-type values: the element is a new view of its
// live class ELive (Self::CreateElement), handed out as its interface
// (Self::ToInterface) or, editable, as the live class.
template <typename Self, typename Interface, typename MaybePatch, typename ELive, typename EPatch>
class LiveMaybeNonPrimitive : public LiveMaybe<Self, Interface, MaybePatch> {
public:
    using Element = typename MaybeForwarders<Interface>::Element;
    using Factory = std::function<shared_ptr<ELive>(Time, const shared_ptr<ImplFields<EPatch>>&)>;
    using LiveMaybe<Self, Interface, MaybePatch>::LiveMaybe;

    // A read-only view of the element: writes through it are refused.
    Element FromJust() const override
    {
        const Factory factory = Self::CreateElement;
        return Self::ToInterface(ImplHelper::GetMaybeNonPrimitiveElem<ELive, EPatch>(
            this->time, *this->fields->timeline, this->fields->session, factory));
    }

    // An editable view of the element: its writes run this field's change
    // callback first and carry the field's flag.
    shared_ptr<ELive> GetMutableElement() const
    {
        const Factory factory = Self::CreateElement;
        return ImplHelper::GetMaybeNonPrimitiveElem<ELive, EPatch>(
            this->time, *this->fields->timeline, this->fields->session, factory, CreatePatch<shared_ptr<EPatch>>(),
            this->fields->withVanillaFields, this->fields->ensurePresent);
    }
};

} // namespace zdom2
