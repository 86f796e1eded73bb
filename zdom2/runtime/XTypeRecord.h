#pragma once

// Session records: the session-side form of a generic value, stored in the
// frames of record timelines. Records never change once built. Container
// records hold the timelines of their parts, so every field, element and
// optional value keeps its own history; a change of structure builds a new
// container value instead.

#include "foundation/Color.h"
#include "foundation/Rectangle.h"
#include "foundation/Transform2D.h"
#include "text/Text.h"
#include "zdom2/runtime/FieldMap.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/Timeline.h"
#include "zdom2/runtime/XTypeTag.h"
#include "zdom2/types/SimpleSelector.h"

#include <glm/vec2.hpp>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zdom2 {

class XTypeRecord {
public:
    virtual XTypeTag GetTag() const = 0;
    // Ends at t the life of every timeline nested in the record, parts
    // before the part that holds them. The record's own timeline is the
    // caller's to close. A no-op for enums and leaves.
    virtual void Close(Time t) const = 0;
    virtual ~XTypeRecord() = default;
};

// Field name to field timeline, in bytewise name order (FieldMap). A map
// reachable from a stored record is never changed: copy it
// (CopyXFieldsRecord) and store the copy in a new value.
class XFieldsRecord : public FieldMap<shared_ptr<RecordTimeline>> {
public:
    using FieldMap::FieldMap;
};

// A record's fields outside its declared ones, at one time. No name is in
// both maps; a phantom field reads like a present one and becomes present
// when first written.
class NonVanillaFields {
public:
    NonVanillaFields(const shared_ptr<XFieldsRecord>& present, const shared_ptr<XFieldsRecord>& phantom)
        : present(present), phantom(phantom)
    {
    }

    const shared_ptr<XFieldsRecord> present;
    const shared_ptr<XFieldsRecord> phantom;
};

class XProductRecord : public XTypeRecord {
public:
    XProductRecord(std::string_view name, const shared_ptr<XFieldsRecord>& fields,
                   const shared_ptr<NonVanillaFieldsTimeline>& nonVanillaFields)
        : name(name), fields(fields), nonVanillaFields(nonVanillaFields)
    {
    }
    XTypeTag GetTag() const override { return XTypeTag::RECORD; }
    // Declared fields, then phantom, then present extension fields, then the
    // extension-fields timeline.
    void Close(Time t) const override;

    const std::string name;
    const shared_ptr<XFieldsRecord> fields;
    const shared_ptr<NonVanillaFieldsTimeline> nonVanillaFields;
};

class XConstructorRecord : public XTypeRecord {
public:
    XConstructorRecord(std::string_view name, std::string_view constructorName,
                       const shared_ptr<XFieldsRecord>& fields,
                       const shared_ptr<NonVanillaFieldsTimeline>& nonVanillaFields, bool madeAsKind = false)
        : name(name), constructorName(constructorName), fields(fields), nonVanillaFields(nonVanillaFields),
          madeAsKind(madeAsKind)
    {
    }
    XTypeTag GetTag() const override { return XTypeTag::CONSTRUCTOR; }
    void Close(Time t) const override;

    // The sum type's name; constructorName is the alternative's.
    const std::string name;
    const std::string constructorName;
    const shared_ptr<XFieldsRecord> fields;
    const shared_ptr<NonVanillaFieldsTimeline> nonVanillaFields;
    // Made by the mirror of its named kind, which files every field of the
    // kind: each property among the declared fields, each other field of
    // the kind among the declared or extension ones. It holds its kind for
    // as long as its extension fields are those it was made with.
    const bool madeAsKind;
};

using RecordTimelineVector = std::vector<shared_ptr<RecordTimeline>>;

class XArrayRecord : public XTypeRecord {
public:
    explicit XArrayRecord(const shared_ptr<RecordTimelineVector>& elements) : elements(elements) {}
    XTypeTag GetTag() const override { return XTypeTag::ARRAY; }
    // Each element in index order.
    void Close(Time t) const override;

    // One timeline per element, in index order; never null.
    const shared_ptr<RecordTimelineVector> elements;
};

class XMaybeRecord : public XTypeRecord {
public:
    explicit XMaybeRecord(const shared_ptr<RecordTimeline>& element) : element(element) {}
    XTypeTag GetTag() const override { return XTypeTag::MAYBE; }
    void Close(Time t) const override;

    // Null for nothing.
    const shared_ptr<RecordTimeline> element;
};

class XEnumRecord : public XTypeRecord {
public:
    XEnumRecord(std::string_view name, std::string_view value) : name(name), value(value) {}
    XTypeTag GetTag() const override { return XTypeTag::ENUM; }
    void Close(Time) const override {}

    // The enumeration's name, such as "CoverType", and the value's text.
    const std::string name;
    const std::string value;
};

template <XTypeTag Tag, typename T>
class XLeafRecord : public XTypeRecord {
public:
    using ValueType = T;
    static constexpr XTypeTag kTag = Tag;

    explicit XLeafRecord(const T& value) : value(value) {}
    explicit XLeafRecord(T&& value) : value(std::move(value)) {}
    XTypeTag GetTag() const override { return Tag; }
    void Close(Time) const override {}

    const T value;
};

// The id of the referenced object.
using XRefRecord = XLeafRecord<XTypeTag::REF, std::string>;
using XBoolRecord = XLeafRecord<XTypeTag::BOOL, bool>;
using XColorRecord = XLeafRecord<XTypeTag::COLOR, zavra::Color>;
using XDoubleRecord = XLeafRecord<XTypeTag::DOUBLE, double>;
using XIntRecord = XLeafRecord<XTypeTag::INT, int>;
using XRectangleRecord = XLeafRecord<XTypeTag::RECTANGLE, zavra::Rectangle>;
using XStringRecord = XLeafRecord<XTypeTag::STRING, std::string>;
using XTokenRecord = XLeafRecord<XTypeTag::TOKEN, std::string>;
using XTextRecord = XLeafRecord<XTypeTag::TEXT, zavra::Text>;
using XTransform2DRecord = XLeafRecord<XTypeTag::TRANSFORM2D, zavra::Transform2D>;
using XSimpleSelectorRecord = XLeafRecord<XTypeTag::SIMPLESELECTOR, SimpleSelector>;
using XPointRecord = XLeafRecord<XTypeTag::POINT, glm::dvec2>;

// A new map with the same names and the same (shared) timelines.
shared_ptr<XFieldsRecord> CopyXFieldsRecord(const XFieldsRecord& fields);
// The names in map order.
std::vector<std::string> GetXFieldsRecordNames(const XFieldsRecord& fields);
std::vector<std::string> GetXFieldsRecordNames(const shared_ptr<XFieldsRecord>& fields);
// A share of the timeline under name, or null.
shared_ptr<RecordTimeline> FindXFieldsRecordTimeline(const XFieldsRecord& fields, const std::string& name);

} // namespace zdom2
