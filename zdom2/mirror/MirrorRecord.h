#pragma once

// The mirror of typed records and of the named kinds of sum types: one
// routine, driven by a table per type, turns a value read through its
// interface (a live view or a data object alike) into its session record
// at a time.
//
// Each field of the table, in table order, becomes a timeline of its own
// (MakeTimeline: its id is drawn after the ids drawn inside its value):
// a property (a field the type's data GetXFields withholds) always into the
// record's field map; any other field (a phantom field, or a schema field
// that the data GetXFields reports, as a zoom area's size) into the present
// map when the value's extension-field view states it (its getter is read
// only then), else into the phantom map: its default, or for a field
// without one the value its getter reads. So the live GetXFields lists what
// the value held, as the data GetXFields does, and never a default the
// value only read. Then each name the view lists that is not one of the
// type's field names goes into the present map through MirrorXType. Last
// the extension-field timeline draws its id. Failures pass through
// unchanged; ids drawn stay used. Runs on the session's thread; keeps
// nothing between calls.
//
// A session that only reads gets the same getters read in the same order
// (a phantom field's default, which reads nothing of the value, is not
// made) and no record.

#include "zdom2/mirror/MakeTimeline.h"
#include "zdom2/mirror/MirrorArray.h"
#include "zdom2/mirror/MirrorLeaf.h"
#include "zdom2/runtime/FieldFault.h"
#include "zdom2/runtime/SharedPtr.h"
#include "zdom2/runtime/Time.h"
#include "zdom2/runtime/XFields.h"
#include "zdom2/runtime/XFieldsData.h"
#include "zdom2/runtime/XTypeData.h"
#include "zdom2/runtime/XTypeRecord.h"
#include "zdom2/session/SessionImpl.h"
#include "zdom2/types/FieldNameWalk.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace zdom2 {

// The new timeline of one field, over the value a getter gave (a value, or
// a pointer to the value's interface: a null one is refused). A text the
// getter gave by value moves into its record: copying it would share each
// of its styles again, only to release them with the getter's copy. So
// does a string the getter gave by value.
template <typename T, typename Got>
shared_ptr<RecordTimeline> MirrorField(SessionImpl& session, Time t,
                                       shared_ptr<XTypeRecord> (*mirror)(SessionImpl&, Time, const T&), Got&& got)
{
    if constexpr (std::is_same_v<Got, zavra::Text>) {
        if (mirror == &MirrorText) {
            const shared_ptr<XTypeRecord> record = MirrorMovedText(session, std::move(got));
            if (session.OnlyReads())
                return nullptr;
            return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, session.NextZdomId());
        }
    }
    if constexpr (std::is_same_v<Got, std::string>) {
        if (const MovedStringMirror moving = MovingFormOf(mirror)) {
            const shared_ptr<XTypeRecord> record = moving(session, std::move(got));
            if (session.OnlyReads())
                return nullptr;
            return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, record, session.NextZdomId());
        }
    }
    return MakeTimeline<T>(session, mirror, t, detail::MirroredElement(got, "MirrorRecord"));
}

// Where a row's field lives in the session record.
enum class MirrorPlace {
    // The record's field map: a property of the type.
    Property,
    // The present map when the value holds it, else the phantom map.
    Extension,
};

// One field of a type's mirror table.
template <typename I>
struct RecordMirrorRow {
    std::string_view name;
    // The timeline of the field's value, read through the interface.
    shared_ptr<RecordTimeline> (*mirrorValue)(SessionImpl&, Time, const I&);
    // The timeline of the field's default; null for a property and for a
    // field without a default.
    shared_ptr<RecordTimeline> (*mirrorDefault)(SessionImpl&, Time);
    MirrorPlace place;
};

// A type's mirror table: its rows in table order (the order the fields are
// mirrored in, so the order their ids are drawn in) and the same rows in
// bytewise name order (the order of the session's field maps), worked out
// once when the table is made.
template <typename I>
class RecordMirrorTable {
public:
    // Throws std::logic_error for two rows of one name.
    RecordMirrorTable(std::initializer_list<RecordMirrorRow<I>> rows)
        : rows(rows), byName(NameOrder(this->rows)), inNameOrder(IsIdentity(byName))
    {
    }

    const std::vector<RecordMirrorRow<I>> rows;
    // Indices into rows.
    const std::vector<size_t> byName;
    // True when the table order is the name order (byName[i] == i): each
    // field's timeline can then go into its map as soon as it is made.
    const bool inNameOrder;

private:
    static bool IsIdentity(const std::vector<size_t>& order)
    {
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i] != i)
                return false;
        }
        return true;
    }

    static std::vector<size_t> NameOrder(const std::vector<RecordMirrorRow<I>>& rows)
    {
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&rows](size_t a, size_t b) {
            return rows[a].name < rows[b].name;
        });
        for (size_t i = 1; i < order.size(); ++i) {
            if (rows[order[i - 1]].name == rows[order[i]].name)
                throw std::logic_error("RecordMirrorTable: two rows named " + std::string(rows[order[i]].name));
        }
        return order;
    }
};

// The three field maps of one mirrored value, new and empty.
struct MirroredFields {
    explicit MirroredFields(SessionImpl& session)
        : phantom(zdom2::make_shared_in<XFieldsRecord>(session.Blocks())),
          present(zdom2::make_shared_in<XFieldsRecord>(session.Blocks())),
          fields(zdom2::make_shared_in<XFieldsRecord>(session.Blocks()))
    {
    }

    shared_ptr<XFieldsRecord> phantom;
    shared_ptr<XFieldsRecord> present;
    shared_ptr<XFieldsRecord> fields;
};

namespace detail {

// A value's extension-field view as the mirror asks it: the field under a
// name, and the names outside the type's field names. A view that is a
// plain data field set (what data values give) is read in place: a name is
// looked up without being copied into a string, and its names are walked
// in order beside the type's field names (both in byte order) rather than
// copied out and looked up one by one. Any other view is asked through its
// interface. The answers are the same either way.
class ViewFields {
public:
    explicit ViewFields(const shared_ptr<const XFields>& view);

    // The view's field under name; null without a view or such a field.
    shared_ptr<const XType> Get(std::string_view name) const;
    // Calls visit(name, field) for each name of the view outside
    // fieldNames, in the view's order.
    template <typename Visit>
    void ForEachOther(const std::set<std::string>& fieldNames, const Visit& visit) const
    {
        if (data_ != nullptr) {
            auto known = fieldNames.begin();
            for (const auto& [name, field] : data_->values) {
                while (known != fieldNames.end() && *known < name)
                    ++known;
                if (known == fieldNames.end() || *known != name)
                    visit(name, field ? ToXType(field) : nullptr);
            }
            return;
        }
        if (!view_)
            return;
        for (const std::string& name : view_->GetFieldNames()) {
            if (fieldNames.count(name) == 0)
                visit(name, view_->GetField(name));
        }
    }

private:
    const shared_ptr<const XFields>& view_;
    // The view as a plain data field set, or null.
    const XFieldsData* data_;
};

// True when the view states the field.
bool Stated(const ViewFields& view, std::string_view name);

// A held field's new timeline (its only frame not yet seen by anyone): an
// enumeration value keeps the enumeration name the value holds (a document
// may write "shapeType" where the typed mirror says "ShapeType"), so the
// live extension fields give back what the data holds. Other values are
// left as the typed mirror made them.
shared_ptr<RecordTimeline> KeepHeldEnumName(shared_ptr<RecordTimeline> timeline,
                                            const shared_ptr<const XType>& held);

// The extension-field loop: every name of the view outside fieldNames,
// mirrored by MirrorXType into the present map.
void MirrorExtensionFields(SessionImpl& session, Time t, const ViewFields& view,
                           const std::set<std::string>& fieldNames, MirroredFields& maps);

// The extension-field loop of a session that only reads: every name of
// the view outside fieldNames read through MirrorXType, nothing kept; a
// refusal leaves as a FieldFault naming the field.
void ReadExtensionFields(SessionImpl& session, Time t, const ViewFields& view,
                         const std::set<std::string>& fieldNames);

// The extension-field timeline over the present and phantom maps; draws
// the run's last id.
shared_ptr<NonVanillaFieldsTimeline> ExtensionTimeline(SessionImpl& session, Time t, const MirroredFields& maps);

} // namespace detail

namespace detail {

// The timeline one row made, and the map it goes into.
struct MirroredRow {
    enum class Map : uint8_t { Fields, Present, Phantom };
    shared_ptr<RecordTimeline> timeline;
    Map map = Map::Fields;
};

} // namespace detail

namespace detail {

// Room for the rows of any type but the largest on the stack: one use per
// value mirrored, and the heap takes a lock for each where the process
// runs other threads.
// Only the rows asked for are made (and unmade).
template <typename Row>
class RowBuffer {
public:
    explicit RowBuffer(size_t size) : size_(size)
    {
        if (size > kOnStack) {
            onHeap_.resize(size);
            rows_ = onHeap_.data();
            return;
        }
        rows_ = reinterpret_cast<Row*>(onStack_);
        // A plain row (no constructor, no destructor) is left as it is
        // until written: every user writes a row before reading it.
        if constexpr (!kPlain) {
            for (size_t i = 0; i < size; ++i)
                ::new (static_cast<void*>(rows_ + i)) Row();
        }
    }
    ~RowBuffer()
    {
        if (!kPlain && onHeap_.empty()) {
            for (size_t i = 0; i < size_; ++i)
                rows_[i].~Row();
        }
    }
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    Row& operator[](size_t i) { return rows_[i]; }

private:
    static constexpr size_t kOnStack = 32;
    static constexpr bool kPlain =
        std::is_trivially_default_constructible_v<Row> && std::is_trivially_destructible_v<Row>;
    const size_t size_;
    Row* rows_;
    alignas(Row) unsigned char onStack_[kOnStack * sizeof(Row)];
    std::vector<Row> onHeap_;
};

// The rows made in table order, filed in name order: each map is built
// sorted, without a search per field (the table's names are distinct).
// Then the extension-field loop, where the view may hold names outside
// fieldNames.
template <typename I>
MirroredFields FileRows(SessionImpl& session, Time t, const RecordMirrorTable<I>& table, RowBuffer<MirroredRow>& made,
                        const size_t (&counts)[3], const ViewFields& view, const std::set<std::string>& fieldNames)
{
    MirroredFields maps(session);
    XFieldsRecord* const targets[3] = {maps.fields.get(), maps.present.get(), maps.phantom.get()};
    for (size_t m = 0; m < 3; ++m)
        targets[m]->reserve(counts[m]);
    for (const size_t i : table.byName) {
        MirroredRow& row = made[i];
        targets[static_cast<size_t>(row.map)]->AppendKnownInOrder(table.rows[i].name, std::move(row.timeline));
    }
    MirrorExtensionFields(session, t, view, fieldNames, maps);
    return maps;
}

} // namespace detail

template <typename I>
MirroredFields MirrorFields(SessionImpl& session, Time t, const I& value, const RecordMirrorTable<I>& table,
                            const std::set<std::string>& fieldNames)
{
    using detail::MirroredRow;
    using Map = MirroredRow::Map;
    const shared_ptr<const XFields> held = value.GetXFields();
    const detail::ViewFields view(held);
    const std::vector<RecordMirrorRow<I>>& rows = table.rows;
    detail::RowBuffer<MirroredRow> made(rows.size());
    size_t counts[3] = {0, 0, 0};
    for (size_t i = 0; i < rows.size(); ++i) {
        const RecordMirrorRow<I>& row = rows[i];
        MirroredRow& out = made[i];
        if (row.place == MirrorPlace::Property) {
            out = {row.mirrorValue(session, t, value), Map::Fields};
        } else if (const shared_ptr<const XType> field = view.Get(row.name)) {
            out = {detail::KeepHeldEnumName(row.mirrorValue(session, t, value), field), Map::Present};
        } else if (row.mirrorDefault != nullptr) {
            out = {row.mirrorDefault(session, t), Map::Phantom};
        } else {
            out = {row.mirrorValue(session, t, value), Map::Phantom};
        }
        ++counts[static_cast<size_t>(out.map)];
    }
    return detail::FileRows(session, t, table, made, counts, view, fieldNames);
}

// The mirror of one field from the field's stored generic value (never
// null): what the field's data getter reads of it, made into the field's
// timeline.
using DataFieldMirror = shared_ptr<RecordTimeline> (*)(SessionImpl& session, Time t,
                                                       const shared_ptr<XTypeData>& field);

// MirrorConstructor of a kind whose value is stored as a generic
// constructor value, read in place: each field's stored value is found in
// one walk of the value's present and phantom maps beside the table's
// names (all in byte order) and handed to its row of dataRows (in table
// order), where the kind's data object would search both maps once per
// getter, and the extension fields are read from the present map itself,
// where the data GetXFields would copy it without the properties first.
// The record, the ids and the failures are those of MirrorConstructor over
// the kind's data object. The mirror makes nothing, reads no field and
// returns false where that object would not be made or would read a field
// otherwise: dataRows empty, a field of the table in neither map, a field
// stored as null; and for a table whose order is not its name order (each
// field's timeline is filed in its map as soon as it is made).
template <typename I>
bool MirrorConstructorFromData(SessionImpl& session, Time t, const XConstructorData& value, const char* typeName,
                               const char* constructorName, const RecordMirrorTable<I>& table,
                               const std::vector<DataFieldMirror>& dataRows,
                               const std::set<std::string>& fieldNames, shared_ptr<XTypeRecord>& record)
{
    using detail::MirroredRow;
    using Map = MirroredRow::Map;
    const std::vector<RecordMirrorRow<I>>& rows = table.rows;
    if (dataRows.size() != rows.size() || !table.inNameOrder || session.OnlyReads())
        return false;
    struct Found {
        const shared_ptr<XTypeData>* field;
        // Where the row's timeline goes: a property's into the field map,
        // any other field's into the present map when the value holds it,
        // else into the phantom map.
        Map map;
    };
    detail::RowBuffer<Found> found(rows.size());
    size_t counts[3] = {0, 0, 0};
    const auto& present = value.fields->values;
    const auto& phantom = value.phantomFields->values;
    auto placeRow = [&](size_t i, const shared_ptr<XTypeData>& field, bool held) {
        const Map map = rows[i].place == MirrorPlace::Property ? Map::Fields : held ? Map::Present : Map::Phantom;
        found[i] = {&field, map};
        ++counts[static_cast<size_t>(map)];
    };
    // Mostly each map holds nothing but names of the table (a value read
    // from a document holds its kind's fields and no others): then the next
    // entry of one of the two maps is the row's own, one comparison a row.
    // Every present entry taken by a row in turn shows that the map holds
    // no other name, so no row taken from the phantom map was present.
    bool plain = true;
    {
        // The lengths first, here: most names a row is not matched with
        // differ in length from its own.
        const auto same = [](const std::string& held, std::string_view name) {
            return held.size() == name.size() && SameFieldName(held, name);
        };
        auto inPresent = present.begin();
        auto inPhantom = phantom.begin();
        for (const size_t i : table.byName) {
            const std::string_view name = rows[i].name;
            if (inPresent != present.end() && same(inPresent->first, name)) {
                if (!inPresent->second) {
                    plain = false;
                    break;
                }
                placeRow(i, inPresent->second, true);
                ++inPresent;
            } else if (inPhantom != phantom.end() && same(inPhantom->first, name) && inPhantom->second) {
                placeRow(i, inPhantom->second, false);
                ++inPhantom;
            } else {
                plain = false;
                break;
            }
        }
        plain = plain && inPresent == present.end();
    }
    // Present entries under the table's names; any other is an extension
    // field (the table's names are the schema's).
    size_t presentRows = present.size();
    if (!plain) {
        counts[0] = counts[1] = counts[2] = 0;
        presentRows = 0;
        auto inPresent = present.begin();
        auto inPhantom = phantom.begin();
        for (const size_t i : table.byName) {
            const std::string_view name = rows[i].name;
            while (inPresent != present.end() && FieldNameBefore(inPresent->first, name))
                ++inPresent;
            if (inPresent != present.end() && SameFieldName(inPresent->first, name)) {
                if (!inPresent->second)
                    return false;
                placeRow(i, inPresent->second, true);
                ++presentRows;
                continue;
            }
            while (inPhantom != phantom.end() && FieldNameBefore(inPhantom->first, name))
                ++inPhantom;
            if (inPhantom == phantom.end() || !SameFieldName(inPhantom->first, name) || !inPhantom->second)
                return false;
            placeRow(i, inPhantom->second, false);
        }
    }
    const shared_ptr<const XFields> held = value.fields;
    const detail::ViewFields view(held);
    auto mirrorRow = [&](size_t i) -> shared_ptr<RecordTimeline> {
        const RecordMirrorRow<I>& row = rows[i];
        const Found& field = found[i];
        if (field.map == Map::Present)
            return detail::KeepHeldEnumName(dataRows[i](session, t, *field.field), ToXType(*field.field));
        if (field.map == Map::Phantom && row.mirrorDefault != nullptr)
            return row.mirrorDefault(session, t);
        return dataRows[i](session, t, *field.field);
    };
    MirroredFields maps(session);
    XFieldsRecord* const targets[3] = {maps.fields.get(), maps.present.get(), maps.phantom.get()};
    for (size_t m = 0; m < 3; ++m)
        targets[m]->reserve(counts[m]);
    for (size_t i = 0; i < rows.size(); ++i)
        targets[static_cast<size_t>(found[i].map)]->AppendKnownInOrder(rows[i].name, mirrorRow(i));
    if (presentRows != present.size())
        detail::MirrorExtensionFields(session, t, view, fieldNames, maps);
    const shared_ptr<NonVanillaFieldsTimeline> extension = detail::ExtensionTimeline(session, t, maps);
    record = zdom2::make_shared_in<XConstructorRecord>(session.Blocks(), typeName, constructorName, maps.fields,
                                                       extension, true);
    return true;
}

// What MirrorFields reads of the value, for a session that only reads. A
// getter's refusal leaves as a FieldFault naming the field.
template <typename I>
void ReadFields(SessionImpl& session, Time t, const I& value, const RecordMirrorTable<I>& table,
                const std::set<std::string>& fieldNames)
{
    const shared_ptr<const XFields> held = value.GetXFields();
    const detail::ViewFields view(held);
    for (const RecordMirrorRow<I>& row : table.rows) {
        if (row.place == MirrorPlace::Property || detail::Stated(view, row.name) || row.mirrorDefault == nullptr)
            InField(row.name, [&] { row.mirrorValue(session, t, value); });
    }
    detail::ReadExtensionFields(session, t, view, fieldNames);
}

// A record value: an XProductRecord named recordName.
template <typename I>
shared_ptr<XTypeRecord> MirrorRecord(SessionImpl& session, Time t, const I& value, const char* recordName,
                                     const RecordMirrorTable<I>& rows,
                                     const std::set<std::string>& fieldNames)
{
    if (session.OnlyReads()) {
        ReadFields(session, t, value, rows, fieldNames);
        return nullptr;
    }
    const MirroredFields maps = MirrorFields(session, t, value, rows, fieldNames);
    const shared_ptr<NonVanillaFieldsTimeline> extension = detail::ExtensionTimeline(session, t, maps);
    return zdom2::make_shared_in<XProductRecord>(session.Blocks(), recordName, maps.fields, extension);
}

// A named kind of a sum type: an XConstructorRecord of the sum's type name
// and the kind's constructor name.
template <typename I>
shared_ptr<XTypeRecord> MirrorConstructor(SessionImpl& session, Time t, const I& value, const char* typeName,
                                          const char* constructorName, const RecordMirrorTable<I>& rows,
                                          const std::set<std::string>& fieldNames)
{
    if (session.OnlyReads()) {
        ReadFields(session, t, value, rows, fieldNames);
        return nullptr;
    }
    const MirroredFields maps = MirrorFields(session, t, value, rows, fieldNames);
    const shared_ptr<NonVanillaFieldsTimeline> extension = detail::ExtensionTimeline(session, t, maps);
    return zdom2::make_shared_in<XConstructorRecord>(session.Blocks(), typeName, constructorName, maps.fields,
                                                     extension, true);
}

// The timeline of a phantom field whose default is Nothing, or an empty
// array: the record the field's converter makes of such a value (an
// optional record without element, an array record without elements) in a
// new timeline, which draws the one id the converter's run would. Null for
// a session that only reads. The record is the session's one record of
// such a value (SharedRecord): it holds no timeline and never changes.
shared_ptr<RecordTimeline> MirrorNothingDefault(SessionImpl& session, Time t);
shared_ptr<RecordTimeline> MirrorEmptyArrayDefault(SessionImpl& session, Time t);

// The timeline of a phantom field's default whose record holds no timeline
// (a leaf or an enumeration value): MakeTimeline with make, except that
// make runs once per session and slot (a slot of NewSharedRecordSlot, one
// per default), and every later default of the slot shares that record in
// a new timeline of its own, which draws its id as MakeTimeline does. A
// document holds such defaults in most of its objects. make is the field's
// converter over the default value, which does not depend on the time.
template <typename Make>
shared_ptr<RecordTimeline> MirrorSharedDefault(SessionImpl& session, Time t, size_t slot, const Make& make)
{
    if (session.OnlyReads())
        return nullptr;
    shared_ptr<XTypeRecord> shared = session.SharedRecord(slot);
    if (!shared) {
        // make may take slots of its own (a flag's record): the slot is
        // asked for again once it has run.
        shared = make(session, t);
        session.SharedRecord(slot) = shared;
    }
    return zdom2::make_shared_in<RecordTimeline>(session.Blocks(), t, shared, session.NextZdomId());
}

// The default of one field that the generic kind of a sum type receives as
// a phantom field when its value lacks the field.
struct GenericDefaultRow {
    const char* name;
    shared_ptr<RecordTimeline> (*mirrorDefault)(SessionImpl&, Time);
};

// The generic kind of a sum type: every field the view lists, in its
// order, goes into the present map through MirrorXType (no name skipped);
// then each default row whose name the present map lacks puts its default
// into the phantom map, in row order; the record's field map stays empty.
// constructorName is the generic interface's kind-name reader (the schema
// names it per sum); it is read once the fields are mirrored, before the
// extension-field timeline draws its id.
template <typename I>
shared_ptr<XTypeRecord> MirrorGenericConstructor(SessionImpl& session, Time t, const I& value, const char* typeName,
                                                 const std::vector<GenericDefaultRow>& defaults,
                                                 const std::string& (I::*constructorName)() const)
{
    const shared_ptr<const XFields> held = value.GetXFields();
    const detail::ViewFields view(held);
    if (session.OnlyReads()) {
        detail::ReadExtensionFields(session, t, view, {});
        (value.*constructorName)();
        return nullptr;
    }
    session.NoteUnknownContent();
    MirroredFields maps(session);
    detail::MirrorExtensionFields(session, t, view, {}, maps);
    for (const GenericDefaultRow& row : defaults) {
        if (maps.present->count(row.name) == 0)
            (*maps.phantom)[row.name] = row.mirrorDefault(session, t);
    }
    const std::string name = (value.*constructorName)();
    const shared_ptr<NonVanillaFieldsTimeline> extension = detail::ExtensionTimeline(session, t, maps);
    return zdom2::make_shared_in<XConstructorRecord>(session.Blocks(), typeName, name, maps.fields, extension);
}

} // namespace zdom2
