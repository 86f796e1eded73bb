#include "zdom2/mirror/MirrorLeaf.h"

namespace zdom2 {

namespace {

template <typename Record>
shared_ptr<XTypeRecord> Leaf(const typename Record::ValueType& value)
{
    return zdom2::make_shared<Record>(value);
}

} // namespace

shared_ptr<XTypeRecord> MirrorBool(SessionImpl&, Time, const bool& value) { return Leaf<XBoolRecord>(value); }
shared_ptr<XTypeRecord> MirrorInt(SessionImpl&, Time, const int& value) { return Leaf<XIntRecord>(value); }
shared_ptr<XTypeRecord> MirrorDouble(SessionImpl&, Time, const double& value) { return Leaf<XDoubleRecord>(value); }

shared_ptr<XTypeRecord> MirrorColor(SessionImpl&, Time, const zavra::Color& value)
{
    return Leaf<XColorRecord>(value);
}

shared_ptr<XTypeRecord> MirrorRectangle(SessionImpl&, Time, const zavra::Rectangle& value)
{
    return Leaf<XRectangleRecord>(value);
}

shared_ptr<XTypeRecord> MirrorTransform2D(SessionImpl&, Time, const zavra::Transform2D& value)
{
    return Leaf<XTransform2DRecord>(value);
}

shared_ptr<XTypeRecord> MirrorPoint(SessionImpl&, Time, const glm::dvec2& value) { return Leaf<XPointRecord>(value); }

shared_ptr<XTypeRecord> MirrorString(SessionImpl&, Time, const std::string& value)
{
    return Leaf<XStringRecord>(value);
}

shared_ptr<XTypeRecord> MirrorToken(SessionImpl&, Time, const std::string& value)
{
    return Leaf<XTokenRecord>(value);
}

shared_ptr<XTypeRecord> MirrorRef(SessionImpl&, Time, const std::string& value) { return Leaf<XRefRecord>(value); }

shared_ptr<XTypeRecord> MirrorText(SessionImpl&, Time, const zavra::Text& value) { return MakeXTextRecord(value); }

shared_ptr<XTypeRecord> MirrorSimpleSelector(SessionImpl&, Time, const SimpleSelector& value)
{
    return MakeXSimpleSelectorRecord(value);
}

shared_ptr<XTypeRecord> MakeXTextRecord(const zavra::Text& value) { return Leaf<XTextRecord>(value); }

shared_ptr<XTypeRecord> MakeXSimpleSelectorRecord(const SimpleSelector& value)
{
    return Leaf<XSimpleSelectorRecord>(value);
}

} // namespace zdom2
