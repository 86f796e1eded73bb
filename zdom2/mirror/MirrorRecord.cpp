#include "zdom2/mirror/MirrorRecord.h"

#include "zdom2/mirror/MirrorXType.h"

namespace zdom2::detail {

bool Stated(const shared_ptr<const XFields>& view, const char* name)
{
    return view && view->GetField(name) != nullptr;
}

void MirrorExtensionFields(SessionImpl& session, Time t, const shared_ptr<const XFields>& view,
                           const std::set<std::string>& fieldNames, MirroredFields& maps)
{
    if (!view)
        return;
    for (const std::string& name : view->GetFieldNames()) {
        if (fieldNames.count(name) != 0)
            continue;
        (*maps.present)[name] = MakeXTypeTimeline(session, t, view->GetField(name));
    }
}

shared_ptr<NonVanillaFieldsTimeline> ExtensionTimeline(SessionImpl& session, Time t, const MirroredFields& maps)
{
    const auto extension = zdom2::make_shared<NonVanillaFields>(maps.present, maps.phantom);
    return zdom2::make_shared<NonVanillaFieldsTimeline>(t, extension, session.NextZdomId());
}

} // namespace zdom2::detail
