#include "zdom2/mirror/MirrorRecord.h"

#include "zdom2/mirror/MirrorXType.h"

namespace zdom2::detail {

bool Stated(const shared_ptr<const XFields>& view, const char* name)
{
    return view && view->GetField(name) != nullptr;
}

shared_ptr<RecordTimeline> KeepHeldEnumName(shared_ptr<RecordTimeline> timeline, const shared_ptr<const XType>& held)
{
    if (!held || held->GetTag() != XTypeTag::ENUM || timeline->frames.size() != 1)
        return timeline;
    const shared_ptr<XTypeRecord>& made = timeline->frames[0].value;
    if (!made || made->GetTag() != XTypeTag::ENUM)
        return timeline;
    const std::string& heldName = static_cast<const XEnum&>(*held).GetEnumName();
    const auto& record = static_cast<const XEnumRecord&>(*made);
    if (record.name != heldName)
        timeline->frames[0].value = zdom2::make_shared<XEnumRecord>(heldName, record.value);
    return timeline;
}

void MirrorExtensionFields(SessionImpl& session, Time t, const shared_ptr<const XFields>& view,
                           const std::set<std::string>& fieldNames, MirroredFields& maps)
{
    if (!view)
        return;
    for (const std::string& name : view->GetFieldNames()) {
        if (fieldNames.count(name) != 0)
            continue;
        session.NoteUnknownContent();
        (*maps.present)[name] = MakeXTypeTimeline(session, t, view->GetField(name));
    }
}

void ReadExtensionFields(SessionImpl& session, Time t, const shared_ptr<const XFields>& view,
                         const std::set<std::string>& fieldNames)
{
    if (!view)
        return;
    for (const std::string& name : view->GetFieldNames()) {
        if (fieldNames.count(name) == 0)
            MakeXTypeTimeline(session, t, view->GetField(name));
    }
}

shared_ptr<NonVanillaFieldsTimeline> ExtensionTimeline(SessionImpl& session, Time t, const MirroredFields& maps)
{
    const auto extension = zdom2::make_shared_in<NonVanillaFields>(session.Blocks(), maps.present, maps.phantom);
    return zdom2::make_shared_in<NonVanillaFieldsTimeline>(session.Blocks(), t, extension, session.NextZdomId());
}

} // namespace zdom2::detail
