#pragma once

// Copies of typed values into new data, with every object id they hold
// passed through an id map (IdRemap.h): the snapshot of a live object in
// which each referenced object carries its new id. A null map keeps the
// ids. The copies share nothing with their source.
//
// Extension fields follow one rule for every type: a field is copied when
// its name is a phantom field name of the type (a schema field the document
// carries among its extension fields) or no field name of the type at all;
// an extension field that repeats a schema field is left out, since the
// typed copy already holds that field.
//
// Stateless; on the thread that owns the source. A failure (an id the map
// lacks: "Invalid ID found: <id>") abandons the copy; no partial copy is
// returned.

#include "zdom2/document/IdRemap.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/types/ConnectorEndData.h"
#include "zdom2/types/DataRecord.h"
#include "zdom2/types/IMaybeConnectorEnd.h"
#include "zdom2/types/MaybeConnectorEndData.h"

namespace zdom2 {

// The extension fields a copy keeps, deep-copied, in the order of the
// set's names; null for a null set or when none is kept.
shared_ptr<XFieldsData> CopiedExtensionFields(const shared_ptr<const XFields>& fields, const RecordNameSets& names);

// A new connector end attached to the mapped target, with its kept
// extension fields.
shared_ptr<ConnectorEndData> CopyConnectorEndWithNewIds(const IConnectorEnd& end, const IdRemapMap* map);

// Nothing stays nothing; a present end is copied as above.
shared_ptr<MaybeConnectorEndData> CopyMaybeConnectorEndWithNewIds(const IMaybeConnectorEnd& end,
                                                                  const IdRemapMap* map);

} // namespace zdom2
