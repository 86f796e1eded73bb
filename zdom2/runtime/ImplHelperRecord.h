#pragma once

// Field access of the live records and sum-type values (their kinds): the
// typed getters and setters of the generated classes go through these
// templates with the field's name, its converter and its mirror converter.
// A value's fields are looked up in its declared fields, then its present
// and then its phantom extension fields of the view's time
// (GetXFieldsPrimitiveFieldTimeline and the getters of ImplHelper.h).
//
// The two shapes differ only in the kind of session record they hold
// (ProductShape: a record; ConstructorShape: a value of a sum type), the
// texts of their checks and the generic patch of one field. Called on the
// thread that owns the session; nothing is locked. Failures are
// std::runtime_error with fixed texts, std::bad_function_call for an empty
// change hook (a view from a read-only getter).

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XFieldsImpl.h"
#include "zdom2/runtime/XTypePatch.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"

#include <functional>
#include <string>

namespace zdom2 {

// The declared fields and the extension-field timeline of a value at one
// time, with the value's name (the record name, or the constructor name).
struct ValueFieldSets {
    shared_ptr<XFieldsRecord> fields;
    shared_ptr<NonVanillaFieldsTimeline> nonVanillaFields;
    std::string name;
};

// Records ("background", "logo"): XProductRecord values.
struct ProductShape {
    static constexpr const char* kSetter = "SetProductField";
    // Throws "ImplHelper::CheckXProduct: GetTag() != XTypeTag::RECORD".
    static ValueFieldSets Sets(const XTypeRecord& record);
    static XTypePatchPtr FieldPatch(const std::string& valueName, const std::string& field, const XTypePatchPtr& patch);
};

// Sum-type values: XConstructorRecord values, named by their constructor.
struct ConstructorShape {
    static constexpr const char* kSetter = "SetConstructorField";
    // Throws "ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR".
    static ValueFieldSets Sets(const XTypeRecord& record);
    static XTypePatchPtr FieldPatch(const std::string& valueName, const std::string& field, const XTypePatchPtr& patch);
};

// Turns a patch of one field into the owner's typed patch (the generated
// code passes an empty one).
template <typename TPatch>
using TypedPatchMaker = std::function<shared_ptr<TPatch>(const std::string&, const XTypePatchPtr&)>;

namespace ImplHelper {

// The record of a live record value, checked.
const XProductRecord& CheckXProduct(const XTypeRecord& record);

// The timeline of a field of a single value (a primitive or an
// enumeration) at time: declared fields, then present, then phantom
// extension fields. Never promotes. Throws
// "GetXFieldsPrimitiveFieldTimeline: field <name> not present and not phantom".
shared_ptr<RecordTimeline> GetXFieldsPrimitiveFieldTimeline(Time time, const XFieldsRecord& fields,
                                                            const NonVanillaFieldsTimeline& nonVanillaFields,
                                                            const std::string& name);

// The field sets of the value that timeline holds at time, checked.
template <typename Shape>
ValueFieldSets FieldSetsAt(const RecordTimeline& timeline, Time time)
{
    return Shape::Sets(*timeline.Get(time));
}

// Reads a single-value field at time; read converts the field's value
// record (and throws its check text for another kind).
template <typename Shape, typename V>
V GetPrimitiveField(Time time, const RecordTimeline& timeline, const std::string& name,
                    V (*read)(const XTypeRecord&))
{
    const ValueFieldSets sets = FieldSetsAt<Shape>(timeline, time);
    const shared_ptr<RecordTimeline> field =
        GetXFieldsPrimitiveFieldTimeline(time, *sets.fields, *sets.nonVanillaFields, name);
    return read(*field->Get(time));
}

// A child view for reading: over a read-only context of the field's
// timeline (no change hook, no patches, flag clear), at time.
template <typename Shape, typename TChildPatch, typename Factory>
auto GetNonPrimitiveFieldReadOnly(Time time, const RecordTimeline& timeline, SessionImpl* session,
                                  const std::string& name, const Factory& factory)
{
    const ValueFieldSets sets = FieldSetsAt<Shape>(timeline, time);
    const shared_ptr<RecordTimeline>& field =
        GetXFieldsNonPrimitiveFieldTimelineReadOnly(time, *sets.fields, *sets.nonVanillaFields, name);
    return factory(time, zdom2::make_shared<ImplFields<TChildPatch>>(field, session));
}

// A child view for changing: its context carries the owner's change hook
// (for a phantom field, a hook that then makes the field present) and the
// given flag.
template <typename Shape, typename TChildPatch, typename Factory>
auto GetNonPrimitiveField(Time time, const RecordTimeline& timeline, const std::string& name, SessionImpl* session,
                          const Factory& factory, const CreatePatch<shared_ptr<TChildPatch>>& childPatchMakers,
                          const ReadInsertionCallback& onInsert, bool flag, const std::function<void()>& ensurePresent)
{
    const ValueFieldSets sets = FieldSetsAt<Shape>(timeline, time);
    const FieldTimelinePair pair = GetXFieldsNonPrimitiveFieldTimeline(time, sets.fields, sets.nonVanillaFields, name,
                                                                       session, onInsert, ensurePresent);
    return factory(time, zdom2::make_shared<ImplFields<TChildPatch>>(pair.timeline, session, pair.ensurePresent,
                                                                       childPatchMakers, flag));
}

// The steps of a set after the value is converted (SetField below).
void RecordFieldChange(SessionImpl& session, RecordTimeline& field, const shared_ptr<XTypeRecord>& replacement,
                       Time at, bool transient, const UpdateSelfBuilder& builder);

// The field's timeline for writing: refused on a frozen view (the shape's
// setter text), then the change hook, then the check of the value at NOW
// and the field's lookup (promoting a phantom field).
template <typename Shape>
shared_ptr<RecordTimeline> FieldForSet(Time time, const RecordTimeline& timeline, const std::string& name,
                                       SessionImpl* session, const InsertionCallback& onInsert,
                                       const std::function<void()>& ensurePresent)
{
    if (time != Time::NOW)
        throw std::runtime_error(std::string(Shape::kSetter) + " called on frozen object");
    if (session == nullptr)
        throw std::invalid_argument(std::string(Shape::kSetter) + ": null session");
    RunChangeCallback(ensurePresent);
    const ValueFieldSets sets = FieldSetsAt<Shape>(timeline, Time::NOW);
    return GetFieldTimelineForSet(*sets.fields, *sets.nonVanillaFields, session, name, onInsert);
}

// Sets one field of the value. Transient: staged at the session time plus
// one without moving the clock (a second staged set before the flush
// replaces the first). Otherwise a new head state at the session's next
// time. The new value is converted first and the old value record is closed
// only once the timeline took the new one, so a set that fails (a mirror
// that throws, a refused stage) leaves the field as it was, readable.
template <typename Shape, typename F>
void SetField(Time time, const RecordTimeline& timeline, const std::string& name, SessionImpl* session,
              const InsertionCallback& onInsert, const UpdateSelfBuilder& builder,
              const std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, F)>& mirror,
              const std::function<void()>& ensurePresent, bool transient, F value)
{
    const shared_ptr<RecordTimeline> field = FieldForSet<Shape>(time, timeline, name, session, onInsert, ensurePresent);
    const Time at = transient ? session->GetTime() + 1 : session->GetNextTime();
    if (!mirror)
        throw std::bad_function_call();
    RecordFieldChange(*session, *field, mirror(*session, at, value), at, transient, builder);
}

template <typename F>
void SetProductField(Time time, const RecordTimeline& timeline, const std::string& name, SessionImpl* session,
                     const InsertionCallback& onInsert, const UpdateSelfBuilder& builder,
                     const std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, F)>& mirror,
                     const std::function<void()>& ensurePresent, bool transient, F value)
{
    SetField<ProductShape, F>(time, timeline, name, session, onInsert, builder, mirror, ensurePresent, transient,
                              value);
}

template <typename F>
void SetConstructorField(Time time, const RecordTimeline& timeline, const std::string& name, SessionImpl* session,
                         const InsertionCallback& onInsert, const UpdateSelfBuilder& builder,
                         const std::function<shared_ptr<XTypeRecord>(SessionImpl&, Time, F)>& mirror,
                         const std::function<void()>& ensurePresent, bool transient, F value)
{
    SetField<ConstructorShape, F>(time, timeline, name, session, onInsert, builder, mirror, ensurePresent,
                                  transient, value);
}

// The per-field patch maker of an extension-field view: a field's patch
// becomes the shape's generic field patch handed to the generic maker of
// the pair when that is set, else the owner's typed patch (from
// typedPatch) handed to the typed maker. The int argument is not used; the
// owner's zdomId and the view's time are passed on.
template <typename Shape, typename TPatch>
XFieldsImpl::FieldPatchCallback FieldPatchMakers(const CreatePatch<shared_ptr<TPatch>>& pair, int zdomId,
                                                 const std::string& valueName, Time time,
                                                 const TypedPatchMaker<TPatch>& typedPatch)
{
    return [pair, zdomId, valueName, time, typedPatch](const std::string& field) -> PatchCallback {
        return [pair, zdomId, valueName, time, typedPatch, field](int, Time,
                                                                   XTypePatchPtr patch) -> shared_ptr<ZavraPatch> {
            if (pair.fromGenericPatch)
                return pair.fromGenericPatch(zdomId, time, Shape::FieldPatch(valueName, field, patch));
            if (!typedPatch || !pair.fromTypedPatch)
                throw std::bad_function_call();
            return pair.fromTypedPatch(zdomId, time, typedPatch(field, patch));
        };
    };
}

// The extension-field view of a live value at time (valueName: the record
// name, or the constructor name).
template <typename Shape, typename TPatch>
shared_ptr<XFieldsImpl> GetXFieldsImpl(Time time, const ImplFields<TPatch>& fields, const std::string& valueName,
                                       const TypedPatchMaker<TPatch>& typedPatch)
{
    const ValueFieldSets sets = FieldSetsAt<Shape>(*fields.timeline, time);
    return zdom2::make_shared<XFieldsImpl>(
        time, sets.nonVanillaFields, sets.fields, fields.session, fields.withVanillaFields,
        FieldPatchMakers<Shape, TPatch>(fields.patchMakers, fields.timeline->zdomId, valueName, time, typedPatch));
}

template <typename TPatch>
shared_ptr<XFieldsImpl> GetProductXFieldsImpl(Time time, const ImplFields<TPatch>& fields,
                                              const std::string& recordName, const TypedPatchMaker<TPatch>& typedPatch)
{
    return GetXFieldsImpl<ProductShape, TPatch>(time, fields, recordName, typedPatch);
}

template <typename TPatch>
shared_ptr<XFieldsImpl> GetConstructorXFieldsImpl(Time time, const ImplFields<TPatch>& fields,
                                                  const std::string& constructorName,
                                                  const TypedPatchMaker<TPatch>& typedPatch)
{
    return GetXFieldsImpl<ConstructorShape, TPatch>(time, fields, constructorName, typedPatch);
}

// True when the value at time has present extension fields (the rule for
// handing out an extension-field view to a context without the flag).
template <typename Shape>
bool HasPresentExtensionFields(const RecordTimeline& timeline, Time time)
{
    const ValueFieldSets sets = FieldSetsAt<Shape>(timeline, time);
    return !sets.nonVanillaFields->Get(time)->present->empty();
}

} // namespace ImplHelper

} // namespace zdom2
