#pragma once

// The default data of the document's top records, and the identity text
// of the styled records that have no id.
//
// CreateDefaultZavraData: the root "zavra" with every field at its default:
// aspectRatio "off", the default background, document style and overview,
// no background sound, logo or template information, no path steps and no
// canvas objects; "zavraType" is a phantom field holding "kolvo", so a
// document that states no kind is of the "kolvo" kind. The XML reader
// starts the root element from it and sets what the document states; the
// copies with new ids start from it too.
//
// CreateDefaultDocumentStyleData: a "documentStyle" with no font classes,
// font families or style declarations and no phantom fields; the XML
// reader starts a documentStyle element from it, the document writer and
// the copy with new ids compare and start with it. Every call builds new
// values; the object carries the no-op change hook. No state; fails only by
// exhausting memory.
//
// ZdomIdToString: the decimal text of a live record's zdomId (its record
// timeline's identity, which the session handed out when it mirrored the
// record). The document walk for unknown content and the selector query
// identify the background, logo and overview by it, where canvas objects
// use their id. The object must be bound to a session (a field context
// over a record timeline).

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/types/DocumentStyleData.h"
#include "zdom2/types/ZavraData.h"

#include <string>

namespace zdom2 {

shared_ptr<ZavraData> CreateDefaultZavraData();
shared_ptr<DocumentStyleData> CreateDefaultDocumentStyleData();

// For any live record whose GetFields() gives its field context.
template <typename LiveRecord>
std::string ZdomIdToString(const LiveRecord& object)
{
    return std::to_string(object.GetFields()->timeline->zdomId);
}

} // namespace zdom2
