/*
 * Turns a generic value into a tree of session records by recursion. MirrorAt checks a value and
 * switches on its tag: plain kinds are copied into a record at once, while kinds with parts hand
 * each part to MakePartTimeline, whose callback leads back to MirrorAt one level deeper. Records
 * and constructors go through MirrorFieldSet, which also fills in defaults from a table. The
 * session is passed through the whole walk, and it decides whether field sets are built or only
 * read.
 */
#include "zdom2/mirror/MirrorXType.h"

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/session/DefaultFieldTable.h"

#include <stdexcept>
#include <string>

namespace zdom2 {

namespace {

// Declared ahead because MakePartTimeline and MirrorAt refer to each other.
shared_ptr<XTypeRecord> MirrorAt(SessionImpl& session, Time t, const shared_ptr<const XType>& value, int depth);

// The depth given here is already that of the part, so callers add the level and this function
// passes it on unchanged.
shared_ptr<RecordTimeline> MakePartTimeline(SessionImpl& session, Time t, const shared_ptr<const XType>& part,
                                            int depth)
{
    // Carries the depth down; small enough for std::function's inline store.
    const MirrorFunction<shared_ptr<const XType>> mirror =
        [depth](SessionImpl& s, Time at, const shared_ptr<const XType>& v) { return MirrorAt(s, at, v, depth); };
    return MakeTimeline(session, mirror, t, part);
}

// Present fields in the set's name order, then the missing defaults in
// ascending field-name order, then the extension-fields timeline. A session
// that only reads gets the present fields read and nothing made.
shared_ptr<NonVanillaFieldsTimeline> MirrorFieldSet(SessionImpl& session, Time t, const shared_ptr<XFields>& set,
                                                    const DefaultFieldTable& table, const std::string& name,
                                                    int depth)
{
    // Only a null set is refused. An empty one is valid and, when the table knows the name, gets a
    // phantom field for each default.
    if (!set)
        throw std::invalid_argument("MirrorXType: value without a field set");
    if (session.OnlyReads()) {
        for (const std::string& field : set->GetFieldNames()) {
            const shared_ptr<const XType> fieldValue = set->GetField(field);
            if (!fieldValue)
                throw std::invalid_argument("MirrorXType: field " + field + " is listed but has no value");
            // The returned timeline is dropped, as the call is made only for the reading. Table
            // defaults are not visited in this branch.
            MakePartTimeline(session, t, fieldValue, depth);
        }
        return nullptr;
    }
    const auto present = zdom2::make_shared<XFieldsRecord>();
    for (const std::string& field : set->GetFieldNames()) {
        const shared_ptr<const XType> fieldValue = set->GetField(field);
        if (!fieldValue)
            throw std::invalid_argument("MirrorXType: field " + field + " is listed but has no value");
        (*present)[field] = MakePartTimeline(session, t, fieldValue, depth);
    }
    const auto phantom = zdom2::make_shared<XFieldsRecord>();
    // A name without an entry is no error: the phantom map simply stays empty.
    const auto entry = table.find(name);
    if (entry != table.end()) {
        // With defaults a, b and c and a value that holds only b, phantom receives a and c. A
        // field the value has keeps its own value, even if that equals the default.
        for (const auto& [field, fallback] : entry->second) {
            if (present->count(field) == 0)
                phantom->emplace(field, MakePartTimeline(session, t, fallback, depth));
        }
    }
    const auto extension = zdom2::make_shared<NonVanillaFields>(present, phantom);
    // Drawn after all the part timelines, so a failure above uses up no id for this set. Moving it
    // up would change the numbering wherever nested field sets draw ids too.
    const int zdomId = session.NextZdomId();
    return zdom2::make_shared<NonVanillaFieldsTimeline>(t, extension, zdomId);
}

// The record type itself names the tag and value type of the leaf to cast to. The cast is
// unchecked, so the caller must have matched the value's tag to Record first.
template <typename Record>
shared_ptr<XTypeRecord> MirrorLeaf(const XType& value)
{
    using Face = XLeaf<Record::kTag, typename Record::ValueType>;
    return zdom2::make_shared<Record>(static_cast<const Face&>(value).GetValue());
}

shared_ptr<XTypeRecord> MirrorAt(SessionImpl& session, Time t, const shared_ptr<const XType>& value, int depth)
{
    if (!value)
        throw std::invalid_argument("MirrorXType: null value");
    const XTypeTag tag = value->GetTag();
    // Relies on POINT being the last enumerator; a kind added after it would be refused here until
    // this bound moves.
    if (static_cast<int32_t>(tag) < 0 || static_cast<int32_t>(tag) > static_cast<int32_t>(XTypeTag::POINT))
        throw std::runtime_error("Invalid tag in MirrorXType");
    // The outermost value has depth 0, so depth 255 is the last accepted. A leaf inside 255 nested
    // arrays passes; inside 256 it sits at depth 256 and throws, since leaves are checked as well.
    if (depth >= kMaxMirrorDepth)
        throw std::runtime_error("MirrorXType: value nested deeper than " + std::to_string(kMaxMirrorDepth) +
                                 " levels");
    const int inner = depth + 1;

    switch (tag) {
    case XTypeTag::RECORD: {
        const auto& record = static_cast<const XRecord&>(*value);
        // Handed on as an empty map, not null; the value's own fields travel in the extension.
        const auto fields = zdom2::make_shared<XFieldsRecord>();
        const std::string name = record.GetName();
        const auto extension = MirrorFieldSet(session, t, record.GetFields(), recordDefaultFieldTable, name, inner);
        return zdom2::make_shared<XProductRecord>(name, fields, extension);
    }
    case XTypeTag::CONSTRUCTOR: {
        const auto& constructor = static_cast<const XConstructor&>(*value);
        const auto fields = zdom2::make_shared<XFieldsRecord>();
        // Defaults are looked up by constructor name alone, so constructors of different types
        // that share a name share one table entry.
        const auto extension = MirrorFieldSet(session, t, constructor.GetFields(), constructorDefaultFieldTable,
                                              constructor.GetConstructorName(), inner);
        return zdom2::make_shared<XConstructorRecord>(constructor.GetTypeName(),
                                                              constructor.GetConstructorName(), fields, extension);
    }
    // Handled apart from the leaves below because its record needs the enum's name as well as the
    // value.
    case XTypeTag::ENUM: {
        const auto& enumeration = static_cast<const XEnum&>(*value);
        return zdom2::make_shared<XEnumRecord>(enumeration.GetEnumName(), enumeration.GetValue());
    }
    case XTypeTag::ARRAY: {
        const auto& array = static_cast<const XArray&>(*value);
        const auto elements = zdom2::make_shared<RecordTimelineVector>();
        // An array of size 0 gives an empty vector, not a null one. Get takes an int, hence the
        // cast.
        for (size_t i = 0; i < array.GetSize(); ++i) {
            const shared_ptr<const XType> element = array.Get(static_cast<int>(i));
            if (!element)
                throw std::invalid_argument("MirrorXType: array element " + std::to_string(i) + " is null");
            elements->push_back(MakePartTimeline(session, t, element, inner));
        }
        return zdom2::make_shared<XArrayRecord>(elements);
    }
    case XTypeTag::MAYBE: {
        const shared_ptr<const XType> element = static_cast<const XMaybe&>(*value).GetElement();
        // Stays null when the optional is empty. Unlike a null array element, that is a legal
        // state and reaches the record as it is.
        shared_ptr<RecordTimeline> timeline;
        if (element)
            timeline = MakePartTimeline(session, t, element, inner);
        return zdom2::make_shared<XMaybeRecord>(timeline);
    }
    // From here on the kinds have no parts, so neither the session, the time nor the depth is
    // needed.
    case XTypeTag::REF:
        return MirrorLeaf<XRefRecord>(*value);
    case XTypeTag::BOOL:
        return MirrorLeaf<XBoolRecord>(*value);
    case XTypeTag::COLOR:
        return MirrorLeaf<XColorRecord>(*value);
    case XTypeTag::DOUBLE:
        return MirrorLeaf<XDoubleRecord>(*value);
    case XTypeTag::INT:
        return MirrorLeaf<XIntRecord>(*value);
    case XTypeTag::RECTANGLE:
        return MirrorLeaf<XRectangleRecord>(*value);
    case XTypeTag::STRING:
        return MirrorLeaf<XStringRecord>(*value);
    case XTypeTag::TOKEN:
        return MirrorLeaf<XTokenRecord>(*value);
    case XTypeTag::TEXT:
        return MirrorLeaf<XTextRecord>(*value);
    case XTypeTag::TRANSFORM2D:
        return MirrorLeaf<XTransform2DRecord>(*value);
    case XTypeTag::SIMPLESELECTOR:
        return MirrorLeaf<XSimpleSelectorRecord>(*value);
    case XTypeTag::POINT:
        return MirrorLeaf<XPointRecord>(*value);
    }
    // Every case returns, so this is reached only by a tag inside the range that matches no case.
    throw std::runtime_error("Invalid tag in MirrorXType");
}

} // namespace

shared_ptr<XTypeRecord> MirrorXType(SessionImpl& session, Time t, shared_ptr<const XType> value)
{
    return MirrorAt(session, t, value, 0);
}

// The value starts at depth 0 here too: the timeline around it uses up no level, and the nesting
// limit is the same as for MirrorXType.
shared_ptr<RecordTimeline> MakeXTypeTimeline(SessionImpl& session, Time t, const shared_ptr<const XType>& value)
{
    return MakePartTimeline(session, t, value, 0);
}

} // namespace zdom2
