#pragma once

// The engines of the generated optional data values (MaybeStringData,
// MaybeLogoData, ...): a typed face over one generic optional value, shared
// with every other holder of it, and a change hook that the value hands on
// to the element data objects it makes. The object itself never changes.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"
#include "zdom2/types/LiveMaybe.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace zdom2::DataHelper {

// The value as a generic optional value. Throws
// "DataHelper::CheckXMaybe: GetTag() != XTypeTag::MAYBE" for any other kind.
const XMaybeData& CheckXMaybe(const XTypeData& value);

} // namespace zdom2::DataHelper

namespace zdom2 {

// Self is the generated class (it names itself in kClassName), Interface
// its optional interface.
template <typename Self, typename Interface>
class DataMaybe : public MaybeForwarders<Interface> {
public:
    // Throws std::invalid_argument for a null value; its kind is checked by
    // each read.
    DataMaybe(const shared_ptr<XTypeData>& xTypeData, const std::function<void()>& onChange)
        : xTypeData(xTypeData), onChange(onChange)
    {
        DataHelper::CheckDataValue(xTypeData, Self::kClassName);
    }

    bool IsJust() const override { return DataHelper::CheckXMaybe(*xTypeData).element != nullptr; }
    bool IsNothing() const override { return DataHelper::CheckXMaybe(*xTypeData).element == nullptr; }

    // The very value, for a record setter to store.
    const shared_ptr<XTypeData>& GetXTypeData() const { return xTypeData; }

    // The generic value of an optional value that must be of this data
    // class: a live view or another implementation of the interface is
    // refused (std::invalid_argument) rather than taken for one.
    static const shared_ptr<XTypeData>& XTypeDataOf(const Interface& value)
    {
        const auto* data = dynamic_cast<const Self*>(&value);
        if (data == nullptr)
            throw std::invalid_argument(std::string(Self::kClassName) + ": the value is not a data value");
        return data->GetXTypeData();
    }

    static const shared_ptr<XTypeData>& XTypeDataOf(const shared_ptr<Interface>& value)
    {
        if (!value)
            throw std::invalid_argument(std::string(Self::kClassName) + ": null value");
        return XTypeDataOf(*value);
    }

protected:
    // The element's generic value. Nothing has none to give: refused with
    // "<class>::FromJust called on Nothing" instead of handing on a null.
    const shared_ptr<XTypeData>& JustElement() const
    {
        const shared_ptr<XTypeData>& element = DataHelper::CheckXMaybe(*xTypeData).element;
        if (!element)
            throw std::runtime_error(std::string(Self::kClassName) + "::FromJust called on Nothing");
        return element;
    }

    const shared_ptr<XTypeData> xTypeData;
    const std::function<void()> onChange;
};

// Optional primitive values: the element's value is copied out of its
// generic face by Self::ReadElement, the checked read of its kind.
template <typename Self, typename Interface>
class DataMaybePrimitive : public DataMaybe<Self, Interface> {
public:
    using Element = typename MaybeForwarders<Interface>::Element;
    using DataMaybe<Self, Interface>::DataMaybe;

    Element FromJust() const override { return Self::ReadElement(*this->JustElement()->AsXType()); }
};

// Optional records and sum-type values: each FromJust makes a new element
// data object (Self::CreateElement) over the same element value and this
// value's change hook, so edits through it change the shared element.
template <typename Self, typename Interface>
class DataMaybeNonPrimitive : public DataMaybe<Self, Interface> {
public:
    using Element = typename MaybeForwarders<Interface>::Element;
    using DataMaybe<Self, Interface>::DataMaybe;

    Element FromJust() const override { return Self::CreateElement(this->JustElement(), this->onChange); }
};

} // namespace zdom2
