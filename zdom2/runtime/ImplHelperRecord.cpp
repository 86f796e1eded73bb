/*
 * Supplies the kind-specific parts of the field templates and the last step of a set. Each shape
 * checks a record's tag, then hands back its field sets and name, so the templates treat both
 * kinds alike. For a set, SetField finds the field's timeline and converts the value before
 * RecordFieldChange stages or commits it.
 */
#include "zdom2/runtime/ImplHelperRecord.h"

#include <stdexcept>

namespace zdom2 {

ValueFieldSets ProductShape::Sets(const XTypeRecord& record)
{
    const XProductRecord& product = ImplHelper::CheckXProduct(record);
    return {product.fields, product.nonVanillaFields, product.name};
}

XTypePatchPtr ProductShape::FieldPatch(const std::string& valueName, const std::string& field,
                                       const XTypePatchPtr& patch)
{
    return XTypePatchPtr(new XTypePatchRecordField(valueName, field, patch));
}

ValueFieldSets ConstructorShape::Sets(const XTypeRecord& record)
{
    const XConstructorRecord& constructor = ImplHelper::CheckXConstructor(record);
    return {constructor.fields, constructor.nonVanillaFields, constructor.constructorName};
}

XTypePatchPtr ConstructorShape::FieldPatch(const std::string& valueName, const std::string& field,
                                           const XTypePatchPtr& patch)
{
    return XTypePatchPtr(new XTypePatchConstructorField(valueName, field, patch));
}

namespace ImplHelper {

const XProductRecord& CheckXProduct(const XTypeRecord& record)
{
    if (record.GetTag() != XTypeTag::RECORD)
        throw std::runtime_error("ImplHelper::CheckXProduct: GetTag() != XTypeTag::RECORD");
    return static_cast<const XProductRecord&>(record);
}

shared_ptr<RecordTimeline> GetXFieldsPrimitiveFieldTimeline(Time time, const XFieldsRecord& fields,
                                                            const NonVanillaFieldsTimeline& nonVanillaFields,
                                                            const std::string& name)
{
    // The lookup yields a pointer to the owning pointer, null when no field set has the name;
    // returning a copy gives the caller its own share.
    if (const shared_ptr<RecordTimeline>* found = FindFieldTimeline(time, fields, nonVanillaFields, name))
        return *found;
    throw std::runtime_error("GetXFieldsPrimitiveFieldTimeline: field " + name + " not present and not phantom");
}

void RecordFieldChange(SessionImpl& session, RecordTimeline& field, const shared_ptr<XTypeRecord>& replacement,
                       Time at, bool transient, const UpdateSelfBuilder& builder)
{
    // A copy: the frame vector moves when a frame is appended.
    const shared_ptr<XTypeRecord> old = field.Get(Time::NOW);
    // With at = 8 the builder gets 7 and 8, the times just before and at the change.
    const Time before = at - 1;
    // The session may keep the hook of a stage: it holds its own copies.
    const ChangePatchFunction onChange = [builder, before, at]() -> shared_ptr<ZavraPatch> {
        // An empty builder is refused only when the hook runs, not when the set begins.
        if (!builder)
            throw std::bad_function_call();
        return builder(before, at);
    };
    // The caller must choose a time that fits this flag, as SetField does.
    if (transient)
        TransientStage(&session, field, replacement, onChange);
    else
        NewHeadState(&session, field, replacement, onChange);
    // Uses the pointer fetched at the start, because a new lookup at NOW could find the
    // replacement instead.
    old->Close(at);
}

} // namespace ImplHelper

} // namespace zdom2
