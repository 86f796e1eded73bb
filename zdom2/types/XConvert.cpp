/*
 * Builds immutable values from plain C++ values or from records, choosing the data class by
 * template argument or by the record's tag. Enums are handled apart from the other kinds because
 * they carry a name as well as a value, which the single-value leaf templates have no room for.
 */
#include "zdom2/types/XConvert.h"

namespace zdom2 {

namespace {

template <typename Data>
shared_ptr<XType> ToFace(const typename Data::ValueType& value)
{
    // This pointer owns the whole data object; the one returned points at its XType face but
    // shares the same count, so holding the face alone keeps the data alive.
    const shared_ptr<XTypeData> data(new Data(value));
    return shared_ptr<XType>(data, data->AsXType());
}

template <typename Data>
shared_ptr<XTypeData> CopyLeaf(const XTypeRecord& record)
{
    using Record = XLeafRecord<Data::kTag, typename Data::ValueType>;
    // The cast is unchecked: the caller must already have matched the record's tag to Data::kTag.
    return zdom2::make_shared<Data>(static_cast<const Record&>(record).value);
}

} // namespace

const XEnumRecord& XConvert::CheckRecordXEnum(const XTypeRecord& record)
{
    // The tag comparison is all that makes the static_cast below valid, so it must come first.
    if (record.GetTag() != XTypeTag::ENUM)
        throw std::runtime_error("XConvert::CheckRecordXEnum: GetTag() != XTypeTag::ENUM");
    return static_cast<const XEnumRecord&>(record);
}

const XEnum& XConvert::CheckXEnum(const XType& value)
{
    if (value.GetTag() != XTypeTag::ENUM)
        throw std::runtime_error("XConvert::CheckXEnum: GetTag() != XTypeTag::ENUM");
    return static_cast<const XEnum&>(value);
}

shared_ptr<XType> XConvert::ToXToken(const std::string& token)
{
    return ToFace<XTokenData>(token);
}

shared_ptr<XType> XConvert::ToXRef(const std::string& id)
{
    return ToFace<XRefData>(id);
}

shared_ptr<XType> XConvert::ToXPoint(const glm::dvec2& point)
{
    return ToFace<XPointData>(point);
}

shared_ptr<XTypeData> ConvertXPrimitive(const XTypeRecord& record)
{
    switch (record.GetTag()) {
    case XTypeTag::ENUM: {
        const auto& e = static_cast<const XEnumRecord&>(record);
        return zdom2::make_shared<XEnumData>(e.name, e.value);
    }
    // Each label must name the tag of its Data class, or CopyLeaf casts to the wrong record type.
    case XTypeTag::REF: return CopyLeaf<XRefData>(record);
    case XTypeTag::BOOL: return CopyLeaf<XBoolData>(record);
    case XTypeTag::COLOR: return CopyLeaf<XColorData>(record);
    case XTypeTag::DOUBLE: return CopyLeaf<XDoubleData>(record);
    case XTypeTag::INT: return CopyLeaf<XIntData>(record);
    case XTypeTag::RECTANGLE: return CopyLeaf<XRectangleData>(record);
    case XTypeTag::STRING: return CopyLeaf<XStringData>(record);
    case XTypeTag::TOKEN: return CopyLeaf<XTokenData>(record);
    case XTypeTag::TEXT: return CopyLeaf<XTextData>(record);
    case XTypeTag::TRANSFORM2D: return CopyLeaf<XTransform2DData>(record);
    case XTypeTag::SIMPLESELECTOR: return CopyLeaf<XSimpleSelectorData>(record);
    case XTypeTag::POINT: return CopyLeaf<XPointData>(record);
    default: break;
    }
    // Reached only through default, so a tag without a case above fails here at run time.
    throw std::runtime_error("ConvertXPrimitive: not primitive");
}

} // namespace zdom2
