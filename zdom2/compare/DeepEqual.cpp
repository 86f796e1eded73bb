/*
 * Compares two document values by content instead of by address. The XType overload checks the
 * tags and hands the pair to a helper for that kind; helpers for compound kinds call DeepEqual
 * again on their parts until plain values are reached. The first difference found ends the
 * comparison. No record of visited values is kept, so the nesting must be finite.
 */
#include "zdom2/compare/DeepEqual.h"

#include <optional>

namespace zdom2 {

namespace {

// The casts are unchecked: the caller must already know that both tags belong to Leaf. The type
// GetValue returns selects the DeepEqual overload, and with it the meaning of equality.
template <typename Leaf>
bool SameLeaf(const XType& a, const XType& b)
{
    return DeepEqual(static_cast<const Leaf&>(a).GetValue(), static_cast<const Leaf&>(b).GetValue());
}

bool SameRecord(const XRecord& a, const XRecord& b)
{
    if (!DeepEqual(a.GetName(), b.GetName()))
        return false;
    // The conversion selects the overload for field sets, which accepts null pointers.
    return DeepEqual(shared_ptr<const XFields>(a.GetFields()), shared_ptr<const XFields>(b.GetFields()));
}

// Both names count: the same constructor name and fields under another type name are not equal.
bool SameConstructor(const XConstructor& a, const XConstructor& b)
{
    if (!DeepEqual(a.GetTypeName(), b.GetTypeName()) || !DeepEqual(a.GetConstructorName(), b.GetConstructorName()))
        return false;
    return DeepEqual(shared_ptr<const XFields>(a.GetFields()), shared_ptr<const XFields>(b.GetFields()));
}

bool SameEnum(const XEnum& a, const XEnum& b)
{
    return DeepEqual(a.GetEnumName(), b.GetEnumName()) && DeepEqual(a.GetValue(), b.GetValue());
}

bool SameArray(const XArray& a, const XArray& b)
{
    // Once the sizes agree, each index below is valid in both arrays. Order matters, so [1, 2]
    // differs from [2, 1], while two empty arrays are equal.
    if (a.GetSize() != b.GetSize())
        return false;
    for (size_t i = 0; i < a.GetSize(); ++i) {
        const auto x = a.Get(static_cast<int>(i));
        const auto y = b.Get(static_cast<int>(i));
        if (!DeepEqual(*x, *y))
            return false;
    }
    return true;
}

bool SameMaybe(const XMaybe& a, const XMaybe& b)
{
    const auto x = a.GetElement();
    const auto y = b.GetElement();
    // Two empty values are equal, an empty and a filled one are not; past this point both pointers
    // can be dereferenced.
    if (!x || !y)
        return !x && !y;
    return DeepEqual(*x, *y);
}

// A missing text differs from a present but empty one.
bool SameOptionalText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return !a && !b;
    return DeepEqual(*a, *b);
}

} // namespace

bool DeepEqual(const bool& a, const bool& b)
{
    return a == b;
}

bool DeepEqual(const int& a, const int& b)
{
    return a == b;
}

bool DeepEqual(const double& a, const double& b)
{
    // Exact, with no tolerance: 0.1 + 0.2 differs from 0.3. A NaN is unequal even to itself, so a
    // value that contains one doesn't equal its own copy; 0.0 and -0.0 are equal.
    return a == b;
}

bool DeepEqual(const std::string& a, const std::string& b)
{
    // Compares bytes, so upper and lower case differ, as do different encodings of the same
    // visible character.
    return a.size() == b.size() && a.compare(b) == 0;
}

bool DeepEqual(const zavra::Color& a, const zavra::Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool DeepEqual(const glm::dvec2& a, const glm::dvec2& b)
{
    return a.x == b.x && a.y == b.y;
}

bool DeepEqual(const zavra::Rectangle& a, const zavra::Rectangle& b)
{
    return a == b;
}

bool DeepEqual(const zavra::Transform2D& a, const zavra::Transform2D& b)
{
    return a == b;
}

bool DeepEqual(const zavra::Text& a, const zavra::Text& b)
{
    return a == b;
}

bool DeepEqual(const SimpleSelector& a, const SimpleSelector& b)
{
    return a.GetType() == b.GetType() && SameOptionalText(a.GetId(), b.GetId()) &&
           SameOptionalText(a.GetElement(), b.GetElement()) && SameOptionalText(a.GetClassName(), b.GetClassName());
}

bool DeepEqual(const XType& a, const XType& b)
{
    const XTypeTag tag = a.GetTag();
    // This test makes the casts below valid. It also keeps kinds apart: an INT 1 never equals a
    // DOUBLE 1.0.
    if (tag != b.GetTag())
        return false;
    switch (tag) {
    case XTypeTag::RECORD: return SameRecord(static_cast<const XRecord&>(a), static_cast<const XRecord&>(b));
    case XTypeTag::CONSTRUCTOR:
        return SameConstructor(static_cast<const XConstructor&>(a), static_cast<const XConstructor&>(b));
    case XTypeTag::ENUM: return SameEnum(static_cast<const XEnum&>(a), static_cast<const XEnum&>(b));
    case XTypeTag::ARRAY: return SameArray(static_cast<const XArray&>(a), static_cast<const XArray&>(b));
    case XTypeTag::MAYBE: return SameMaybe(static_cast<const XMaybe&>(a), static_cast<const XMaybe&>(b));
    case XTypeTag::REF: return SameLeaf<XRef>(a, b);
    case XTypeTag::BOOL: return SameLeaf<XBool>(a, b);
    case XTypeTag::COLOR: return SameLeaf<XColor>(a, b);
    case XTypeTag::DOUBLE: return SameLeaf<XDouble>(a, b);
    case XTypeTag::INT: return SameLeaf<XInt>(a, b);
    case XTypeTag::RECTANGLE: return SameLeaf<XRectangle>(a, b);
    case XTypeTag::STRING: return SameLeaf<XString>(a, b);
    case XTypeTag::TOKEN: return SameLeaf<XToken>(a, b);
    case XTypeTag::TEXT: return SameLeaf<XText>(a, b);
    case XTypeTag::TRANSFORM2D: return SameLeaf<XTransform2D>(a, b);
    case XTypeTag::SIMPLESELECTOR: return SameLeaf<XSimpleSelector>(a, b);
    case XTypeTag::POINT: return SameLeaf<XPoint>(a, b);
    }
    // Equal tags outside the seventeen kinds: nothing to compare them by.
    return false;
}

// Field order doesn't matter, since values are looked up by name: {x: 1, y: 2} equals {y: 2, x:
// 1}. A null pointer counts as a set without fields.
bool DeepEqual(const shared_ptr<const XFields>& a, const shared_ptr<const XFields>& b)
{
    const std::vector<std::string> namesA = a ? a->GetFieldNames() : std::vector<std::string>{};
    const std::vector<std::string> namesB = b ? b->GetFieldNames() : std::vector<std::string>{};
    // Equal counts let the loop walk only the names of a, given that names within a set are
    // unique. They also guard the pointers: if either is null, both lists are empty here and the
    // loop body never runs.
    if (namesA.size() != namesB.size())
        return false;
    for (const std::string& name : namesA) {
        const auto x = a->GetField(name);
        const auto y = b->GetField(name);
        // Catches sets of equal size with different names, such as {x} and {y}, where one side has
        // no value to compare.
        if (!x || !y || !DeepEqual(*x, *y))
            return false;
    }
    return true;
}

} // namespace zdom2
