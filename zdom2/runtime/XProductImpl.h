#pragma once

// Views of record values and of sum-type values (constructors): their names,
// their field sets, and the field, field-insert and field-remove patches.
// Changes go through the field set and the field views; the record itself
// never changes.

#include "zdom2/runtime/XFieldsImpl.h"
#include "zdom2/runtime/XTypeImpl.h"

namespace zdom2 {

class XProductImpl : public XTypeImplBase<XProductImpl, XRecord> {
public:
    XProductImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                 const PatchCallback& callback);

    std::string GetImplName() const override { return "XProductImpl"; }
    std::string GetName() const override;
    shared_ptr<XFields> GetFields() const override;
    // A new set over the record's fields, declared ones included.
    shared_ptr<XFieldsImpl> GetMutableFields() const;
    bool InternalApplyPatch(shared_ptr<const XTypePatch> patch) override;
};

class XConstructorImpl : public XTypeImplBase<XConstructorImpl, XConstructor> {
public:
    XConstructorImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
                     const PatchCallback& callback);

    std::string GetImplName() const override { return "XConstructorImpl"; }
    // References into the record at the view's time.
    const std::string& GetConstructorName() const override;
    const std::string& GetTypeName() const override;
    shared_ptr<XFields> GetFields() const override;
    shared_ptr<XFieldsImpl> GetMutableFields() const;
    bool InternalApplyPatch(shared_ptr<const XTypePatch> patch) override;

private:
    const XConstructorRecord& CheckedRecord(const shared_ptr<XTypeRecord>& record) const;
};

} // namespace zdom2
