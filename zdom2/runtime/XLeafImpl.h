/*
 * One class template is the view for each leaf kind; the kinds differ only in their record type
 * and in the two strings of a traits specialization. The record type supplies both the tag and the
 * value type, and these select the matching XLeaf face. A read goes through the base to the record
 * at the view's time, has its tag checked, and copies the value out. No patch handling is declared
 * here, so that is left to XTypeImplBase.
 */
#pragma once

// Views of the twelve leaf kinds: a value read from the record at the
// view's time, changed only as a whole by a Replace.

#include "zdom2/runtime/XTypeImpl.h"

#include <stdexcept>
#include <string>

namespace zdom2 {

// Names and check texts of one leaf kind.
template <typename Record>
struct XLeafImplTraits;

// Instantiating this for another record type needs a kTag, a ValueType, a readable value member
// and an XLeafImplTraits specialization. The primary traits template is only declared, so a
// missing specialization stops the build instead of giving a wrong name.
template <typename Record>
class XLeafImpl
    : public XTypeImplBase<XLeafImpl<Record>, XLeaf<Record::kTag, typename Record::ValueType>> {
public:
    using Face = XLeaf<Record::kTag, typename Record::ValueType>;
    using Base = XTypeImplBase<XLeafImpl<Record>, Face>;
    using ValueType = typename Record::ValueType;

    // The tag handed to the base comes from the template argument, not from the record in the
    // timeline. GetValue compares the two on each read.
    XLeafImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
              const PatchCallback& callback)
        : Base(Record::kTag, time, timeline, session, callback)
    {
    }

    std::string GetImplName() const override { return XLeafImplTraits<Record>::kImplName; }

    // A copy of the value at the view's time.
    ValueType GetValue() const override
    {
        // The this-> is needed: a bare Record here names the template parameter, not the base's
        // method. The local pointer keeps the record alive until the value has been copied.
        const shared_ptr<XTypeRecord> record = this->Record();
        // The cast below is unchecked, so the tag must match first. An XIntImpl whose record is
        // tagged STRING throws the CheckXInt text instead of reading string storage as an int.
        if (record->GetTag() != Record::kTag)
            throw std::runtime_error(XLeafImplTraits<Record>::kCheckText);
        return static_cast<const Record&>(*record).value;
    }
};

// These specializations may follow the template that uses them because the traits are looked up
// only on instantiation. They must still come before the first use that instantiates the view.
template <> struct XLeafImplTraits<XRefRecord> { static constexpr const char* kImplName = "XRefImpl"; static constexpr const char* kCheckText = "XConvert::CheckXRef: GetTag() != XTypeTag::REF"; };
template <> struct XLeafImplTraits<XBoolRecord> { static constexpr const char* kImplName = "XBoolImpl"; static constexpr const char* kCheckText = "XConvert::CheckXBool: GetTag() != XTypeTag::BOOL"; };
template <> struct XLeafImplTraits<XColorRecord> { static constexpr const char* kImplName = "XColorImpl"; static constexpr const char* kCheckText = "XConvert::CheckXColor: GetTag() != XTypeTag::COLOR"; };
template <> struct XLeafImplTraits<XDoubleRecord> { static constexpr const char* kImplName = "XDoubleImpl"; static constexpr const char* kCheckText = "XConvert::CheckXDouble: GetTag() != XTypeTag::DOUBLE"; };
template <> struct XLeafImplTraits<XIntRecord> { static constexpr const char* kImplName = "XIntImpl"; static constexpr const char* kCheckText = "XConvert::CheckXInt: GetTag() != XTypeTag::INT"; };
template <> struct XLeafImplTraits<XRectangleRecord> { static constexpr const char* kImplName = "XRectangleImpl"; static constexpr const char* kCheckText = "XConvert::CheckXRectangle: GetTag() != XTypeTag::RECTANGLE"; };
template <> struct XLeafImplTraits<XStringRecord> { static constexpr const char* kImplName = "XStringImpl"; static constexpr const char* kCheckText = "XConvert::CheckXString: GetTag() != XTypeTag::STRING"; };
template <> struct XLeafImplTraits<XTokenRecord> { static constexpr const char* kImplName = "XTokenImpl"; static constexpr const char* kCheckText = "XConvert::CheckXToken: GetTag() != XTypeTag::TOKEN"; };
template <> struct XLeafImplTraits<XTextRecord> { static constexpr const char* kImplName = "XTextImpl"; static constexpr const char* kCheckText = "XConvert::CheckXText: GetTag() != XTypeTag::TEXT"; };
template <> struct XLeafImplTraits<XTransform2DRecord> { static constexpr const char* kImplName = "XTransform2DImpl"; static constexpr const char* kCheckText = "XConvert::CheckXTransform2D: GetTag() != XTypeTag::TRANSFORM2D"; };
template <> struct XLeafImplTraits<XSimpleSelectorRecord> { static constexpr const char* kImplName = "XSimpleSelectorImpl"; static constexpr const char* kCheckText = "XConvert::CheckXSimpleSelector: GetTag() != XTypeTag::SIMPLESELECTOR"; };
template <> struct XLeafImplTraits<XPointRecord> { static constexpr const char* kImplName = "XPointImpl"; static constexpr const char* kCheckText = "XConvert::CheckXPoint: GetTag() != XTypeTag::POINT"; };

using XRefImpl = XLeafImpl<XRefRecord>;
using XBoolImpl = XLeafImpl<XBoolRecord>;
using XColorImpl = XLeafImpl<XColorRecord>;
using XDoubleImpl = XLeafImpl<XDoubleRecord>;
using XIntImpl = XLeafImpl<XIntRecord>;
using XRectangleImpl = XLeafImpl<XRectangleRecord>;
using XStringImpl = XLeafImpl<XStringRecord>;
using XTokenImpl = XLeafImpl<XTokenRecord>;
using XTextImpl = XLeafImpl<XTextRecord>;
using XTransform2DImpl = XLeafImpl<XTransform2DRecord>;
using XSimpleSelectorImpl = XLeafImpl<XSimpleSelectorRecord>;
using XPointImpl = XLeafImpl<XPointRecord>;

} // namespace zdom2
