/*
 * Turns record and constructor values into field sets and applies field patches to them.
 * InternalApplyPatch translates each patch family into one common FieldChange, and
 * ApplyFieldChange then checks it and runs it against a freshly built field set. The resulting
 * change travels back through callbacks that wrap it in a patch carrying the record or constructor
 * name and pass it to the view's own callback. Both kinds follow the same path and differ in patch
 * classes, default table and the name they check.
 */
#include "zdom2/runtime/XProductImpl.h"

#include "zdom2/session/DefaultFieldTable.h"

#include <stdexcept>

namespace zdom2 {

namespace {

enum class FieldOp { CHANGE, INSERT, REMOVE };

// One field patch, whatever family it comes from.
struct FieldChange {
    FieldOp op;
    std::string patchName; // the record or constructor name the patch names
    std::string fieldName;
    // Null for INSERT and REMOVE, which never read it.
    shared_ptr<const XTypePatch> inner; // CHANGE
    shared_ptr<const XType> value;      // INSERT
    // A plain pointer is enough because the callers fill it with string literals.
    const char* mismatchText;           // text before "<patch name> vs. <name>"
};

// The callback of a field view: wraps the field's change into a patch of
// this value, reported with the value's own zdomId. Owns what it holds.
template <typename FieldPatch>
XFieldsImpl::FieldPatchCallback MakeFieldCallbacks(const PatchCallback& parent,
                                                   const shared_ptr<RecordTimeline>& timeline,
                                                   const std::string& name)
{
    // Works in two stages: the field set passes a field name and gets back the callback for that
    // field alone. Everything is captured by value, so the callback stays usable after the field
    // set and this view are gone.
    return [parent, timeline, name](const std::string& field) -> PatchCallback {
        // The incoming id is deliberately unnamed and dropped. If the field's value has id 7 and
        // this value has id 3, the parent sees id 3 with the field name inside the patch, so
        // nested changes are wrapped once per level on the way out.
        return [parent, timeline, name, field](int, Time t,
                                               shared_ptr<const XTypePatch> patch) -> shared_ptr<ZavraPatch> {
            if (!parent)
                throw std::bad_function_call();
            return parent(timeline->zdomId, t, shared_ptr<const XTypePatch>(new FieldPatch(name, field, patch)));
        };
    };
}

// Counterpart for inserts and removes, where the field set supplies the field name and a value
// instead of an inner patch. ChangePatch decides which of the two is reported; its constructor
// must accept name, field and value.
template <typename ChangePatch>
InsertionCallback MakeChangeCallback(const PatchCallback& parent, const shared_ptr<RecordTimeline>& timeline,
                                     const std::string& name)
{
    return [parent, timeline, name](Time t, const std::string& field,
                                    const shared_ptr<XType>& value) -> shared_ptr<ZavraPatch> {
        if (!parent)
            throw std::bad_function_call();
        return parent(timeline->zdomId, t,
                      shared_ptr<const XTypePatch>(new ChangePatch(name, field, shared_ptr<const XType>(value))));
    };
}

// Checks the name, then the field's existence, before anything changes.
// The field set is looked up live (or at the view's time for a frozen view,
// whose changes the set and the views refuse).
template <typename InsertPatch, typename RemovePatch>
void ApplyFieldChange(const FieldChange& change, const std::string& name, XFieldsImpl& fields,
                      const DefaultFieldTable& defaults, const PatchCallback& parent,
                      const shared_ptr<RecordTimeline>& timeline)
{
    // The patch's name is printed first: a patch for "A" applied to a record "B" ends in "A vs.
    // B".
    if (change.patchName != name)
        throw std::runtime_error(std::string(change.mismatchText) + change.patchName + " vs. " + name);
    // One lookup serves all three operations: CHANGE and REMOVE need a result, INSERT needs null.
    // Reviving a phantom field therefore depends on this lookup giving null for it.
    const shared_ptr<XTypeImpl> field = fields.GetMutable(change.fieldName);
    switch (change.op) {
    case FieldOp::CHANGE:
        if (!field)
            throw std::runtime_error("Field '" + change.fieldName + "' doesn't exists in " + change.patchName);
        // The field's view does the change and reports it through the callback from
        // MakeFieldCallbacks, so nothing is reported here.
        field->ApplyPatch(change.inner);
        return;
    case FieldOp::INSERT:
        if (field)
            throw std::runtime_error("Field '" + change.fieldName + "' already exists in " + change.patchName);
        fields.InsertField(change.fieldName, change.value,
                           MakeChangeCallback<InsertPatch>(parent, timeline, change.patchName));
        return;
    case FieldOp::REMOVE:
        if (!field)
            throw std::runtime_error("Field '" + change.fieldName + "' doesn't exists in " + change.patchName);
        // The default is found by the value's name and the field name, so the caller must pass the
        // table that belongs to its kind of name.
        fields.RemoveField(change.fieldName, FindDefaultField(defaults, name, change.fieldName),
                           MakeChangeCallback<RemovePatch>(parent, timeline, change.patchName));
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Records

XProductImpl::XProductImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                           const PatchCallback& callback)
    : XTypeImplBase(XTypeTag::RECORD, time, timeline, session, callback)
{
}

namespace {

// The result refers into the record, so the caller must keep the owning pointer for as long as it
// uses the reference.
const XProductRecord& AsProduct(const shared_ptr<XTypeRecord>& record)
{
    // Reading another kind's members as a record's would be undefined.
    if (record->GetTag() != XTypeTag::RECORD)
        throw std::runtime_error("ImplHelper::CheckXRecord: GetTag() != XTypeTag::RECORD");
    return static_cast<const XProductRecord&>(*record);
}

} // namespace

std::string XProductImpl::GetName() const
{
    // The temporary from Record() lives until the end of this statement, by which time the name
    // has been copied.
    return AsProduct(Record()).name;
}

shared_ptr<XFields> XProductImpl::GetFields() const
{
    return GetMutableFields();
}

shared_ptr<XFieldsImpl> XProductImpl::GetMutableFields() const
{
    // Held in a local because the reference below points into it while the set is being built.
    const shared_ptr<XTypeRecord> held = Record();
    const XProductRecord& record = AsProduct(held);
    return zdom2::make_shared<XFieldsImpl>(time, record.nonVanillaFields, record.fields, session, true,
                                           MakeFieldCallbacks<XTypePatchRecordField>(patchCallback, timeline,
                                                                                     record.name));
}

bool XProductImpl::InternalApplyPatch(shared_ptr<const XTypePatch> patch)
{
    // The tag is checked before the patch kind, so a record of the wrong kind throws even for a
    // patch that would otherwise return false.
    const shared_ptr<XTypeRecord> held = Record();
    const std::string name = AsProduct(held).name;
    FieldChange change;
    switch (patch->GetKind()) {
    // Each static cast relies on GetKind naming the patch's real class.
    case XTypePatchKind::RECORD_FIELD: {
        const auto& p = static_cast<const XTypePatchRecordField&>(*patch);
        change = {FieldOp::CHANGE, p.recordName, p.fieldName, p.patch, nullptr, "Record name mismatch: "};
        break;
    }
    case XTypePatchKind::RECORD_FIELD_INSERT: {
        const auto& p = static_cast<const XTypePatchRecordFieldInsert&>(*patch);
        change = {FieldOp::INSERT, p.recordName, p.fieldName, nullptr, p.value, "Record name mismatch: "};
        break;
    }
    case XTypePatchKind::RECORD_FIELD_REMOVE: {
        const auto& p = static_cast<const XTypePatchRecordFieldRemove&>(*patch);
        change = {FieldOp::REMOVE, p.recordName, p.fieldName, nullptr, nullptr, "Record name mismatch: "};
        break;
    }
    default:
        // False means the kind is not handled here; no field set has been built and nothing has
        // changed.
        return false;
    }
    const shared_ptr<XFieldsImpl> fields = GetMutableFields();
    ApplyFieldChange<XTypePatchRecordFieldInsert, XTypePatchRecordFieldRemove>(
        change, name, *fields, recordDefaultFieldTable, patchCallback, timeline);
    return true;
}

// ---------------------------------------------------------------------------
// Constructors

XConstructorImpl::XConstructorImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                                   const PatchCallback& callback)
    : XTypeImplBase(XTypeTag::CONSTRUCTOR, time, timeline, session, callback)
{
}

const XConstructorRecord& XConstructorImpl::CheckedRecord(const shared_ptr<XTypeRecord>& record) const
{
    if (record->GetTag() != XTypeTag::CONSTRUCTOR)
        throw std::runtime_error("ImplHelper::CheckXConstructor: GetTag() != XTypeTag::CONSTRUCTOR");
    return static_cast<const XConstructorRecord&>(*record);
}

// The record outlives the call: its frame holds it.
const std::string& XConstructorImpl::GetConstructorName() const
{
    // The caller gets a bare reference without ownership and should copy the name if it may
    // outlast the record.
    return CheckedRecord(timeline->Get(time)).constructorName;
}

const std::string& XConstructorImpl::GetTypeName() const
{
    // In this record, name holds the type name; the constructor name has a member of its own.
    return CheckedRecord(timeline->Get(time)).name;
}

shared_ptr<XFields> XConstructorImpl::GetFields() const
{
    return GetMutableFields();
}

shared_ptr<XFieldsImpl> XConstructorImpl::GetMutableFields() const
{
    const shared_ptr<XTypeRecord> held = Record();
    const XConstructorRecord& record = CheckedRecord(held);
    // Changes to fields are labelled with the constructor name, the same name InternalApplyPatch
    // compares, so a reported patch matches when applied to a value of that constructor.
    return zdom2::make_shared<XFieldsImpl>(time, record.nonVanillaFields, record.fields, session, true,
                                           MakeFieldCallbacks<XTypePatchConstructorField>(
                                               patchCallback, timeline, record.constructorName));
}

// Takes the same route as the record version, but matches on the constructor name. For constructor
// "Some" of type "Option", a patch must name "Some"; the type name is not compared.
bool XConstructorImpl::InternalApplyPatch(shared_ptr<const XTypePatch> patch)
{
    const shared_ptr<XTypeRecord> held = Record();
    const std::string name = CheckedRecord(held).constructorName;
    FieldChange change;
    switch (patch->GetKind()) {
    case XTypePatchKind::CONSTRUCTOR_FIELD: {
        const auto& p = static_cast<const XTypePatchConstructorField&>(*patch);
        change = {FieldOp::CHANGE, p.constructorName, p.fieldName, p.patch, nullptr, "Constructor name mismatch: "};
        break;
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD_INSERT: {
        const auto& p = static_cast<const XTypePatchConstructorFieldInsert&>(*patch);
        change = {FieldOp::INSERT, p.constructorName, p.fieldName, nullptr, p.value, "Constructor name mismatch: "};
        break;
    }
    case XTypePatchKind::CONSTRUCTOR_FIELD_REMOVE: {
        const auto& p = static_cast<const XTypePatchConstructorFieldRemove&>(*patch);
        change = {FieldOp::REMOVE, p.constructorName, p.fieldName, nullptr, nullptr, "Record name mismatch: "};
        break;
    }
    default:
        return false;
    }
    const shared_ptr<XFieldsImpl> fields = GetMutableFields();
    // Defaults are looked up by constructor name and field name; the type name plays no part.
    ApplyFieldChange<XTypePatchConstructorFieldInsert, XTypePatchConstructorFieldRemove>(
        change, name, *fields, constructorDefaultFieldTable, patchCallback, timeline);
    return true;
}

} // namespace zdom2
