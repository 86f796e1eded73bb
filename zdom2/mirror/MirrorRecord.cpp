/*
 * Holds the parts of the record mirror that do not depend on the mirrored type: the shared
 * defaults, the lookup in a value's extension-field view, and the mirroring of names outside the
 * type's table. ViewFields settles once, when constructed, whether a view is read in place or
 * through its interface. ExtensionTimeline has to come after the fields are mirrored, because its
 * id is drawn last.
 */
#include "zdom2/mirror/MirrorRecord.h"

#include "zdom2/mirror/MirrorXType.h"

#include <string_view>
#include <typeinfo>

namespace zdom2 {

shared_ptr<RecordTimeline> MirrorNothingDefault(SessionImpl& session, Time t)
{
    if (session.OnlyReads())
        return nullptr;
    // Only the record is shared; the timeline around it is new, so each default still has an id of
    // its own.
    const shared_ptr<XTypeRecord> record = MirrorNothing(session);
    return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, session.NextZdomId());
}

shared_ptr<RecordTimeline> MirrorEmptyArrayDefault(SessionImpl& session, Time t)
{
    static const size_t slot = SessionImpl::NewSharedRecordSlot();
    // The lambda runs only while the session's slot is empty; later calls wrap the same empty
    // array record in a new timeline.
    return MirrorSharedDefault(session, t, slot, [](SessionImpl& in, Time) -> shared_ptr<XTypeRecord> {
        const auto elements = zdom2::make_shared_in<RecordTimelineVector>(in.Blocks());
        return zdom2::make_shared_in<XArrayRecord>(in.Blocks(), elements);
    });
}

} // namespace zdom2

namespace zdom2::detail {

namespace {

// The view as a plain data field set, or null. The dynamic type is asked of
// the raw pointer: dereferencing the shared pointer inside typeid would be a
// call there.
const XFieldsData* AsDataFields(const XFields* view)
{
    // The type must match exactly: an object of a class derived from XFieldsData gives null here
    // and is asked through its interface.
    return view != nullptr && typeid(*view) == typeid(XFieldsData) ? static_cast<const XFieldsData*>(view) : nullptr;
}

} // namespace

// view_ is a reference, so the shared pointer passed in must outlive this object; callers keep it
// in a local variable.
ViewFields::ViewFields(const shared_ptr<const XFields>& view) : view_(view), data_(AsDataFields(view.get())) {}

shared_ptr<const XType> ViewFields::Get(std::string_view name) const
{
    if (data_ != nullptr) {
        const auto found = data_->values.find(name);
        // A name stored with a null value counts as absent, so Stated is false for it.
        return found == data_->values.end() || !found->second ? nullptr : ToXType(found->second);
    }
    return view_ ? view_->GetField(std::string(name)) : nullptr;
}

bool Stated(const ViewFields& view, std::string_view name)
{
    return view.Get(name) != nullptr;
}

shared_ptr<RecordTimeline> KeepHeldEnumName(shared_ptr<RecordTimeline> timeline, const shared_ptr<const XType>& held)
{
    // timeline may be null only when held is null or not an enumeration, since the frame count is
    // read otherwise.
    if (!held || held->GetTag() != XTypeTag::ENUM || timeline->frames.size() != 1)
        return timeline;
    const shared_ptr<XTypeRecord>& made = timeline->frames[0].value;
    if (!made || made->GetTag() != XTypeTag::ENUM)
        return timeline;
    const std::string& heldName = static_cast<const XEnum&>(*held).GetEnumName();
    const auto& record = static_cast<const XEnumRecord&>(*made);
    // The frame gets a new record with the held name and the same value, rather than a changed
    // name in the old one, because records never change once made.
    if (record.name != heldName)
        timeline->frames[0].value = zdom2::make_shared<XEnumRecord>(heldName, record.value);
    return timeline;
}

void MirrorExtensionFields(SessionImpl& session, Time t, const ViewFields& view,
                           const std::set<std::string>& fieldNames, MirroredFields& maps)
{
    view.ForEachOther(fieldNames, [&](const std::string& name, const shared_ptr<const XType>& field) {
        // The right side of the assignment runs first, so a failure while mirroring leaves no
        // empty entry under name.
        session.NoteUnknownContent();
        (*maps.present)[name] = MakeXTypeTimeline(session, t, field);
    });
}

void ReadExtensionFields(SessionImpl& session, Time t, const ViewFields& view,
                         const std::set<std::string>& fieldNames)
{
    view.ForEachOther(fieldNames, [&](const std::string& name, const shared_ptr<const XType>& field) {
        // InField puts the field's name on a refusal. The result is dropped, as nothing is kept in
        // a session that only reads.
        InField(name, [&] { MakeXTypeTimeline(session, t, field); });
    });
}

shared_ptr<NonVanillaFieldsTimeline> ExtensionTimeline(SessionImpl& session, Time t, const MirroredFields& maps)
{
    const auto extension = zdom2::make_shared_in<NonVanillaFields>(session.Blocks(), maps.present, maps.phantom);
    return zdom2::make_shared_in<NonVanillaFieldsTimeline>(session.Blocks(), t, extension, session.NextZdomId());
}

} // namespace zdom2::detail
