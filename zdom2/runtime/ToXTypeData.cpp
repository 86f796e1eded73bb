/*
 * Copies a generic value tree depth first: ToXTypeData picks a copier by tag, and the copiers for
 * containers call back into ToXTypeData or ToXFieldsData for what they hold. Leaves end the
 * recursion by passing their plain value to a new data object. The source is only read, and an
 * exception at any depth drops the partial copy, so a caller gets a whole tree or none.
 */
#include "zdom2/runtime/ToXTypeData.h"

#include <stdexcept>
#include <vector>

namespace zdom2 {

namespace {

// Face must be the class that belongs to the value's tag: the static_cast is unchecked, and only
// the switch in ToXTypeData makes it valid.
template <typename Face>
shared_ptr<XTypeData> CopyLeaf(const XType& value)
{
    return zdom2::make_shared<XLeafData<Face>>(static_cast<const Face&>(value).GetValue());
}

shared_ptr<XTypeData> CopyRecord(const XRecord& record)
{
    // Each copy gets a phantom set of its own, because field sets can be changed through Set and a
    // shared one would tie copies together.
    return shared_ptr<XTypeData>(
        new XProductData(record.GetName(), ToXFieldsData(record.GetFields()), zdom2::make_shared<XFieldsData>()));
}

shared_ptr<XTypeData> CopyConstructor(const XConstructor& value)
{
    return zdom2::make_shared<XConstructorData>(value.GetTypeName(), value.GetConstructorName(),
                                                      ToXFieldsData(value.GetFields()),
                                                      zdom2::make_shared<XFieldsData>());
}

shared_ptr<XTypeData> CopyArray(const XArray& array)
{
    std::vector<shared_ptr<XTypeData>> elements;
    const size_t size = array.GetSize();
    elements.reserve(size);
    for (size_t i = 0; i < size; ++i)
        elements.push_back(ToXTypeData(array.Get(static_cast<int>(i))));
    return zdom2::make_shared<XArrayData>(elements);
}

shared_ptr<XTypeData> CopyMaybe(const XMaybe& maybe)
{
    const shared_ptr<const XType> element = maybe.GetElement();
    // An empty maybe is a valid value, so its null element is passed on as null; ToXTypeData would
    // refuse it.
    return zdom2::make_shared<XMaybeData>(element ? ToXTypeData(element) : nullptr);
}

} // namespace

shared_ptr<XTypeData> ToXTypeData(const shared_ptr<const XType>& value)
{
    if (!value)
        throw std::invalid_argument("ToXTypeData: null value");
    switch (value->GetTag()) {
    case XTypeTag::RECORD: return CopyRecord(static_cast<const XRecord&>(*value));
    case XTypeTag::CONSTRUCTOR: return CopyConstructor(static_cast<const XConstructor&>(*value));
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnum&>(*value);
        return zdom2::make_shared<XEnumData>(e.GetEnumName(), e.GetValue());
    }
    case XTypeTag::ARRAY: return CopyArray(static_cast<const XArray&>(*value));
    case XTypeTag::MAYBE: return CopyMaybe(static_cast<const XMaybe&>(*value));
    case XTypeTag::REF: return CopyLeaf<XRef>(*value);
    case XTypeTag::BOOL: return CopyLeaf<XBool>(*value);
    case XTypeTag::COLOR: return CopyLeaf<XColor>(*value);
    case XTypeTag::DOUBLE: return CopyLeaf<XDouble>(*value);
    case XTypeTag::INT: return CopyLeaf<XInt>(*value);
    case XTypeTag::RECTANGLE: return CopyLeaf<XRectangle>(*value);
    case XTypeTag::STRING: return CopyLeaf<XString>(*value);
    case XTypeTag::TOKEN: return CopyLeaf<XToken>(*value);
    case XTypeTag::TEXT: return CopyLeaf<XText>(*value);
    case XTypeTag::TRANSFORM2D: return CopyLeaf<XTransform2D>(*value);
    case XTypeTag::SIMPLESELECTOR: return CopyLeaf<XSimpleSelector>(*value);
    case XTypeTag::POINT: return CopyLeaf<XPoint>(*value);
    }
    // Reached only by a tag without a case above, so a new kind needs its own case there.
    throw std::runtime_error("Unknown XTypeTag");
}

shared_ptr<XFieldsData> ToXFieldsData(const shared_ptr<const XFields>& fields)
{
    if (!fields)
        throw std::invalid_argument("ToXFieldsData: null field set");
    auto copy = zdom2::make_shared<XFieldsData>();
    // A listed name whose GetField gives null makes ToXTypeData throw, so no field is dropped
    // silently.
    for (const std::string& name : fields->GetFieldNames())
        copy->Set(name, ToXTypeData(fields->GetField(name)));
    return copy;
}

} // namespace zdom2
