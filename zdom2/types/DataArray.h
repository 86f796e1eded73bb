#pragma once

// The engine of the generated data arrays (ArrayGadgetData, ArrayTokenData,
// ...): a typed face over one generic array value, shared with every other
// holder of it, and a change hook. Edits change the shared value in place,
// so every holder sees them; they run the hook first, and an empty hook (a
// view from a record getter) refuses them before anything changes.

#include "zdom2/runtime/ImplHelper.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/DataHelper.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace zdom2 {

template <typename Self, typename Interface>
class DataArray : public Interface {
public:
    // Throws std::invalid_argument for a null value; its kind is checked
    // by each read and edit.
    DataArray(const shared_ptr<XTypeData>& xTypeData, const std::function<void()>& onChange)
        : xTypeData(xTypeData), onChange(onChange)
    {
        DataHelper::CheckDataValue(xTypeData, Self::kClassName);
    }

    uint64_t Size() const override { return DataHelper::CheckXArray(xTypeData).elements.size(); }

    bool Empty() const override { return static_cast<const Interface&>(*this).Size() == 0; }

    void Remove(uint64_t index)
    {
        DataHelper::CheckEditIndex(xTypeData, index, false);
        ImplHelper::RunChangeCallback(onChange);
        DataHelper::RemoveArrayElem(xTypeData, index);
    }

    // The very value, for a record setter to store.
    const shared_ptr<XTypeData>& GetXTypeData() const { return xTypeData; }

protected:
    // Throws std::out_of_range at or past the count.
    const shared_ptr<XTypeData>& ElementData(uint64_t index) const
    {
        const std::vector<shared_ptr<XTypeData>>& elements = DataHelper::CheckXArray(xTypeData).elements;
        // A walk in order (a session mirroring the document) has the
        // elements ahead fetched meanwhile.
        if (index == nextInOrder_)
            ReadAhead(elements, index);
        nextInOrder_ = index + 1;
        return elements.at(index);
    }

    // The steps of every Insert: the position is checked, the hook runs,
    // then element() gives the element's generic value, which goes in
    // before index.
    template <typename MakeElement>
    void InsertElement(uint64_t index, const MakeElement& element)
    {
        DataHelper::CheckEditIndex(xTypeData, index, true);
        ImplHelper::RunChangeCallback(onChange);
        DataHelper::InsertArrayElem(xTypeData, index, element());
    }

    // The element's data object, refused when null: an insert takes the
    // element's own generic value, it never copies.
    template <typename E>
    static const E& CheckedElement(const shared_ptr<E>& element)
    {
        if (!element)
            throw std::invalid_argument(std::string(Self::kClassName) + "::Insert: null element");
        return *element;
    }

    const shared_ptr<XTypeData> xTypeData;
    const std::function<void()> onChange;

private:
    // One past the element read last: the next one a walk in order reads.
    mutable uint64_t nextInOrder_ = 0;
};

// A new empty array over a new generic array, with the no-op change hook:
// no two calls share a value, so what is appended to one never shows in
// another.
template <typename ArrayData>
shared_ptr<ArrayData> CreateEmptyArrayData()
{
    return zdom2::make_shared<ArrayData>(zdom2::make_shared<XArrayData>(std::vector<shared_ptr<XTypeData>>()), NoOpChangeHook);
}

} // namespace zdom2
