/*
 * Two recursive walks over a value tree, both choosing how to descend by the value's tag. Describe
 * and DescribeFields call each other to build a text in which containers nest their parts in
 * brackets, so two trees can be compared as strings. CollectParts takes the same paths through
 * records, constructors, arrays and maybes but gathers addresses, which tells equal content from
 * shared objects. Neither walk changes the value or keeps state between calls.
 */
#pragma once

// Any generic value read by tag and then face into one line of text, for
// tests that compare values built or copied in different ways.

#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XType.h"

#include <set>
#include <sstream>
#include <string>

namespace zdom2::test_support {

// Reads any value generically, by tag and then face, into one line of text.
inline std::string Describe(const XType& v);

// Fields come in the order GetFieldNames gives, so that order is part of the comparison. Each
// field ends in a semicolon, and an empty set gives "{}".
inline std::string DescribeFields(const XFields& f)
{
    std::string out = "{";
    for (const std::string& name : f.GetFieldNames())
        out += name + "=" + Describe(*f.GetField(name)) + ";";
    return out + "}";
}

inline std::string Describe(const XType& v)
{
    std::ostringstream o;
    // The tag alone justifies each unchecked static_cast below, so a case must cast to the class
    // that carries its tag. A tag with no case here leaves the text empty.
    switch (v.GetTag()) {
    case XTypeTag::RECORD: {
        const auto& r = static_cast<const XRecord&>(v);
        o << "record " << r.GetName() << DescribeFields(*r.GetFields());
        break;
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& c = static_cast<const XConstructor&>(v);
        o << "constructor " << c.GetTypeName() << "/" << c.GetConstructorName() << DescribeFields(*c.GetFields());
        break;
    }
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnum&>(v);
        o << "enum " << e.GetEnumName() << ":" << e.GetValue();
        break;
    }
    case XTypeTag::ARRAY: {
        const auto& a = static_cast<const XArray&>(v);
        o << "array[";
        // Each element is followed by a comma, the last too: the ints 1 and 2 give "array[int
        // 1,int 2,]".
        for (size_t i = 0; i < a.GetSize(); ++i)
            o << Describe(*a.Get(static_cast<int>(i))) << ",";
        o << "]";
        break;
    }
    case XTypeTag::MAYBE: {
        const auto e = static_cast<const XMaybe&>(v).GetElement();
        // An absent element gives "maybe(nothing)", while a string element holding that word gives
        // "maybe(string nothing)", so the two stay distinct.
        o << "maybe(" << (e ? Describe(*e) : "nothing") << ")";
        break;
    }
    case XTypeTag::REF: o << "ref " << static_cast<const XRef&>(v).GetValue(); break;
    case XTypeTag::BOOL: o << "bool " << static_cast<const XBool&>(v).GetValue(); break;
    case XTypeTag::COLOR: o << static_cast<const XColor&>(v).GetValue(); break;
    // The stream's default precision is six significant digits, so 1.0000001 and 1.0 both read
    // "double 1".
    case XTypeTag::DOUBLE: o << "double " << static_cast<const XDouble&>(v).GetValue(); break;
    case XTypeTag::INT: o << "int " << static_cast<const XInt&>(v).GetValue(); break;
    case XTypeTag::RECTANGLE: {
        const zavra::Rectangle r = static_cast<const XRectangle&>(v).GetValue();
        o << "rect " << r.x << " " << r.y << " " << r.width << " " << r.height;
        break;
    }
    case XTypeTag::STRING: o << "string " << static_cast<const XString&>(v).GetValue(); break;
    case XTypeTag::TOKEN: o << "token " << static_cast<const XToken&>(v).GetValue(); break;
    case XTypeTag::TEXT: {
        const zavra::Text t = static_cast<const XText&>(v).GetValue();
        // Only the width, the paragraph count and the plain text enter the comparison.
        o << "text " << t.GetWidth() << " " << t.GetParagraphCount() << " " << t.GetUtf8PlainText();
        break;
    }
    case XTypeTag::TRANSFORM2D: {
        const zavra::Transform2D t = static_cast<const XTransform2D&>(v).GetValue();
        o << "transform " << t.x << " " << t.y << " " << t.scale << " " << t.angle;
        break;
    }
    case XTypeTag::SIMPLESELECTOR: o << "selector " << static_cast<const XSimpleSelector&>(v).GetValue().ToString(); break;
    case XTypeTag::POINT: {
        const glm::dvec2 p = static_cast<const XPoint&>(v).GetValue();
        o << "point " << p.x << " " << p.y;
        break;
    }
    }
    return o.str();
}

// The addresses of a value and of every value inside it, to show that a
// copy shares none with its source.
inline void CollectParts(const XType& value, std::set<const void*>& into)
{
    // This is the address of the XType face, so compare it only with addresses taken through
    // XType.
    into.insert(&value);
    // Records the field values but not the XFields object that holds them.
    const auto fields = [&into](const XFields& set) {
        for (const std::string& name : set.GetFieldNames())
            CollectParts(*set.GetField(name), into);
    };
    if (value.GetTag() == XTypeTag::RECORD)
        fields(*static_cast<const XRecord&>(value).GetFields());
    if (value.GetTag() == XTypeTag::CONSTRUCTOR)
        fields(*static_cast<const XConstructor&>(value).GetFields());
    if (value.GetTag() == XTypeTag::ARRAY) {
        const auto& a = static_cast<const XArray&>(value);
        for (size_t i = 0; i < a.GetSize(); ++i)
            CollectParts(*a.Get(static_cast<int>(i)), into);
    }
    if (value.GetTag() == XTypeTag::MAYBE && static_cast<const XMaybe&>(value).GetElement())
        CollectParts(*static_cast<const XMaybe&>(value).GetElement(), into);
}

} // namespace zdom2::test_support
