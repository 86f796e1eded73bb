#pragma once

// Moves primitive values between their typed form and the two generic forms
// of the document model: session records and immutable data seen through
// their XType face. Every typed read first checks the kind and refuses a
// value of another kind with the kind's fixed text; every conversion copies,
// so a typed value and its generic form never share storage.

#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/XLeafImpl.h"
#include "zdom2/runtime/XType.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/runtime/XTypeRecord.h"

#include <glm/vec2.hpp>

#include <stdexcept>
#include <string>

namespace zdom2 {

struct XConvert {
    // Checked reads of session records: the record as its kind, or
    // std::runtime_error "XConvert::CheckX<Kind>: GetTag() != XTypeTag::<KIND>".
    static const XRefRecord& CheckXRef(const XTypeRecord& r) { return Check<XRefRecord>(r); }
    static const XBoolRecord& CheckXBool(const XTypeRecord& r) { return Check<XBoolRecord>(r); }
    static const XColorRecord& CheckXColor(const XTypeRecord& r) { return Check<XColorRecord>(r); }
    static const XDoubleRecord& CheckXDouble(const XTypeRecord& r) { return Check<XDoubleRecord>(r); }
    static const XIntRecord& CheckXInt(const XTypeRecord& r) { return Check<XIntRecord>(r); }
    static const XRectangleRecord& CheckXRectangle(const XTypeRecord& r) { return Check<XRectangleRecord>(r); }
    static const XStringRecord& CheckXString(const XTypeRecord& r) { return Check<XStringRecord>(r); }
    static const XTokenRecord& CheckXToken(const XTypeRecord& r) { return Check<XTokenRecord>(r); }
    static const XTextRecord& CheckXText(const XTypeRecord& r) { return Check<XTextRecord>(r); }
    static const XTransform2DRecord& CheckXTransform2D(const XTypeRecord& r) { return Check<XTransform2DRecord>(r); }
    static const XSimpleSelectorRecord& CheckXSimpleSelector(const XTypeRecord& r)
    {
        return Check<XSimpleSelectorRecord>(r);
    }
    static const XPointRecord& CheckXPoint(const XTypeRecord& r) { return Check<XPointRecord>(r); }
    // Enums are the one kind whose record read has a name of its own.
    static const XEnumRecord& CheckRecordXEnum(const XTypeRecord& r);

    // Checked reads of generic values: the value's face of its kind.
    static const XRef& CheckXRef(const XType& v) { return Check<XRef>(v); }
    static const XBool& CheckXBool(const XType& v) { return Check<XBool>(v); }
    static const XColor& CheckXColor(const XType& v) { return Check<XColor>(v); }
    static const XDouble& CheckXDouble(const XType& v) { return Check<XDouble>(v); }
    static const XInt& CheckXInt(const XType& v) { return Check<XInt>(v); }
    static const XRectangle& CheckXRectangle(const XType& v) { return Check<XRectangle>(v); }
    static const XString& CheckXString(const XType& v) { return Check<XString>(v); }
    static const XToken& CheckXToken(const XType& v) { return Check<XToken>(v); }
    static const XText& CheckXText(const XType& v) { return Check<XText>(v); }
    static const XTransform2D& CheckXTransform2D(const XType& v) { return Check<XTransform2D>(v); }
    static const XSimpleSelector& CheckXSimpleSelector(const XType& v) { return Check<XSimpleSelector>(v); }
    static const XPoint& CheckXPoint(const XType& v) { return Check<XPoint>(v); }
    static const XEnum& CheckXEnum(const XType& v);

    // New immutable values holding a copy, returned as their generic face
    // (sharing the value's count): the element form of the primitive arrays.
    static shared_ptr<XType> ToXToken(const std::string& token);
    static shared_ptr<XType> ToXRef(const std::string& id);
    static shared_ptr<XType> ToXPoint(const glm::dvec2& point);

    // Checked copies out of generic values.
    static std::string FromXToken(const XType& value) { return CheckXToken(value).GetValue(); }
    static std::string FromXRef(const XType& value) { return CheckXRef(value).GetValue(); }
    static glm::dvec2 FromXPoint(const XType& value) { return CheckXPoint(value).GetValue(); }

    // The record of a leaf kind, or its kind's failure text.
    template <typename Record>
    static const Record& Check(const XTypeRecord& record)
    {
        if (record.GetTag() != Record::kTag)
            throw std::runtime_error(XLeafImplTraits<Record>::kCheckText);
        return static_cast<const Record&>(record);
    }

    // The face of a leaf kind, or its kind's failure text (the same text as
    // for the kind's record).
    template <typename Face>
    static const Face& Check(const XType& value)
    {
        using Record = XLeafRecord<Face::kTag, typename Face::ValueType>;
        if (value.GetTag() != Face::kTag)
            throw std::runtime_error(XLeafImplTraits<Record>::kCheckText);
        return static_cast<const Face&>(value);
    }
};

// A new immutable value holding a copy of the value of a record of one of
// the thirteen primitive kinds. Any other record raises std::runtime_error
// "ConvertXPrimitive: not primitive".
shared_ptr<XTypeData> ConvertXPrimitive(const XTypeRecord& record);

} // namespace zdom2
