#pragma once

// Checks and edits shared by the data classes of the document model: typed
// faces over one immutable generic value and a change hook.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/types/FieldNameWalk.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace zdom2 {

// The two field sets of a record or sum-type data value; both shared with
// the value.
struct DataFieldSets {
    shared_ptr<XFieldsData> present;
    shared_ptr<XFieldsData> phantom;
};

// The change hook of every value the default factories make: takes
// nothing, does nothing. Unlike an empty hook it never refuses a change,
// so appending to a default array proceeds and notifies nobody.
void NoOpChangeHook();

} // namespace zdom2

namespace zdom2::DataHelper {

// The field sets of a record value. Throws
// "DataHelper::CheckXProduct: GetTag() != XTypeTag::RECORD" for another
// kind, std::invalid_argument for null.
DataFieldSets ProductFieldSets(const shared_ptr<XTypeData>& value);

// The field sets of a sum-type value. Throws
// "DataHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR".
DataFieldSets ConstructorFieldSets(const shared_ptr<XTypeData>& value);

// The value as a record or a sum-type value, checked as above.
XProductData& CheckXProduct(const shared_ptr<XTypeData>& value);
XConstructorData& CheckXConstructor(const shared_ptr<XTypeData>& value);

// The stored value of a field: present, else phantom. Throws
// "Field <name> not present and has no default".
const shared_ptr<XTypeData>& GetConstructorField(const XFieldsData& present, const XFieldsData& phantom,
                                                 const std::string& name);

// Whether the value holds every one of names, present or phantom.
bool HoldsEveryField(const XConstructorData& value, const FieldNameList& names);

// A new set of the present fields whose names are not in withheld (values
// shared), or null when none is left. Phantom fields never appear.
shared_ptr<XFieldsData> GetXFields(const XFieldsData& present, const FieldNameList& withheld);

// A setter's steps after the value's check: the hook runs (an empty one
// throws std::bad_function_call before anything is stored), convert()
// gives the new value, which is stored under name; the name leaves the
// phantom fields.
template <typename Convert>
void StoreField(const DataFieldSets& sets, const std::string& name, const std::function<void()>& onChange,
                const Convert& convert)
{
    if (!onChange)
        throw std::bad_function_call();
    onChange();
    sets.present->Set(name, convert());
    sets.phantom->values.erase(name);
}

// The value as a generic array. Throws
// "DataHelper::CheckXArray: GetTag() != XTypeTag::ARRAY" for any other kind.
XArrayData& CheckXArray(const shared_ptr<XTypeData>& value);

// Refuses (std::out_of_range) an insert position above the count, or a
// remove position at or above it, of the generic array. Values that are not
// arrays are left to CheckXArray.
void CheckEditIndex(const shared_ptr<XTypeData>& value, uint64_t index, bool inserting);

// Inserts element before position index: every holder of the value sees
// it.
void InsertArrayElem(const shared_ptr<XTypeData>& value, uint64_t index, const shared_ptr<XTypeData>& element);

// Erases the element at position index: every holder of the value sees it.
void RemoveArrayElem(const shared_ptr<XTypeData>& value, uint64_t index);

// Refuses (std::invalid_argument) a null value for the data object named
// className.
void CheckDataValue(const shared_ptr<XTypeData>& value, const char* className);

} // namespace zdom2::DataHelper
