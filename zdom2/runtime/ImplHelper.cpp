/*
 * Resolves a field name to its timeline by searching the declared map first, then the present and
 * the phantom map of one NonVanillaFields. Reads return whichever entry matches, while a write to
 * a phantom field first moves it into the present map through a new head state. For a mutable
 * child that move is deferred: the lookup hands back a callback which runs the parent's callback
 * and then the writing lookup. The remaining functions are checks that throw before a caller casts
 * a record, runs an empty callback, edits an array or freezes a view.
 */
#include "zdom2/runtime/ImplHelper.h"

#include "zdom2/runtime/XTypeImplFactory.h"

#include <stdexcept>

namespace zdom2 {

namespace {

// Only builds the error; the lookups throw it themselves, each passing its own name so the message
// tells which one failed.
std::runtime_error NotPresent(const char* getter, const std::string& name)
{
    return std::runtime_error(std::string(getter) + ": field " + name + " not present and not phantom");
}

} // namespace

namespace ImplHelper {

shared_ptr<RecordTimeline> GetFieldTimelineForSet(const XFieldsRecord& fields, NonVanillaFieldsTimeline& nonVanillaFields,
                                                  SessionImpl* session, const std::string& name,
                                                  const InsertionCallback& onInsert)
{
    // A declared or already present field returns here or just below without using up a session
    // time or creating a head state.
    if (const auto declared = fields.find(name); declared != fields.end())
        return declared->second;
    const shared_ptr<NonVanillaFields> current = nonVanillaFields.Get(Time::NOW);
    if (const auto present = current->present->find(name); present != current->present->end())
        return present->second;
    const auto phantom = current->phantom->find(name);
    if (phantom == current->phantom->end())
        throw NotPresent("GetFieldTimelineForSet", name);

    const shared_ptr<RecordTimeline> promoted = phantom->second;
    // The edit goes into copies because the current set still answers reads at earlier times,
    // where the field must stay phantom.
    const auto newPresent = CopyXFieldsRecord(*current->present);
    const auto newPhantom = CopyXFieldsRecord(*current->phantom);
    (*newPresent)[name] = promoted;
    // Keeps the name in one map only; the timeline object itself is shared, so holders of the
    // phantom's timeline see the promoted field too.
    newPhantom->erase(name);
    const auto promotedSet = zdom2::make_shared<NonVanillaFields>(newPresent, newPhantom);
    // Taken only after the lookup has succeeded, so an unknown name throws without advancing the
    // session.
    const Time t = session->GetNextTime();
    // Holds onInsert and name by reference, so it is usable only while this call is running.
    const ChangePatchFunction onChange = [&onInsert, t, &name, promoted, session]() -> shared_ptr<ZavraPatch> {
        const shared_ptr<XTypeImpl> view = XTypeImplFactory::Create(t, promoted, session, PatchCallback());
        // The pointer shares ownership with view but points at its XType, so the view lives as
        // long as the value is held.
        const shared_ptr<XType> value(view, const_cast<XType*>(view->AsXType()));
        if (!onInsert)
            throw std::bad_function_call();
        return onInsert(t, name, value);
    };
    NewHeadState(session, nonVanillaFields, promotedSet, onChange);
    return promoted;
}

FieldTimelinePair GetXFieldsNonPrimitiveFieldTimeline(
    Time time, const shared_ptr<XFieldsRecord>& fields, const shared_ptr<NonVanillaFieldsTimeline>& nonVanillaFields,
    const std::string& name, SessionImpl* session, const ReadInsertionCallback& onInsert,
    const std::function<void()>& parentEnsurePresent)
{
    // A field that is declared or present needs no promotion of its own, so the child simply
    // carries the parent's callback.
    if (const auto declared = fields->find(name); declared != fields->end())
        return {declared->second, parentEnsurePresent};
    const shared_ptr<NonVanillaFields> atTime = nonVanillaFields->Get(time);
    if (const auto present = atTime->present->find(name); present != atTime->present->end())
        return {present->second, parentEnsurePresent};
    const auto phantom = atTime->phantom->find(name);
    if (phantom == atTime->phantom->end())
        throw NotPresent("GetXFieldsNonPrimitiveFieldTimeline", name);

    // Bridges the two callback types, which differ in the constness of the value. This wrapper is
    // never empty itself, so a missing onInsert is caught by the check inside it.
    const InsertionCallback adapted = [onInsert](Time t, const std::string& field,
                                                 const shared_ptr<XType>& value) -> shared_ptr<ZavraPatch> {
        if (!onInsert)
            throw std::bad_function_call();
        return onInsert(t, field, shared_ptr<const XType>(value));
    };
    std::function<void()> staging = [parentEnsurePresent, fields, nonVanillaFields, name, session, adapted]() {
        if (!parentEnsurePresent)
            throw std::bad_function_call();
        // The parent goes first, so its promotion gets the earlier session time. Running the
        // callback again is harmless for this field: the lookup then finds it present and returns.
        parentEnsurePresent();
        GetFieldTimelineForSet(*fields, *nonVanillaFields, session, name, adapted);
    };
    return {phantom->second, std::move(staging)};
}

const shared_ptr<RecordTimeline>* FindFieldTimeline(Time time, const XFieldsRecord& fields,
                                                   const NonVanillaFieldsTimeline& nonVanillaFields,
                                                   const std::string& name)
{
    // Returns the address of the map's own entry, so no shared_ptr is copied.
    if (const auto declared = fields.find(name); declared != fields.end())
        return &declared->second;
    // The maps are held by the frame's NonVanillaFields, which the timeline
    // keeps for the session's life.
    const NonVanillaFields& atTime = *nonVanillaFields.Get(time);
    if (const auto present = atTime.present->find(name); present != atTime.present->end())
        return &present->second;
    if (const auto phantom = atTime.phantom->find(name); phantom != atTime.phantom->end())
        return &phantom->second;
    return nullptr;
}

const shared_ptr<RecordTimeline>& GetXFieldsNonPrimitiveFieldTimelineReadOnly(
    Time time, const XFieldsRecord& fields, const NonVanillaFieldsTimeline& nonVanillaFields, const std::string& name)
{
    if (const shared_ptr<RecordTimeline>* found = FindFieldTimeline(time, fields, nonVanillaFields, name))
        return *found;
    throw NotPresent("GetXFieldsNonPrimitiveFieldTimelineReadOnly", name);
}

const XArrayRecord& CheckXArray(const XTypeRecord& record)
{
    if (record.GetTag() != XTypeTag::ARRAY)
        throw std::runtime_error("ImplHelper::CheckXArray: GetTag() != XTypeTag::ARRAY");
    // The static_cast checks nothing at run time; the tag test above is what makes it valid.
    return static_cast<const XArrayRecord&>(record);
}

const XConstructorRecord& CheckXConstructor(const XTypeRecord& record)
{
    if (record.GetTag() != XTypeTag::CONSTRUCTOR)
        throw std::runtime_error("ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    return static_cast<const XConstructorRecord&>(record);
}

void RunChangeCallback(const std::function<void()>& ensurePresent)
{
    if (!ensurePresent)
        throw std::bad_function_call();
    ensurePresent();
}

void CheckArrayPosition(uint64_t index, uint64_t size, bool inserting)
{
    // Inserting at size appends, so with 3 elements insert accepts 0 to 3 and remove 0 to 2; an
    // empty array refuses every remove.
    if (inserting ? index > size : index >= size)
        throw std::out_of_range(std::string(inserting ? "Insert" : "Remove") + ": index " + std::to_string(index) +
                                " outside an array of " + std::to_string(size) + " elements");
}

Time FreezeTime(Time time, const RecordTimeline& timeline, SessionImpl& session, const char* className)
{
    // Tested before the flush, so a refused call leaves the session's pending stages alone.
    if (time != Time::NOW)
        throw std::runtime_error("InternalFreeze() called on frozen " + std::string(className) + " with zdomId " +
                                 std::to_string(timeline.zdomId));
    session.FlushTransientStages();
    return session.GetTime();
}

} // namespace ImplHelper

} // namespace zdom2
