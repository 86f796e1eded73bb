/*
 * Copies connector ends onto mapped targets, together with the extension fields worth keeping. The
 * optional form hands a present end to CopyConnectorEndWithNewIds, which remaps the target before
 * it builds anything and then adds what CopiedExtensionFields kept.
 */
#include "zdom2/document/CopyWithNewIds.h"

#include "zdom2/defaults/DefaultConnectorEndData.h"
#include "zdom2/runtime/ToXTypeData.h"

namespace zdom2 {

shared_ptr<XFieldsData> CopiedExtensionFields(const shared_ptr<const XFields>& fields, const RecordNameSets& names)
{
    if (!fields)
        return nullptr;
    auto kept = zdom2::make_shared<XFieldsData>();
    for (const std::string& name : fields->GetFieldNames()) {
        // The phantom test has to come first in effect: such a name is also a schema name, so the
        // second test alone would drop it.
        if (names.carriedOver.count(name) != 0 || names.schema.count(name) == 0)
            kept->Set(name, ToXTypeData(fields->GetField(name)));
    }
    // Null rather than an empty set, so the caller leaves the new end's own fields untouched.
    return kept->values.empty() ? nullptr : kept;
}

shared_ptr<ConnectorEndData> CopyConnectorEndWithNewIds(const IConnectorEnd& end, const IdRemapMap* map)
{
    const auto copy = CreateDefaultConnectorEndData(RemapId(map, end.GetTarget()));
    if (const auto kept = CopiedExtensionFields(end.GetXFields(), ConnectorEndData::NameSets()))
        copy->SetXFields(*kept);
    return copy;
}

shared_ptr<MaybeConnectorEndData> CopyMaybeConnectorEndWithNewIds(const IMaybeConnectorEnd& end,
                                                                  const IdRemapMap* map)
{
    if (!end.IsJust())
        return CreateNothingMaybeConnectorEndData();
    return CreateJustMaybeConnectorEndData(*CopyConnectorEndWithNewIds(*end.FromJust(), map));
}

} // namespace zdom2
