#pragma once

// The generic value interface and its seventeen kind-specific faces. Code
// that holds an XType reads GetTag and then casts statically to that kind's
// face; every face derives from XType alone, so the two share an address.

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XTypeTag.h"
#include "zdom2/types/SimpleSelector.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <string>

namespace zdom2 {

class XFields;

class XType {
public:
    virtual XTypeTag GetTag() const = 0;
    virtual ~XType() = default;
};

// A record: a record name and named fields.
class XRecord : public XType {
public:
    virtual std::string GetName() const = 0;
    virtual shared_ptr<XFields> GetFields() const = 0;
};

// One alternative of a sum type. The constructor name comes first here,
// while data and session classes take the type name first.
class XConstructor : public XType {
public:
    virtual const std::string& GetConstructorName() const = 0;
    virtual const std::string& GetTypeName() const = 0;
    virtual shared_ptr<XFields> GetFields() const = 0;
};

// A schema enumeration value, held as text with the enumeration's name.
class XEnum : public XType {
public:
    virtual const std::string& GetEnumName() const = 0;
    virtual const std::string& GetValue() const = 0;
};

class XArray : public XType {
public:
    virtual size_t GetSize() const = 0;
    // Throws std::out_of_range outside 0 to GetSize() - 1.
    virtual shared_ptr<const XType> Get(int index) const = 0;
};

class XMaybe : public XType {
public:
    // Null when there is no value.
    virtual shared_ptr<const XType> GetElement() const = 0;
};

// The leaf faces differ only in their tag and the carried value's type.
template <XTypeTag Tag, typename T>
class XLeaf : public XType {
public:
    using ValueType = T;
    static constexpr XTypeTag kTag = Tag;
    virtual T GetValue() const = 0;
};

// The id of the referenced document object.
using XRef = XLeaf<XTypeTag::REF, std::string>;
using XBool = XLeaf<XTypeTag::BOOL, bool>;
using XColor = XLeaf<XTypeTag::COLOR, zavra::Color>;
using XDouble = XLeaf<XTypeTag::DOUBLE, double>;
using XInt = XLeaf<XTypeTag::INT, int>;
using XRectangle = XLeaf<XTypeTag::RECTANGLE, zavra::Rectangle>;
// UTF-8.
using XString = XLeaf<XTypeTag::STRING, std::string>;
// A style-class name.
using XToken = XLeaf<XTypeTag::TOKEN, std::string>;
// The whole text, copied.
using XText = XLeaf<XTypeTag::TEXT, zavra::Text>;
using XTransform2D = XLeaf<XTypeTag::TRANSFORM2D, zavra::Transform2D>;
using XSimpleSelector = XLeaf<XTypeTag::SIMPLESELECTOR, SimpleSelector>;
using XPoint = XLeaf<XTypeTag::POINT, glm::dvec2>;

} // namespace zdom2
