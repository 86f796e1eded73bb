#pragma once

// The view of an array: its elements, each with a timeline of its own, and
// the element, insert and remove patches. An element is known by its
// timeline, so element views stay right while others come and go.

#include "zdom2/runtime/XTypeImpl.h"

namespace zdom2 {

class XArrayImpl : public XTypeImplBase<XArrayImpl, XArray> {
public:
    XArrayImpl(Time time, const shared_ptr<RecordTimeline>& timeline, SessionImpl* session,
               const PatchCallback& callback);

    std::string GetImplName() const override { return "XArrayImpl"; }
    size_t GetSize() const override;
    // Throws std::out_of_range outside 0 to GetSize() - 1.
    shared_ptr<const XType> Get(int index) const override;
    shared_ptr<XTypeImpl> GetMutable(int index) const;

    // Element, insert and remove patches. Inserts and removes are refused on
    // a frozen view: its list is not the newest one and must not overwrite
    // it.
    bool InternalApplyPatch(shared_ptr<const XTypePatch> patch) override;

private:
    const XArrayRecord& CheckedRecord(const shared_ptr<XTypeRecord>& record) const;
    void Insert(int index, const shared_ptr<const XType>& value, const shared_ptr<const XTypePatch>& patch);
    void Remove(int index, const shared_ptr<const XTypePatch>& patch);
    ChangePatchFunction ArrayPatchFunction(Time t, const shared_ptr<const XTypePatch>& patch) const;
};

} // namespace zdom2
