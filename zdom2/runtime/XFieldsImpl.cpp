/*
 * Presents two field sources as one set: extension fields, whose present and phantom maps have a
 * timeline of their own, and the fixed map of vanilla fields, seen only when withVanillaFields is
 * set. Adding or removing a name records a new pair of maps on the extension timeline, while the
 * values live on one timeline per field. A field removed with a default moves to the phantom map
 * with its timeline still open, and a later InsertField under that name continues it through
 * Revive. Both changes require a view at Time::NOW.
 */
#include "zdom2/runtime/XFieldsImpl.h"

#include "zdom2/mirror/MirrorXType.h"
#include "zdom2/runtime/XTypeImplFactory.h"

#include <stdexcept>

namespace zdom2 {

namespace {

// Rests on the numeric order of XTypeTag: ENUM and every tag from REF upward count as primitive.
// Reordering the tags would change which revived values are staged and which are committed.
bool IsPrimitive(XTypeTag tag)
{
    return tag == XTypeTag::ENUM || static_cast<int32_t>(tag) >= static_cast<int32_t>(XTypeTag::REF);
}

shared_ptr<const XType> ViewAt(Time t, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                               const PatchCallback& callback)
{
    return FaceOf(XTypeImplFactory::Create(t, timeline, session, callback));
}

} // namespace

XFieldsImpl::XFieldsImpl(Time time, const shared_ptr<NonVanillaFieldsTimeline>& extensionFields,
                         const shared_ptr<XFieldsRecord>& vanillaFields, SessionImpl* session, bool withVanillaFields,
                         const FieldPatchCallback& fieldPatchCallback)
    : time(time), extensionFields(extensionFields), vanillaFields(vanillaFields), session(session),
      withVanillaFields(withVanillaFields), fieldPatchCallback(fieldPatchCallback)
{
}

std::vector<std::string> XFieldsImpl::GetFieldNames() const
{
    // Extension names come first, then vanilla ones; each group keeps the order of its own map.
    std::vector<std::string> names = GetNonVanillaFieldNames();
    if (withVanillaFields)
        for (const auto& entry : *vanillaFields)
            names.push_back(entry.first);
    return names;
}

std::vector<std::string> XFieldsImpl::GetNonVanillaFieldNames() const
{
    const shared_ptr<NonVanillaFields> atTime = extensionFields->Get(time);
    return GetXFieldsRecordNames(*atTime->present);
}

shared_ptr<const XType> XFieldsImpl::GetField(const std::string& name) const
{
    return FaceOf(GetMutable(name));
}

PatchCallback XFieldsImpl::CallbackFor(const std::string& name) const
{
    if (!fieldPatchCallback)
        throw std::bad_function_call();
    return fieldPatchCallback(name);
}

shared_ptr<XTypeImpl> XFieldsImpl::GetMutable(const std::string& name) const
{
    const shared_ptr<NonVanillaFields> atTime = extensionFields->Get(time);
    // The extension map is asked first, so its field wins over a vanilla one of the same name.
    // Without withVanillaFields a vanilla name gives null, just like an unknown one.
    shared_ptr<RecordTimeline> field = FindXFieldsRecordTimeline(*atTime->present, name);
    if (!field && withVanillaFields)
        field = FindXFieldsRecordTimeline(*vanillaFields, name);
    if (!field)
        return nullptr;
    return XTypeImplFactory::Create(time, field, session, CallbackFor(name));
}

void XFieldsImpl::InsertField(const std::string& name, shared_ptr<const XType> value, InsertionCallback createPatch)
{
    if (time != Time::NOW)
        throw std::runtime_error("InsertField called on frozen XFieldsImpl");
    const shared_ptr<NonVanillaFields> current = extensionFields->Get(Time::NOW);
    if (current->present->count(name) != 0)
        throw std::runtime_error("InsertField: '" + name + "' already present");
    if (!value)
        throw std::invalid_argument("InsertField: null value");
    // A phantom name still has an open timeline holding its default, so it is taken up again
    // rather than given a second timeline.
    if (current->phantom->count(name) != 0) {
        Revive(name, value, createPatch);
        return;
    }
    const Time t = session->GetNextTime();
    const shared_ptr<RecordTimeline> field = MakeXTypeTimeline(*session, t, value);
    // The current map also belongs to the frame that earlier times read, so the field is added to
    // a copy. The phantom map does not change and is shared between both states.
    const auto present = CopyXFieldsRecord(*current->present);
    (*present)[name] = field;
    const auto fields = zdom2::make_shared<NonVanillaFields>(present, current->phantom);
    // Refers to this view and to the caller's name and createPatch, so it may run only while this
    // call is active.
    const ChangePatchFunction onChange = [this, t, field, &name, &createPatch]() -> shared_ptr<ZavraPatch> {
        const shared_ptr<const XType> view = ViewAt(t, field, session, CallbackFor(name));
        if (!createPatch)
            throw std::bad_function_call();
        // The pointer shares ownership with the view; the cast only drops const, because the
        // insertion callback takes a mutable XType.
        return createPatch(t, name, shared_ptr<XType>(view, const_cast<XType*>(view.get())));
    };
    NewHeadState(session, *extensionFields, fields, onChange);
}

// The phantom field becomes present (one new head state of the extension
// fields), then takes the new value: staged for enums and leaves, committed
// for containers. The value is mirrored before the old one is closed.
void XFieldsImpl::Revive(const std::string& name, const shared_ptr<const XType>& value,
                         const InsertionCallback& createPatch)
{
    const shared_ptr<RecordTimeline> field =
        ImplHelper::GetFieldTimelineForSet(*vanillaFields, *extensionFields, session, name, createPatch);
    const PatchCallback callback = CallbackFor(name);
    const shared_ptr<XTypeRecord> old = field->Get(Time::NOW);
    if (IsPrimitive(value->GetTag())) {
        // Read after the field has become present, which moves the clock. If it now stands at 9,
        // c0 is 9 and t is 10, the same time TransientStage works out for itself; the patch then
        // pairs the default seen at 9 with the new value seen at 10.
        const Time c0 = session->GetTime();
        const Time t = c0 + 1;
        const shared_ptr<XTypeRecord> record = MirrorXType(*session, t, value);
        old->Close(t);
        // Kept by the session among its pending stages: owns what it uses.
        SessionImpl* const s = session;
        const ChangePatchFunction onChange = [callback, field, c0, t, s]() -> shared_ptr<ZavraPatch> {
            auto pair = zdom2::make_shared<XTypePatchReplace::Pair>(ViewAt(c0, field, s, callback),
                                                                    ViewAt(t, field, s, callback));
            if (!callback)
                throw std::bad_function_call();
            return callback(field->zdomId, t, shared_ptr<const XTypePatch>(new XTypePatchReplace(pair)));
        };
        TransientStage(session, *field, record, onChange);
        return;
    }
    // A container is committed, so its time comes from GetNextTime and must match the one
    // NewHeadState reaches. The patch reads the old value at t - 1, the last time before the new
    // frame.
    const Time t = session->GetNextTime();
    const shared_ptr<XTypeRecord> record = MirrorXType(*session, t, value);
    old->Close(t);
    const ChangePatchFunction onChange = [this, &callback, field, t]() -> shared_ptr<ZavraPatch> {
        auto pair = zdom2::make_shared<XTypePatchReplace::Pair>(ViewAt(t - 1, field, session, callback),
                                                                ViewAt(t, field, session, callback));
        if (!callback)
            throw std::bad_function_call();
        return callback(field->zdomId, t, shared_ptr<const XTypePatch>(new XTypePatchReplace(pair)));
    };
    NewHeadState(session, *field, record, onChange);
}

void XFieldsImpl::RemoveField(const std::string& name, shared_ptr<const XType> defaultValue,
                              InsertionCallback createPatch)
{
    if (time != Time::NOW)
        throw std::runtime_error("RemoveField called on frozen XFieldsImpl");
    const shared_ptr<NonVanillaFields> current = extensionFields->Get(Time::NOW);
    const shared_ptr<RecordTimeline> field = FindXFieldsRecordTimeline(*current->present, name);
    if (!field)
        throw std::runtime_error("RemoveField: field '" + name + "' not present");
    // NewHeadState makes this same check, but only after the field below has been closed, which
    // would leave a present field dead. A frozen timeline has already made Get throw above.
    if (extensionFields->frames.back().start > session->GetTime())
        throw std::runtime_error("NewHeadState() called with out of sync timeline");

    const Time t = session->GetNextTime();
    // The default lands right after the removal; mirrored first so that a
    // default that cannot be taken changes nothing.
    shared_ptr<XTypeRecord> fallback;
    if (defaultValue)
        fallback = MirrorXType(*session, t + 1, defaultValue);
    const auto present = CopyXFieldsRecord(*current->present);
    present->erase(name);
    shared_ptr<XFieldsRecord> phantom = current->phantom;
    // With a default, the timeline stays open and moves to the phantom map, so the field can be
    // revived. Without one, the value and then the timeline are closed at t, and the name is in
    // neither map unless it was already a phantom.
    if (defaultValue) {
        phantom = CopyXFieldsRecord(*current->phantom);
        (*phantom)[name] = field;
    } else {
        const shared_ptr<XTypeRecord> old = field->Get(Time::NOW);
        old->Close(t);
        field->Close(t);
    }
    // The view is taken at t - 1, the last time the field was present; without a default its
    // timeline has no value at t.
    const ChangePatchFunction onChange = [this, t, field, &name, &createPatch]() -> shared_ptr<ZavraPatch> {
        const shared_ptr<const XType> view = ViewAt(t - 1, field, session, CallbackFor(name));
        if (!createPatch)
            throw std::bad_function_call();
        return createPatch(t, name, shared_ptr<XType>(view, const_cast<XType*>(view.get())));
    };
    NewHeadState(session, *extensionFields, zdom2::make_shared<NonVanillaFields>(present, phantom), onChange);

    // With t = 9 the removal is recorded at 9 and the default at 10: a read of the field's
    // timeline at 9 still gives the removed value, and at 10 the default. The old value is
    // therefore closed at the second time, not at t. This step passes an empty patch function, so
    // only the removal supplies a patch.
    if (fallback) {
        const shared_ptr<XTypeRecord> old = field->Get(Time::NOW);
        old->Close(session->GetNextTime());
        NewHeadState(session, *field, fallback, ChangePatchFunction());
    }
}

} // namespace zdom2
