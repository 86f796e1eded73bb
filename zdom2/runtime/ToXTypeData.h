#pragma once

// Deep copies of generic values into immutable data. A value read through
// the XType faces (a live value of a session or an immutable one) becomes a
// new XTypeData that shares nothing with it; the copies of documents and of
// chosen objects use these for extension fields and other generic values.
//
// A record or constructor copy holds exactly the source's present fields
// (GetFields shows no others) and an empty phantom field set. Stateless; on
// the thread that owns the source. Throws std::runtime_error "Unknown
// XTypeTag" for a kind outside the seventeen and std::invalid_argument for
// a null value or field set anywhere in the source.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/runtime/XTypeData.h"

namespace zdom2 {

shared_ptr<XTypeData> ToXTypeData(const shared_ptr<const XType>& value);

// Every field of the set, in the order of its GetFieldNames, copied.
shared_ptr<XFieldsData> ToXFieldsData(const shared_ptr<const XFields>& fields);

} // namespace zdom2
