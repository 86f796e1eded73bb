#pragma once

// The optional-value readers of records whose optional properties are
// flattened into value accessors (the style block): the property's element
// value, or an empty optional for Nothing, read straight from the field's
// timeline (live) or generic value (data) without building a view. The
// style cascade reads every property of every matching rule this way, so
// these reads allocate nothing of their own.
//
// Called by the generated live and data classes on the session's thread.
// Failures are std::runtime_error with the helpers' fixed texts: the record
// check, the field lookup, the MAYBE check, then the element's own check
// (read).

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/ImplHelperMaybe.h"
#include "zdom2/runtime/ImplHelperRecord.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/DataMaybe.h"

#include <optional>
#include <string>

namespace zdom2 {

// The live form: the record at time, the field by the read-only lookup
// (which never stages anything), its optional record at time, then the
// element's record at time converted by read.
template <typename E>
std::optional<E> ReadLiveOptionalField(Time time, const RecordTimeline& record, const std::string& name,
                                       E (*read)(const XTypeRecord&))
{
    const ValueFieldSets sets = ImplHelper::FieldSetsAt<ProductShape>(record, time);
    const shared_ptr<RecordTimeline>& field =
        ImplHelper::GetXFieldsNonPrimitiveFieldTimelineReadOnly(time, *sets.fields, *sets.nonVanillaFields, name);
    const shared_ptr<RecordTimeline> element = ImplHelper::GetMaybeElementTimeline(time, *field);
    if (!element)
        return std::nullopt;
    const shared_ptr<XTypeRecord> value = element->Get(time);
    return read(*value);
}

// The data form: the present field, else the phantom default, as an
// optional value; its element converted by read.
template <typename E>
std::optional<E> ReadDataOptionalField(const shared_ptr<XTypeData>& record, const std::string& name,
                                       E (*read)(const XType&))
{
    const DataFieldSets sets = DataHelper::ProductFieldSets(record);
    const shared_ptr<XTypeData>& field = DataHelper::GetConstructorField(*sets.present, *sets.phantom, name);
    const shared_ptr<XTypeData>& element = DataHelper::CheckXMaybe(*field).element;
    if (!element)
        return std::nullopt;
    return read(*element->AsXType());
}

} // namespace zdom2
