#pragma once

// The engine of the generated data records and sum-type kinds: typed faces
// over one generic value (an XProductData, or an XConstructorData for a
// kind) and a change hook. Getters read the present field, else the
// phantom default; setters run the hook, store the converted value among
// the present fields and drop the name from the phantom fields. The value
// is shared with whoever built it, never copied. A generated data class
// holds one DataValue and forwards each operation to it.
//
// Used on one thread at a time; nothing is locked. Failures are
// std::runtime_error with the helpers' fixed texts, std::bad_function_call
// for an empty change hook (a view a getter made), std::invalid_argument
// for a null value.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string>

namespace zdom2 {

// The three field-name sets of a record or kind: the properties (withheld
// by the data GetXFields), the carried-over names (phantom fields a copy
// with new ids carries as extension fields) and the schema names (every
// field; the mirror and the document walk tell extension fields by them).
struct RecordNameSets {
    std::set<std::string> property;
    std::set<std::string> carriedOver;
    std::set<std::string> schema;
};

// Records: XProductData, checked with "DataHelper::CheckXProduct ...".
struct DataProductShape {
    static const XProductData& Value(const shared_ptr<XTypeData>& value) { return DataHelper::CheckXProduct(value); }
    static DataFieldSets Sets(const shared_ptr<XTypeData>& value) { return DataHelper::ProductFieldSets(value); }
    static void Merge(const shared_ptr<XTypeData>& value, const XFieldsData& extra)
    {
        DataHelper::CheckXProduct(value).MergeFields(extra);
    }
};

// Sum-type values: XConstructorData, checked with
// "DataHelper::CheckXConstructor ...".
struct DataConstructorShape {
    static const XConstructorData& Value(const shared_ptr<XTypeData>& value)
    {
        return DataHelper::CheckXConstructor(value);
    }
    static DataFieldSets Sets(const shared_ptr<XTypeData>& value)
    {
        return DataHelper::ConstructorFieldSets(value);
    }
    static void Merge(const shared_ptr<XTypeData>& value, const XFieldsData& extra)
    {
        DataHelper::CheckXConstructor(value).MergeFields(extra);
    }
};

// A data child view over a field's value, with an empty change hook: the
// container and record data classes are made with their constructor.
template <typename View>
shared_ptr<View> MakeDataView(const shared_ptr<XTypeData>& value, const std::function<void()>& hook)
{
    return zdom2::make_shared<View>(value, hook);
}

// The generic value a data object holds, for a setter to store (shared).
// Throws std::invalid_argument for a null object.
template <typename Data>
const shared_ptr<XTypeData>& HeldValue(const shared_ptr<Data>& data)
{
    if (!data)
        throw std::invalid_argument("data setter: null value");
    return data->GetXTypeData();
}

template <typename Shape = DataProductShape>
class DataValue {
public:
    // Shares the value and copies the hook; checks only that the value is
    // not null (className names the data class).
    DataValue(const shared_ptr<XTypeData>& value, const std::function<void()>& onChange, const char* className)
        : value(value), onChange(onChange)
    {
        DataHelper::CheckDataValue(value, className);
    }

    template <typename V>
    V Single(const std::string& name, V (*read)(const XType&)) const
    {
        return read(*Field(name)->AsXType());
    }

    // A new child view over the field's stored value (shared), with an
    // empty change hook.
    template <typename Factory>
    auto Child(const std::string& name, const Factory& factory) const
    {
        return factory(Field(name), std::function<void()>());
    }

    // properties: the type's property names (withheld).
    shared_ptr<XFieldsData> XFields(const FieldNameList& properties) const
    {
        return DataHelper::GetXFields(*Shape::Value(value).fields, properties);
    }

    // Checks the value, runs the hook, then stores convert()'s value.
    template <typename Convert>
    void Set(const std::string& name, const Convert& convert) const
    {
        const DataFieldSets sets = Shape::Sets(value);
        DataHelper::StoreField(sets, name, onChange, convert);
    }

    // Every given field becomes present (values shared); no hook runs.
    void SetXFields(const XFieldsData& extra) const { Shape::Merge(value, extra); }

    // The present field set itself (shared, not copied), checked: what the
    // generic kinds of sum types show as their extension fields.
    shared_ptr<XFieldsData> PresentFields() const { return Shape::Sets(value).present; }

    const shared_ptr<XTypeData> value;
    const std::function<void()> onChange;

private:
    // The checked value's own field sets, read in place: a getter shares
    // no count.
    const shared_ptr<XTypeData>& Field(const std::string& name) const
    {
        const auto& checked = Shape::Value(value);
        return DataHelper::GetConstructorField(*checked.fields, *checked.phantomFields, name);
    }
};

} // namespace zdom2
