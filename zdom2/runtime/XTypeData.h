#pragma once

// Immutable generic values: one data class per kind. Only the two field sets
// of records and constructors and the element list of arrays change after
// construction, through the data layer (Set, MergeFields and the map of
// XFieldsData; the data arrays).

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XType.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zdom2 {

class XTypeData {
public:
    virtual ~XTypeData() = default;
    // The value's face; never null.
    virtual XType* AsXType() = 0;
    virtual const XType* AsXType() const = 0;
};

// The face of a data value, sharing its count. Throws std::invalid_argument
// for a null value.
shared_ptr<const XType> ToXType(const shared_ptr<XTypeData>& value);

// For a walk over elements in order, at index: asks the memory system for
// the parts of the elements ahead, one level deeper the nearer they are
// (the element eight places on, the field sets of a record or constructor
// six on, their entries four on, the values in those two on), so that each
// part has arrived when the walk reaches it. A walk over a document read a
// moment before otherwise waits on memory at nearly every step: the reader
// made its values long before and in many small pieces. Only hints; once
// the walk is under way, what it reads itself an earlier call asked for.
void ReadAhead(const std::vector<shared_ptr<XTypeData>>& elements, size_t index);

template <typename Face>
class XTypeDataOf : public XTypeData, public Face {
public:
    XType* AsXType() override { return this; }
    const XType* AsXType() const override { return this; }
};

// Records keep the fields their document or builder gave (`fields`) apart
// from defaults of fields the document lacked (`phantomFields`); no name is
// in both, and the face shows only `fields`.
class XProductData : public XTypeDataOf<XRecord> {
public:
    XProductData(std::string_view name, const shared_ptr<XFieldsData>& fields,
                 const shared_ptr<XFieldsData>& phantomFields);

    XTypeTag GetTag() const override { return XTypeTag::RECORD; }
    std::string GetName() const override { return name; }
    shared_ptr<XFields> GetFields() const override { return fields; }

    // Stores every entry of extra in `fields` (ascending name order), then
    // drops those names from `phantomFields`.
    void MergeFields(const XFieldsData& extra);

    const std::string name;
    const shared_ptr<XFieldsData> fields;
    const shared_ptr<XFieldsData> phantomFields;
};

class XConstructorData : public XTypeDataOf<XConstructor> {
public:
    // The type name comes first here, unlike the face's getters.
    XConstructorData(std::string_view typeName, std::string_view constructorName,
                     const shared_ptr<XFieldsData>& fields, const shared_ptr<XFieldsData>& phantomFields);

    XTypeTag GetTag() const override { return XTypeTag::CONSTRUCTOR; }
    const std::string& GetConstructorName() const override { return constructorName; }
    const std::string& GetTypeName() const override { return typeName; }
    shared_ptr<XFields> GetFields() const override { return fields; }

    void MergeFields(const XFieldsData& extra);

    const std::string typeName;
    const std::string constructorName;
    const shared_ptr<XFieldsData> fields;
    const shared_ptr<XFieldsData> phantomFields;
};

class XEnumData : public XTypeDataOf<XEnum> {
public:
    XEnumData(std::string_view enumName, std::string_view value) : enumName(enumName), value(value) {}

    XTypeTag GetTag() const override { return XTypeTag::ENUM; }
    const std::string& GetEnumName() const override { return enumName; }
    const std::string& GetValue() const override { return value; }

    const std::string enumName;
    const std::string value;
};

class XArrayData : public XTypeDataOf<XArray> {
public:
    // Throws std::invalid_argument for a null element.
    explicit XArrayData(const std::vector<shared_ptr<XTypeData>>& elements);

    XTypeTag GetTag() const override { return XTypeTag::ARRAY; }
    size_t GetSize() const override { return elements.size(); }
    shared_ptr<const XType> Get(int index) const override;

    // The one part of a data value that changes after construction: the
    // data arrays insert and erase here in place, and every holder of the
    // value sees it. Never holds null.
    std::vector<shared_ptr<XTypeData>> elements;
};

class XMaybeData : public XTypeDataOf<XMaybe> {
public:
    // Null means nothing.
    explicit XMaybeData(const shared_ptr<XTypeData>& element) : element(element) {}

    XTypeTag GetTag() const override { return XTypeTag::MAYBE; }
    shared_ptr<const XType> GetElement() const override;

    const shared_ptr<XTypeData> element;
};

template <typename Face>
class XLeafData : public XTypeDataOf<Face> {
public:
    using ValueType = typename Face::ValueType;

    explicit XLeafData(const ValueType& value) : value(value) {}
    explicit XLeafData(ValueType&& value) : value(std::move(value)) {}

    XTypeTag GetTag() const override { return Face::kTag; }
    ValueType GetValue() const override { return value; }

    const ValueType value;
};

using XRefData = XLeafData<XRef>;
using XBoolData = XLeafData<XBool>;
using XColorData = XLeafData<XColor>;
using XDoubleData = XLeafData<XDouble>;
using XIntData = XLeafData<XInt>;
using XRectangleData = XLeafData<XRectangle>;
using XStringData = XLeafData<XString>;
using XTokenData = XLeafData<XToken>;
using XTextData = XLeafData<XText>;
using XTransform2DData = XLeafData<XTransform2D>;
using XSimpleSelectorData = XLeafData<XSimpleSelector>;
using XPointData = XLeafData<XPoint>;

} // namespace zdom2
